#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "core/services/downloads/ActiveDownloadManager.h"
#include "core/services/downloads/DownloadManager.h"

class DownloadWorker;
class QThread;

// Tasks of the download engine (the "background download manager"): each task streams its URL into
// "<file>.part" in the download directory and renames it to the final name when complete. Tasks
// outlive the process in the preferences ("download_tasks"); a task that was running when the
// process ended comes back paused and resumes from the bytes on disk with an HTTP Range request.
//
// The task list, its statuses, the preferences and the signals live on the window's thread; the
// transfers themselves (network reply, file writes, flushes) run on a thread of their own
// (DownloadWorker), which reports headers, throttled progress and the end through queued signals.
// pause() and cancel() stop a transfer before they return: nothing is written to the file after.
// When the application quits, running transfers are stopped with their ".part" flushed, and come
// back paused at the next start.
class DownloadTasks : public QObject
{
    Q_OBJECT
public:
    enum class Status { queued, running, complete, notFound, failed, canceled, waitingToRetry, paused };
    struct Task
    {
        QString taskId;
        QString url;
        QString filename;
        QString metaData; // JSON text with "title", "type", "thumbnail", "downloadId", "id"
        Status status = Status::queued;
        QString validator; // ETag or Last-Modified of the first answer
        qint64 totalBytes = 0;
        QString error;
    };

    static DownloadTasks *instance();
    static constexpr auto kPreferencesKey = "download_tasks";
    // Progress events at most this often per task, so the window is never flooded.
    static constexpr int kProgressIntervalMs = 250;
    // A transfer with no data for this long fails (and can be resumed).
    static constexpr int kStallTimeoutMs = 60000;
    // What the network may hold for a transfer before the writer catches up. Measured with
    // bench_downloads (release, 200 MB over loopback, sessions of 5-7 runs on a busy 2-core machine;
    // medians per session): 1 MB 223-337 ms (7 sessions), 256 KB 339-461, 512 KB 239-366,
    // 2 MB 260-483, 4 MB 414-486, 8 MB 390-470.
    static constexpr qint64 kReadBufferBytes = 1024 * 1024;
    // One write to the file at most this long: a stop waits for one slice at most, and larger
    // writes were measured to cost several times more per byte on the test machine (200 MB in
    // 2 MB writes 600-800 ms, in 256 KB writes 45-70 ms).
    static constexpr qint64 kWriteSliceBytes = 256 * 1024;

    void configure(int requestTimeoutSeconds);
    QList<Task> allTasks() const;
    std::optional<Task> taskForId(const QString &taskId) const;
    QString enqueue(const QString &url, const QString &filename, const QString &metaData);
    bool pause(const QString &taskId);
    bool resume(const QString &taskId);
    bool cancel(const QString &taskId);
    qint64 bytesOnDisk(const QString &taskId) const;
    QString directory() const;
    bool isFileNameTaken(const QString &name) const;
    // Tests: forget every task (running ones are stopped, files stay).
    void resetForTests();
    // Stops every transfer (their ".part" files stay, flushed and closed, and their tasks stay
    // resumable) and ends the transfer thread. Called when the application quits.
    void shutdown();

signals:
    void progressUpdated(const QString &taskId, double fraction, qint64 bytes, qint64 total);
    void statusUpdated(const QString &taskId, DownloadTasks::Status status, const QString &error);

private:
    explicit DownloadTasks(QObject *parent = nullptr);
    struct Running;
    void load();
    void save() const;
    void start(const QString &taskId);
    void setStatus(const QString &taskId, Status status, const QString &error = QString());
    DownloadWorker *worker();
    // Stops the transfer of a task, if any: false when it has already ended (its end is queued).
    bool stopTransfer(const QString &taskId);
    // Reports of the worker, on this thread; those of a transfer no longer current are ignored.
    void onHeaders(const QString &taskId, quint64 run, qint64 total, const QString &validator);
    void onProgress(const QString &taskId, quint64 run, qint64 bytes, qint64 total);
    void onFinished(const QString &taskId, quint64 run, const QString &failure, qint64 bytes);
    QString partPath(const Task &task) const;

