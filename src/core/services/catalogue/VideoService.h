#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <optional>

#include "core/backend/ContentRecord.h"

// What can be played for a title: the playable URL of a movie or an episode (falling back to a
// trailer), the published seasons and episodes of a series, a title's full record and the TMDB
// trailer pick. Stateless; every lookup logs its failure and returns a neutral value.
class VideoService
{
public:
    static QCoro::Task<std::optional<QString>> getMovieVideoUrl(QString movieId, bool preferTrailer = false);
    static QCoro::Task<std::optional<QString>> getEpisodeVideoUrl(QString episodeId);
    static QCoro::Task<std::optional<QString>> getSeriesTrailerUrl(QString seriesId);
    static QCoro::Task<ContentRecordList> getSeriesSeasons(QString seriesId);
    static QCoro::Task<ContentRecordList> getEpisodesBySeasonId(QString seasonId);
    // contentType "movie", "series" or "episode"; anything else gives null without a query.
    static QCoro::Task<std::optional<ContentRecord>> getVideoMetadata(QString id, QString contentType);
    // The YouTube watch page of the best TMDB video of a title (kind "movie" or "tv"). The id may
    // be an integer or numeric text; anything else gives null.
    static QCoro::Task<std::optional<QString>> getTMDBTrailer(QVariant tmdbId, QString kind);

    // Diagnostics only (log lines); they change nothing and swallow every failure.
    static QCoro::Task<> debugEpisodeData(QString episodeId);
    static QCoro::Task<> listEpisodesWithVideoUrls();

    // The trailer pick on a list of TMDB video entries: official trailer, else any trailer, else the
    // first entry; only a YouTube entry gives an address.
    static std::optional<QString> pickTrailer(const QVariantList &videos);
    static QString youtubeWatchUrl(const QString &key);
    // A TMDB id as an integer; throws for anything that is not an integer or numeric text.
    static qint64 tmdbIdOf(const QVariant &value);
};
