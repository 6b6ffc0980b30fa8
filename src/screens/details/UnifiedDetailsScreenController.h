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
#include "screens/details/EpisodePlay.h"

// The state and actions of the one details page for movies, series and single episodes: the
// loading sequence (backend record, playable and trailer addresses, seasons and episodes, TMDB
// details, the "More Like This" row), the header values, the play actions, My List, likes, share
// and the trailer. `content` and `mediaType` are fixed once `start()` has run.
class UnifiedDetailsScreenController : public QObject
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

    // --- Rules on plain values (no state) ---
    // The first non-null value of `keys` in `map`, or null.
    static QVariant firstPresent(const QVariantMap &map, const QStringList &keys);
    // An integer as is; any other value parsed from its text; none when null or unparsable.
    static std::optional<qint64> tmdbIdFrom(const QVariant &value);
    static bool isValidImagePath(const QVariant &value);
    static std::optional<QString> safeTmdbImageUrl(const QVariantMap &details, const QString &key,
                                                   const QString &size);
    // Ascending "episode_number"; records without a number last (stable).
    static ContentRecordList sortEpisodes(ContentRecordList episodes);
    static QString episodeTitle(const QVariantMap &episode);
    static ContentRecord mergeDetails(const ContentRecord &backend, const ContentRecord &tmdb);
    static QString headerTitleOf(const QVariantMap &content, const QVariantMap &details);
    static QString backdropOf(const QVariantMap &content, const QVariantMap &details);
    static QString overviewOf(const QVariantMap &content, const QVariantMap &details);
    static QString yearOf(const QVariantMap &content, const QVariantMap &details);
    static QString ratingOf(const QVariantMap &content, const QVariantMap &details);
    static QString genresOf(const QVariantMap &content, const QVariantMap &details);
    static QString shareTextOf(const QVariantMap &content, const QString &videoUrl, const QString &trailerUrl);
    static constexpr int kOverviewMoreThreshold = 120;

    // What a download hands to the download service besides the address.
    struct DownloadRequest
    {
        QString title;
        QString type;
        QString thumbnail;
        std::optional<QString> seriesTitle;
        std::optional<int> seasonNumber;
        std::optional<int> episodeNumber;
        bool operator==(const DownloadRequest &) const = default;
    };
    // The title's own download: its "title" (else "Movie"), the media type, its "thumbnail_url".
    static DownloadRequest titleDownloadRequest(const QVariantMap &content, const QString &mediaType);
    // An episode row's download: the episode's "title" (else "Episode"), type "episode", the
    // episode's "thumbnail_url" (else the title's), the series' "title" (else "name") and the
    // episode's season and episode numbers when they are integers.
    static DownloadRequest episodeDownloadRequest(const QVariantMap &content, const QVariantMap &episode);

    // --- Arguments and state ---
    QVariantMap content() const { return m_content; }
    void setContent(const QVariantMap &c);
    QString mediaType() const { return m_mediaType; }
    void setMediaType(const QString &t);
    bool loading() const { return m_loading; }
    QVariantMap details() const { return m_details; }
    QVariantList moreLikeThisList() const;
    QVariantList reviewsList() const;
    QStringList seasonLabels() const;
    QVariantList episodesList() const;
    ContentRecordList seasons() const { return m_seasons; }
    ContentRecordList episodes() const { return m_episodes; }
    ContentRecordList moreLikeThis() const { return m_moreLikeThis; }
    int selectedSeason() const { return m_selectedSeason; }
    bool overviewExpanded() const { return m_overviewExpanded; }
    void setOverviewExpanded(bool e);
    bool inMyList() const { return m_inMyList; }
    bool liked() const { return m_liked; }
    bool disliked() const { return m_disliked; }
    QString trailerUrl() const { return m_trailerUrl.value_or(QString()); }
    QString videoUrl() const { return m_videoUrl.value_or(QString()); }
    QString headerTitle() const { return headerTitleOf(m_content, m_details); }
    QString backdropUrl() const { return backdropOf(m_content, m_details); }
    QString overviewText() const { return overviewOf(m_content, m_details); }
    bool overviewHasMore() const { return overviewText().size() > kOverviewMoreThreshold; }
    QString year() const { return yearOf(m_content, m_details); }
    QString rating() const { return ratingOf(m_content, m_details); }
    QString genres() const { return genresOf(m_content, m_details); }
    QString loadingId() const { return m_guard.loadingId().value_or(QString()); }
    PlayButtonLoadingMixin &guard() { return m_guard; }
    bool canDownload() const;
    bool downloading() const { return m_downloading; }
    QVariantMap episodeDownloading() const { return m_episodeDownloading; }

    // --- Operations (awaitable; the QML entry points below start them) ---
    QCoro::Task<> load();
    QCoro::Task<> loadEpisodes(int seasonIndex);
    QCoro::Task<> playTitle();
    QCoro::Task<> playEpisodeAt(int index);
    QCoro::Task<> toggleMyList();
    QCoro::Task<> undoMyList(bool restore);
    QCoro::Task<ContentRecordList> moreLikeThisLookup();
    // Downloads: each resolves the address, then hands it to the download service; the flag stays
    // set until the service reports completion or failure (or the start fails earlier).
    QCoro::Task<> downloadTitle();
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
    Q_INVOKABLE bool isEpisodeDownloading(const QString &id) const { return m_episodeDownloading.value(id).toBool(); }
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
    QCoro::Task<> loadMovie(QString id);
    QCoro::Task<> loadSeries(QString id);
    QCoro::Task<> loadEpisode(QString id);
    QCoro::Task<> playMovie(QString id, QString title);
    QCoro::Task<> playFirstEpisode();
    QCoro::Task<> playEpisodeRecord(ContentRecord episode);
    void showToggleFailure();
    void setDownloading(bool on);
    void setEpisodeDownloading(const QString &id, bool on);
    // The address as given when it names a video file, else the video file of the folder it names.
    // None (after "No video file found in directory!") when there is none.
    QCoro::Task<std::optional<QString>> downloadableUrl(QString url);

    // The arguments and the loaded details, as an episode play takes them.
    EpisodePlay::Series series() const;
    // The TMDB id of the title: the backend record's "tmdb_id", else the arguments' "tmdb_id" or "id".
    std::optional<qint64> tmdbIdOf(const ContentRecord &backend) const;

    QVariantMap m_content;
    QString m_mediaType = QStringLiteral("movie");
    bool m_started = false;
    bool m_loading = true;
    bool m_overviewExpanded = false;
    std::optional<QString> m_trailerUrl;
    std::optional<QString> m_videoUrl;
    ContentRecord m_details;
    ContentRecordList m_moreLikeThis;
    QVariantList m_reviews;
    ContentRecordList m_seasons;
    ContentRecordList m_episodes;
    int m_selectedSeason = 0;
    bool m_inMyList = false;
    bool m_liked = false;
    bool m_disliked = false;
    PlayButtonLoadingMixin m_guard;
    bool m_downloading = false;
    QVariantMap m_episodeDownloading;
};