    QList<Task> m_tasks;
    QHash<QString, std::shared_ptr<Running>> m_running;
    QThread *m_thread = nullptr;
    DownloadWorker *m_worker = nullptr;
    quint64 m_lastRun = 0;
    bool m_loaded = false;
    int m_requestTimeoutSeconds = 7200;
};

// Downloads: the request to download a title, the list of downloaded files ("downloads" in the
// preferences, one JSON object per text), the follow-up of engine tasks and their pause, resume and
// cancel. When the setting downloads.enabled is not "true", a download is refused with
// kRefusedMessage and nothing is started.
class DownloaderService
{
public:
    static constexpr auto kRefusedMessage = "Downloads are not supported on Windows platform";
    static constexpr auto kMetadataKey = "downloads";

    struct Callbacks
    {
        std::function<void(double)> onProgress;
        std::function<void()> onComplete;
        std::function<void(QString)> onError;
        // The download was cancelled (from any view): it ends without a file and without a failure.
        std::function<void()> onCancel;
    };

    static bool downloadsEnabled();
    // `contentId` (optional) is the id of the film or episode; the finished file's record keeps it
    // as "id", so a downloaded title resumes from continue watching and saves its progress.
    static QCoro::Task<> downloadFile(QString url, QString title, QString type, QString thumbnail,
                                      std::optional<QString> seriesTitle, std::optional<int> seasonNumber,
                                      std::optional<int> episodeNumber, Callbacks callbacks,
                                      QString contentId = QString());

    static QCoro::Task<QList<QVariantMap>> getLocalDownloads();
    static QCoro::Task<> saveDownloadMetadata(QVariantMap record);
    static QCoro::Task<> removeDownloadMetadata(QString filePath);
    // "Delete" of a downloaded file: its records, and the file itself when it lies in the app's
    // download folder (not moved to device storage) and downloads are real. A failure to remove
    // the records reaches the caller before anything is deleted.
    static QCoro::Task<> deleteDownload(QVariantMap record);
    static bool isInDownloadDirectory(const QString &path);
    static QCoro::Task<> restoreActiveDownloads();
    static QCoro::Task<bool> pauseDownload(QString taskId);
    static QCoro::Task<bool> resumeDownload(QString taskId);
    static QCoro::Task<bool> cancelDownload(QString taskId);
    static QCoro::Task<> initializeNotifications();
    static QCoro::Task<> showNotification() { co_return; }

    // Rules, public for tests.
    // A file name from the title (episodes: "Series - S01E05 - Title"), with no path separators,
    // control or reserved characters, no reserved device name, and the URL's video ending.
    static QString fileNameFor(const QString &url, const QString &title, const std::optional<QString> &seriesTitle,
                               const std::optional<int> &seasonNumber, const std::optional<int> &episodeNumber);
    static QString sanitizeFileName(const QString &name);
    // At most `maxLength` UTF-16 units, never half of a surrogate pair, no trailing dot or space.
    static QString truncatedName(const QString &name, qsizetype maxLength);
    static constexpr qsizetype kMaxFileNameLength = 120;
    // "name.ext", else "name (2).ext", "name (3).ext"... for which `taken` answers false.
    static QString uniqueFileName(const QString &name, const std::function<bool(const QString &)> &taken);
    // Credentials go only to the exact host and port of the media.host setting ("host" alone means
    // the scheme's default port), and only over http or https.
    static bool isExactMediaHost(const QUrl &url, const QString &mediaHostSetting);
    static QString notEnoughSpaceMessage(qint64 needed, qint64 available);
    // The download store's status for an engine task's status.
    static DownloadStatus statusOfTask(DownloadTasks::Status status);

private:
    static void followTask(const QString &downloadId, const QString &taskId, Callbacks callbacks = {});
    static QJsonObject decodeMeta(const QString &metaData);
    // One status of a task, into both registries, the finished file's record and the callbacks.
    static void onTaskStatus(const QString &downloadId, const QString &taskId, const Callbacks &callbacks,
                             DownloadTasks::Status status, const QString &error);
};
