#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "core/backend/ContentRecord.h"
#include "core/mixins/PlayButtonLoadingMixin.h"
#include "player/EpisodePlay.h"
#include "screens/details/DetailsLoader.h"
#include "screens/details/DetailsRules.h"
#include "screens/details/DownloadAction.h"
#include "screens/details/MyListToggle.h"

// The one details page for movies, series and single episodes. The page holds its jobs as parts:
// the loader (backend record, playable and trailer addresses, seasons and episodes, TMDB details,
// the "More Like This" row), the My List toggle and the download action; it keeps the arguments,
// the header values, the play actions, likes, share and the trailer, and hands each part the title
// it shows. Its properties and actions are the page's view of those parts, so the QML file talks to
// the controller alone. `content` and `mediaType` are fixed once `start()` has run. The rules on
// plain values (DetailsRules) are reachable under the controller's name.
class UnifiedDetailsScreenController : public QObject, public DetailsRules
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap content READ content WRITE setContent NOTIFY argumentsChanged)
    Q_PROPERTY(QString mediaType READ mediaType WRITE setMediaType NOTIFY argumentsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariantMap details READ details NOTIFY changed)
    Q_PROPERTY(QVariantList moreLikeThis READ moreLikeThisList NOTIFY changed)
    Q_PROPERTY(QVariantList reviews READ reviewsList NOTIFY changed)
    Q_PROPERTY(QStringList seasonLabels READ seasonLabels NOTIFY changed)
    Q_PROPERTY(QVariantList episodes READ episodesList NOTIFY changed)
    Q_PROPERTY(int selectedSeason READ selectedSeason NOTIFY changed)
    Q_PROPERTY(bool overviewExpanded READ overviewExpanded WRITE setOverviewExpanded NOTIFY changed)
    Q_PROPERTY(bool inMyList READ inMyList NOTIFY changed)
    Q_PROPERTY(bool liked READ liked NOTIFY changed)
    Q_PROPERTY(bool disliked READ disliked NOTIFY changed)
    Q_PROPERTY(QString trailerUrl READ trailerUrl NOTIFY changed)
    Q_PROPERTY(QString videoUrl READ videoUrl NOTIFY changed)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY changed)
    Q_PROPERTY(QString backdropUrl READ backdropUrl NOTIFY changed)
    Q_PROPERTY(QString overviewText READ overviewText NOTIFY changed)
    Q_PROPERTY(bool overviewHasMore READ overviewHasMore NOTIFY changed)
    Q_PROPERTY(QString year READ year NOTIFY changed)
    Q_PROPERTY(QString rating READ rating NOTIFY changed)
    Q_PROPERTY(QString genres READ genres NOTIFY changed)
    Q_PROPERTY(QString loadingId READ loadingId NOTIFY changed)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY argumentsChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadsChanged)
    Q_PROPERTY(QVariantMap episodeDownloading READ episodeDownloading NOTIFY downloadsChanged)

