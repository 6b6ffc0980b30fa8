#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// The transfer half of the download engine (DownloadTasks), on a thread of its own: the network
// reply, the writes to the ".part" file and its flushes never run on the window's thread. The
// window's thread keeps the task list, its statuses and the preferences; it opens the file, hands
// it over with the request, and hears back through queued signals: the answer's headers (size
// and validator, to store), progress at most every DownloadTasks::kProgressIntervalMs, and the
// end of the transfer with the file closed. Renaming the finished file stays with the window's
// thread, which owns the names.
//
// Pause, cancel and quit stop a transfer from the window's thread at once: under the transfer's
// lock they mark it stopped and close the file, so no byte is written after pause() or cancel()
// returns and a cancelled ".part" can be deleted (also where an open file cannot be). The worker
// takes the same lock around every write (in slices of DownloadTasks::kWriteSliceBytes, so a stop
// waits for one slice at most) and writes nothing once it is stopped; a transfer whose file the
// worker has already closed ("done") can no longer be stopped, its end is on its way.
//
// Redirects (301, 302, 303, 307, 308) are followed here, to any http or https address, up to
// kMaxRedirects: media hosts hand their files off to other hosts. The media host's credentials
// travel only while the address stays on that host over a connection no weaker than before;
// once dropped they are not sent again.
class DownloadWorker : public QObject
{
    Q_OBJECT
public:
    // Shared by the two threads; `file` and the flags only under `mutex`.
    struct Control
    {
        QMutex mutex;
        bool stopped = false; // paused, cancelled or shut down by the window's thread
        bool done = false;    // the worker closed the file and reported the end
        std::unique_ptr<QFile> file;
    };
    struct Job
    {
        QString taskId;
        quint64 run = 0; // tells this transfer's reports from an earlier one of the same task
        QNetworkRequest request;
        qint64 offset = 0;          // bytes on disk when the request is made (the Range start)
        QString directory;          // for the free-space check
        std::shared_ptr<Control> control;
        QString mediaHost;          // the media.host setting: the only host its credentials go to
    };
    // Redirects followed for one transfer at most.
    static constexpr int kMaxRedirects = 10;
    // Whether a request that carries the media host's credentials keeps them when redirected from
    // `from` to `to`: only to the media host itself, and never from https down to http.
    static bool keepsCredentials(const QUrl &from, const QUrl &to, const QString &mediaHost);

    explicit DownloadWorker(QObject *parent = nullptr);
    ~DownloadWorker() override;

    // Worker's thread only (queued from the window's thread).
    void start(const Job &job);
    void abort(const QString &taskId, quint64 run);

    // Marks a transfer stopped and closes its file, from any thread; false when the worker had
    // already closed the file (the end is reported).
    static bool stop(Control &control);

signals:
    // The answer's total size (0: unknown) and validator (ETag, else Last-Modified).
    void headersReceived(const QString &taskId, quint64 run, qint64 total, const QString &validator);
    void progressed(const QString &taskId, quint64 run, qint64 bytes, qint64 total);
    // The file is closed; `failure` is empty on success and `bytes` is the size on disk.
    void finished(const QString &taskId, quint64 run, const QString &failure, qint64 bytes);

private:
    struct Transfer
    {
        Job job;
        QPointer<QNetworkReply> reply;
        qint64 received = 0; // bytes written by this request
        qint64 total = 0;
        QElapsedTimer sinceEmit;
        QString failure;
        bool alreadyComplete = false; // a resume of a file that was whole (416 for its size)
        QUrl redirectTo;              // the next address when this answer is a redirect
        int redirects = 0;
    };
    void send(const std::shared_ptr<Transfer> &t);
    void onHeaders(const std::shared_ptr<Transfer> &t);
    void onData(const std::shared_ptr<Transfer> &t);
    void onFinished(const std::shared_ptr<Transfer> &t);
    QNetworkAccessManager *nam();

    QNetworkAccessManager *m_nam = nullptr;
    QHash<QString, std::shared_ptr<Transfer>> m_transfers;
};
