#pragma once

#include <QJsonObject>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <optional>

enum class DownloadState { downloading, paused, completed, failed, canceled };

QString downloadStateText(DownloadState state);        // "DownloadState.paused"
DownloadState downloadStateFromText(const QString &text); // unknown: downloading

// One download in progress or just finished.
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
};

// The registry of active downloads: id -> ActiveDownload in insertion order. Every change emits
// the whole map (downloadsChanged). A completed entry leaves 3 s after completion. A failed entry
// with a task stays, so that it can be retried or discarded; one without a task (nothing can
// resume it) leaves 5 s after its failure.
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

    QList<ActiveDownload> activeDownloads() const { return m_entries; }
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
    qsizetype indexOf(const QString &id) const;
    void removeLater(const QString &id, int ms);
    QList<ActiveDownload> m_entries;
    int m_completedLingerMs = kCompletedLingerMs;
    int m_failedLingerMs = kFailedLingerMs;
};
