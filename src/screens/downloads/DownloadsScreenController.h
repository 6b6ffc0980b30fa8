#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

#include "core/mixins/PlayButtonLoadingMixin.h"

// The downloads tab: the downloaded-file records (search, type filter, play from the local file,
// move, delete) and the live active downloads.
class DownloadsScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(QString typeFilter READ typeFilter WRITE setTypeFilter NOTIFY changed)
    Q_PROPERTY(QVariantList shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(int shownCount READ shownCount NOTIFY shownChanged)
    Q_PROPERTY(int allCount READ allCount NOTIFY shownChanged)
    Q_PROPERTY(QVariantList active READ active NOTIFY activeChanged)
    // The play key (each shown record has its "playKey") of the play action under way, empty when
    // none. Apart from the list, so that starting a play does not rebuild the cards.
    Q_PROPERTY(QString playLoadingKey READ playLoadingKey NOTIFY playLoadingChanged)
    // A file is being moved to device storage (the screen shows a dialog that cannot be dismissed).
    Q_PROPERTY(bool moving READ moving NOTIFY changed)
    // The connectivity monitor's status: "checking", "connected" or "disconnected".
    Q_PROPERTY(QString connectivity READ connectivity NOTIFY connectivityChanged)
public:
    explicit DownloadsScreenController(QObject *parent = nullptr);

    // Rules.
    static QString formatTitle(const QVariantMap &record);
    static QString thumbnailUrl(const QVariantMap &record);
    static QList<QVariantMap> filter(const QList<QVariantMap> &all, const QString &typeFilter, const QString &search);
    static QString playKey(const QVariantMap &record);
    // The failure text of a play attempt, or none when the file can be played.
    static std::optional<QString> playCheck(const QVariantMap &record);

    bool loading() const { return m_loading; }
    QString searchText() const { return m_search; }
    void setSearchText(const QString &text);
    QString typeFilter() const { return m_type; }
    void setTypeFilter(const QString &type);
    QVariantList shown() const;
    int shownCount() const { return int(m_shown.size()); }
    int allCount() const { return int(m_all.size()); }
    // The active-download registry's entries as they are (read from the download store).
    QVariantList active() const;
    QString playLoadingKey() const { return m_guard.isRunning() ? m_guard.loadingId().value_or(QString()) : QString(); }
    bool moving() const { return m_moving; }
    QString connectivity() const;

    Q_INVOKABLE void start();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void play(int index);
    Q_INVOKABLE bool isPlayLoading(int index) const;
    Q_INVOKABLE void remove(int index);
    Q_INVOKABLE void move(int index);
    Q_INVOKABLE void toggleActive(const QString &id);
    Q_INVOKABLE void cancelActive(const QString &id);
    // The banner's "Retry": the connectivity monitor checks again.
    Q_INVOKABLE void retryConnectivity();

    // Tests.
    void setRecords(const QList<QVariantMap> &records);

signals:
    void changed();
    // The listed records (rebuilding them redraws the whole list, so only when they change).
    void shownChanged();
    void activeChanged();
    void playLoadingChanged();
    void connectivityChanged();

private:
    QCoro::Task<> fetch();
    QCoro::Task<> openAndRestore();
    QCoro::Task<> playRecord(QVariantMap record);
    QCoro::Task<> removeRecord(QVariantMap record);
    QCoro::Task<> moveRecord(QVariantMap record);
    QCoro::Task<> toggleTask(QString id);
    QCoro::Task<> cancelTask(QString id);
    void applyFilters();

    QList<QVariantMap> m_all;
    QList<QVariantMap> m_shown;
    bool m_loading = true;
    bool m_moving = false;
    QString m_search;
    QString m_type = QStringLiteral("All");
    PlayButtonLoadingMixin m_guard;
};
