#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "screens/home/HomeRowsModel.h"

// Where the home screen's data comes from. The defaults are the catalogue service, the backend's
// profile, the avatar service and the continue-watching store; tests may put others in place.
struct HomeSources
{
    using ListOp = std::function<QCoro::Task<QVariantList>()>;
    ListOp translatedMovies;
    ListOp translatedSeries;
    ListOp exclusiveMovies;
    ListOp exclusiveSeries;
    ListOp genres;
    std::function<QCoro::Task<QVariantList>(QString genreId, QString kind)> contentByGenre;
    std::function<QCoro::Task<std::optional<QVariantMap>>()> currentUserProfile;
    std::function<QString()> currentEmail;
    std::function<QCoro::Task<>()> setDefaultAvatarIfNeeded;
    std::function<QCoro::Task<>()> loadContinueWatching;
    // Connects `handler` to the continue-watching store's change stream (context: the screen).
    std::function<void(QObject *context, std::function<void()> handler)> listenContinueWatching;

    static HomeSources defaults();
};

// The home screen: hero, continue watching, latest, exclusive, featured VJ and genre rows, loaded
// progressively one group after another with short pauses so the first rows appear quickly.
class HomeScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(HomeRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(QVariantList heroItems READ heroItems NOTIFY heroItemsChanged)
    Q_PROPERTY(int currentHeroIndex READ currentHeroIndex WRITE setCurrentHeroIndex NOTIFY currentHeroIndexChanged)
    Q_PROPERTY(QVariantMap profile READ profile NOTIFY profileChanged)
    Q_PROPERTY(QString email READ email NOTIFY profileChanged)
    Q_PROPERTY(QString drawerName READ drawerName NOTIFY profileChanged)
    Q_PROPERTY(bool continueWatchingLoading READ continueWatchingLoading NOTIFY continueWatchingChanged)
    Q_PROPERTY(bool loadFinished READ loadFinished NOTIFY loadFinishedChanged)
    Q_PROPERTY(bool heroTimerActive READ heroTimerActive NOTIFY heroTimerActiveChanged)

public:
    explicit HomeScreenController(QObject *parent = nullptr);
    ~HomeScreenController() override;

    // The fixed genre order and the featured VJs (fragment, row title, empty text).
    static const QStringList &genreNames();
    struct FeaturedVj
    {
        QString fragment;
        QString title;
        QString emptyText;
    };
    static const QList<FeaturedVj> &featuredVjs();

    // The drawer header's name: the profile's name, else the e-mail address before its first at
    // sign, else "User".
    static QString drawerNameFor(const QVariantMap &profile, const QString &email);
    // Records whose "vjs" → "name", lower-cased, contains the fragment.
    static QCoro::Task<QVariantList> filterByVj(QVariantList records, QString fragment);
    // Records whose "genre_ids" is a list holding the genre id as text.
    static QCoro::Task<QVariantList> filterByGenreId(QVariantList records, QString genreId);
    // The media type a card of a row opens with.
    static QString mediaTypeFor(const QString &rowKind, bool seriesRow, const QVariantMap &record);

    // Tests and benchmarks: other sources, shorter pauses, a shorter hero period.
    static void setSourcesForTesting(std::optional<HomeSources> sources);
    static void setPauseScaleForTesting(double scale);
    static void setHeroIntervalForTesting(int ms);

    HomeRowsModel *rows() const { return m_rows; }
    QVariantList heroItems() const { return m_heroItems; }
    int currentHeroIndex() const { return m_currentHeroIndex; }
    void setCurrentHeroIndex(int index);
    QVariantMap profile() const { return m_profile; }
    QString email() const { return m_email; }
    QString drawerName() const { return drawerNameFor(m_profile, m_email); }
    bool continueWatchingLoading() const { return m_cwLoading; }
    bool loadFinished() const { return m_loadFinished; }
    bool heroTimerActive() const { return m_heroTimer.isActive(); }

    Q_INVOKABLE QStringList rowTitles() const;
    Q_INVOKABLE void openCard(const QString &rowKey, int index);
    Q_INVOKABLE void openMore(const QString &rowKey);
    Q_INVOKABLE void openHero(int index);
    Q_INVOKABLE void openRoute(const QString &route);
    // The window was resized: the dependency step runs again (once the resizing settles).
    Q_INVOKABLE void notifyWindowChanged();
    // Hero tick (the timer calls it; public for tests).
    Q_INVOKABLE void heroTick();

    QCoro::Task<> progressiveLoad();
    QCoro::Task<> appServicesStep();

signals:
    void heroItemsChanged();
    void currentHeroIndexChanged();
    // The paged view animates to this page (800 ms, ease in and out).
    void heroAnimateTo(int index);
    void profileChanged();
    void continueWatchingChanged();
    void loadFinishedChanged();
    void heroTimerActiveChanged();

private:
    enum class SourceState { Absent, Pending, Failed, Ready };
    struct Source
    {
        SourceState state = SourceState::Absent;
        QVariantList list;
        quint64 revision = 0;
    };

    static QCoro::Task<QVariantList> track(QPointer<HomeScreenController> self, Source HomeScreenController::*source,
                                           QCoro::Task<QVariantList> task);
    void startLatestSources();
    QCoro::Task<> pause(int ms);
    QCoro::Task<> loadProfile();
    QCoro::Task<> loadContinueWatchingItems();
    void dependencyStep();
    QCoro::Task<> genreFilter(QVariantList list, QString genre, bool series);
    QCoro::Task<> genreFetch(QString genre, bool series);
    void setGenreList(const QString &genre, bool series, const QVariantList &list);
    void rebuild();
    RecordListModel *modelFor(const QString &key);
    const QVariantList *listFor(const QString &key) const;
    void openMoreNow(const QString &rowKey);

    HomeSources m_sources;
    HomeRowsModel *m_rows;
    QHash<QString, RecordListModel *> m_models;
    QHash<QString, quint64> m_modelRevisions;

    QVariantList m_heroItems;
    int m_currentHeroIndex = 0;
    QTimer m_heroTimer;
    QTimer m_windowSettle;

    Source m_latestMovies;
    Source m_latestSeries;
    Source m_exclusiveSeriesSource;
    QVariantList m_exclusiveMovies;
    quint64 m_exclusiveMoviesRevision = 0;
    QList<QVariantList> m_vjLists;
    quint64 m_vjRevision = 0;
    QHash<QString, QString> m_genreMap;
    QHash<QString, QVariantList> m_moviesByGenre;
    QHash<QString, QVariantList> m_seriesByGenre;
    QHash<QString, quint64> m_genreRevisions;
    QStringList m_pendingMore;

    QVariantMap m_profile;
    QString m_email;
    bool m_cwLoading = false;
    bool m_loadFinished = false;
    quint64 m_revisionCounter = 0;
};
