#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <functional>
#include <optional>

#include "core/services/downloads/DownloadStore.h"

// One tracked download, an immutable value (changed by copying): the progress registry's view of
// its record in the download store.
struct DownloadProgress
{
    QString id;
    QString title;
    QString type;
    QString url;
    std::optional<QString> thumbnail;
    double progress = 0.0;
    DownloadStatus status = DownloadStatus::pending;
    qint64 downloadedBytes = 0;
    qint64 totalBytes = 0;
    QString startTime; // ISO-8601 local time
    std::optional<QString> filePath;
    std::optional<QString> error;

    QJsonObject toJson() const;
    // Throws AppException when "id" or "startTime" is missing or not a text.
    static DownloadProgress fromJson(const QJsonObject &json);
    DownloadProgress withProgress(double progress, DownloadStatus status, qint64 downloadedBytes,
                                  qint64 totalBytes) const;

    // Derived texts; `nowMs` is the current time (Clock::nowMs() by default).
    QString formattedProgress() const;
    QString formattedSize() const;
    QString downloadSpeed(std::optional<qint64> nowMs = std::nullopt) const;
    qint64 estimatedTimeRemainingMs(std::optional<qint64> nowMs = std::nullopt) const;
    QString formattedTimeRemaining(std::optional<qint64> nowMs = std::nullopt) const;
    static QString formatDuration(qint64 ms);
    static QString formatSize(qint64 bytes);
    // What the progress item draws: the fields plus "statusName", "statusText", "speed",
    // "timeRemaining" (empty under one second or when not downloading).
    QVariantMap toView() const;
    bool operator==(const DownloadProgress &) const = default;

    static DownloadProgress of(const DownloadRecord &record);
    void writeInto(DownloadRecord &record) const;
};

// Progress registry of downloads, shared with every screen: the records of the download store it
// lists, id -> DownloadProgress in the order they joined it, kept in the preferences under
// "download_manager_downloads" (one JSON text per record, written from the store whenever one of
// them changes).
class DownloadManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList activeList READ activeList NOTIFY changed)
    Q_PROPERTY(int activeCount READ activeCount NOTIFY changed)
public:
    static DownloadManager *instance();
    static DownloadManager *create(QQmlEngine *, QJSEngine *);

    static constexpr auto kPreferencesKey = "download_manager_downloads";
    // Progress alone (the status unchanged) is written at most this often: every write of the
    // preferences waits for the disk, which a running download keeps busy. A change of status is
    // written at once.
    static constexpr int kProgressSaveIntervalMs = 30000;

    QCoro::Task<> loadFromPreferences();
    // Records with status downloading or pending, in map order.
    QList<DownloadProgress> activeDownloads() const;
    std::optional<DownloadProgress> get(const QString &id) const;
    QList<DownloadProgress> all() const;

    // Present ids only: replaces the five values, stores the whole map, notifies and emits.
    void updateProgress(const QString &id, double progress, DownloadStatus status, qint64 downloadedBytes,
                        qint64 totalBytes);
    // Adds (or replaces) a record; used by the downloader when it starts one.
    void put(const DownloadProgress &record);
    // Forgets a record (one whose download is gone); stored at once.
    void remove(const QString &id);
    // A request the download engine takes: it answers true when it acted, and its status event
    // has then already updated this registry. Without an engine, or when it has no such download,
    // the registry sets the status itself.
    enum class Request { pause, resume, cancel };
    void setEngine(std::function<bool(Request, const QString &)> engine) { m_engine = std::move(engine); }
    Q_INVOKABLE void pauseDownload(const QString &id);
    Q_INVOKABLE void resumeDownload(const QString &id);
    Q_INVOKABLE void cancelDownload(const QString &id);
    void dispose() { m_disposed = true; }
    // Writes progress that waits for its periodic save (also done when the application ends).
    void flush();
    void clearForTests();

    QVariantList activeList() const;
    int activeCount() const { return int(activeDownloads().size()); }

signals:
    void changed();
    // The progress stream: one record after every change.
    void progressChanged(const QVariantMap &record);
    // Requests from the progress views, for whoever listens (the engine is reached through setEngine).
    void pauseRequested(const QString &id);
    void resumeRequested(const QString &id);
    void cancelRequested(const QString &id);

private:
    explicit DownloadManager(QObject *parent = nullptr);
    void save();
    void statusOnly(const QString &id, DownloadStatus status);
    void onStoreChanged(const DownloadStore::Change &change);

    bool m_disposed = false;
    QTimer m_saveTimer;
    std::function<bool(Request, const QString &)> m_engine;
};
