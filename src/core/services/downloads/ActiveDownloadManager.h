#pragma once

#include <QJsonObject>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <optional>

#include "core/services/downloads/DownloadStore.h"

// One download in progress or just finished, as the active-download registry shows it: a view
// of its record in the download store.
struct ActiveDownload
{
    QString id;
    QString title;
    QString type;
    std::optional<QString> thumbnail;
    double progress = 0.0;
    bool isCompleted = false;
    std::optional<QString> error;
    DownloadState state = DownloadState::downloading;
    std::optional<QString> taskId;
    int retryCount = 0;

    // The saved form (with "savedAt"); fromJson throws AppException on a value of the wrong type.
    QJsonObject toJson(const QString &savedAt) const;
    static ActiveDownload fromJson(const QJsonObject &json);
    QVariantMap toView() const;
    bool operator==(const ActiveDownload &) const = default;

    // This registry's view of a record: pending reads as downloading, completed as isCompleted.
    static ActiveDownload of(const DownloadRecord &record);
    // Writes this entry's fields into a record; a status the record holds that reads as this
    // state (pending for downloading) is kept.
    void writeInto(DownloadRecord &record) const;
};

// The registry of active downloads: the records of the download store it lists, id ->
// ActiveDownload in the order they joined it. Every change of one of them emits
// downloadsChanged (the whole map is `activeDownloads`). A download that completes leaves 3 s
// later. A failed one with a task stays, so that it can be retried or discarded; one without a
// task (nothing can resume it) leaves 5 s after its failure.
class ActiveDownloadManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList list READ list NOTIFY downloadsChanged)
public:
    static ActiveDownloadManager *instance();
    static ActiveDownloadManager *create(QQmlEngine *, QJSEngine *);

    static constexpr int kCompletedLingerMs = 3000;
    static constexpr int kFailedLingerMs = 5000;
    // Tests: shorter lingers (0 restores the defaults).
    void setLingerForTests(int completedMs, int failedMs)
    {
        m_completedLingerMs = completedMs > 0 ? completedMs : kCompletedLingerMs;
        m_failedLingerMs = failedMs > 0 ? failedMs : kFailedLingerMs;
    }

    QList<ActiveDownload> activeDownloads() const;
    std::optional<ActiveDownload> get(const QString &id) const;
    void put(const ActiveDownload &entry);
    void updateProgress(const QString &id, double progress);
    void pauseDownload(const QString &id);
    void resumeDownload(const QString &id);
    void cancelDownload(const QString &id);
    void completeDownload(const QString &id);
    // The message defaults to "Download failed".
    void failDownload(const QString &id, const QString &message = QString());
    void clear();

    QVariantList list() const;

signals:
    void downloadsChanged();

private:
    explicit ActiveDownloadManager(QObject *parent = nullptr);
    // Changes a record this registry lists; nothing for another id.
    void changeListed(const QString &id, const std::function<void(DownloadRecord &)> &change);
    void onStoreChanged(const DownloadStore::Change &change);
    void removeLater(const QString &id, int ms);
    int m_completedLingerMs = kCompletedLingerMs;
    int m_failedLingerMs = kFailedLingerMs;
};