public:
    explicit UnifiedDetailsScreenController(QObject *parent = nullptr);

    // --- Parts ---
    DetailsLoader &loader() { return m_loader; }
    MyListToggle &myListToggle() { return m_myList; }
    DownloadAction &downloadAction() { return m_downloads; }

    // --- Arguments and state ---
    QVariantMap content() const { return m_content; }
    void setContent(const QVariantMap &c);
    QString mediaType() const { return m_mediaType; }
    void setMediaType(const QString &t);
    bool loading() const { return m_loader.loading(); }
    QVariantMap details() const { return m_loader.details(); }
    QVariantList moreLikeThisList() const;
    QVariantList reviewsList() const { return m_loader.reviews(); }
    QStringList seasonLabels() const { return m_loader.seasonLabels(); }
    QVariantList episodesList() const;
    ContentRecordList seasons() const { return m_loader.seasons(); }
    ContentRecordList episodes() const { return m_loader.episodes(); }
    ContentRecordList moreLikeThis() const { return m_loader.moreLikeThis(); }
    int selectedSeason() const { return m_loader.selectedSeason(); }
    bool overviewExpanded() const { return m_overviewExpanded; }
    void setOverviewExpanded(bool e);
    bool inMyList() const { return m_myList.inMyList(); }
    bool liked() const { return m_liked; }
    bool disliked() const { return m_disliked; }
    QString trailerUrl() const { return m_loader.trailerUrl(); }
    QString videoUrl() const { return m_loader.videoUrl(); }
    QString headerTitle() const { return headerTitleOf(m_content, details()); }
    QString backdropUrl() const { return backdropOf(m_content, details()); }
    QString overviewText() const { return overviewOf(m_content, details()); }
    bool overviewHasMore() const { return overviewText().size() > kOverviewMoreThreshold; }
    QString year() const { return yearOf(m_content, details()); }
    QString rating() const { return ratingOf(m_content, details()); }
    QString genres() const { return genresOf(m_content, details()); }
    QString loadingId() const { return m_guard.loadingId().value_or(QString()); }
    PlayButtonLoadingMixin &guard() { return m_guard; }
    bool canDownload() const { return m_downloads.canDownload(); }
    bool downloading() const { return m_downloads.downloading(); }
    QVariantMap episodeDownloading() const { return m_downloads.episodeDownloading(); }

    // --- Operations (awaitable; the QML entry points below start them) ---
    QCoro::Task<> load();
    QCoro::Task<> loadEpisodes(int seasonIndex) { return m_loader.loadEpisodes(seasonIndex); }
    QCoro::Task<> playTitle();
    QCoro::Task<> playEpisodeAt(int index);
    QCoro::Task<> toggleMyList() { return m_myList.toggle(); }
    QCoro::Task<> undoMyList(bool restore) { return m_myList.undo(restore); }
    QCoro::Task<ContentRecordList> moreLikeThisLookup();
    QCoro::Task<> downloadTitle() { return m_downloads.downloadTitle(); }
    QCoro::Task<> downloadEpisodeAt(int index);

    // The watch-history record and the player's arguments of a play (episode: with its season).
    ContentRecord historyRecord(const std::optional<ContentRecord> &episode,
                                const std::optional<ContentRecord> &season) const;
    QVariantMap playerContentData(const std::optional<ContentRecord> &episode,
                                  const std::optional<ContentRecord> &season) const;

    // --- QML entry points ---
    Q_INVOKABLE void start();
    Q_INVOKABLE void selectSeason(int index);
    Q_INVOKABLE void play();
    Q_INVOKABLE void playEpisode(int index);
    Q_INVOKABLE bool isVideoLoading(const QString &id) const { return m_guard.isVideoLoading(id); }
    Q_INVOKABLE void download();
    Q_INVOKABLE void downloadEpisode(int index);
    Q_INVOKABLE bool isEpisodeDownloading(const QString &id) const { return m_downloads.isEpisodeDownloading(id); }
    Q_INVOKABLE void myList();
    Q_INVOKABLE void like();
    Q_INVOKABLE void dislike();
    Q_INVOKABLE void share();
    Q_INVOKABLE void openTrailer();
    Q_INVOKABLE void openTitle(const QVariant &record);
    Q_INVOKABLE QString episodeTitleAt(int index) const;
    Q_INVOKABLE void close();

signals:
    void argumentsChanged();
    void changed();
    void downloadsChanged();

private:
    QCoro::Task<> playMovie(QString id, QString title);
    QCoro::Task<> playFirstEpisode();
    QCoro::Task<> playEpisodeRecord(ContentRecord episode);

    // The arguments and the loaded details, as an episode play takes them.
    EpisodePlay::Series series() const;

    QVariantMap m_content;
    QString m_mediaType = QStringLiteral("movie");
    bool m_started = false;
    bool m_overviewExpanded = false;
    bool m_liked = false;
    bool m_disliked = false;
    PlayButtonLoadingMixin m_guard;
    DetailsLoader m_loader;
    MyListToggle m_myList;
    DownloadAction m_downloads;
};
