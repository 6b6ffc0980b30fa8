/*
 * Finds something to play by going down a chain of sources, from the backend row's own addresses
 * to TMDB by id and then TMDB by title. An episode without a video hands over to
 * getSeriesTrailerUrl(), and the TMDB routes meet in getTMDBTrailer(), which awaits the video list
 * and lets pickTrailer() and youtubeWatchUrl() make the address. The public lookups each catch
 * their own exceptions, so one that awaits another sees a null rather than a throw. The season,
 * episode and metadata queries read the backend alone.
 */
#include "VideoService.h"
#include "core/utils/LogCategories.h"
#include "core/utils/Records.h"

#include "core/AppException.h"
#include "core/backend/BackendClient.h"
#include "core/platform/AppConfig.h"
#include "core/utils/Urls.h"
#include "core/services/catalogue/TMDBService.h"

#include <QDebug>
#include <QUrl>
#include <cmath>

namespace {

const QString tag = QStringLiteral("VideoService -");


// A column may hold null or empty text; both count as no address.
bool nonEmpty(const std::optional<QString> &v)
{
    return v && !v->isEmpty();
}

TMDBService &tmdb()
{
    static TMDBService service;
    return service;
}

// Takes the first search result only and passes its id on; a result without an id makes
// getTMDBTrailer() log and return null. A failed search is not caught here but reaches the
// caller's try. The reference parameters need a caller that awaits the task at once, as those
// below do, because the texts live in the caller's suspended frame.
QCoro::Task<std::optional<QString>> trailerFromSearch(const QString &title, const QString &kind)
{
    const QVariantList results = co_await tmdb().discover(title, kind);
    if (results.isEmpty())
        co_return std::nullopt;
    co_return co_await VideoService::getTMDBTrailer(results.first().toMap().value(QStringLiteral("id")), kind);
}

} // namespace

QString VideoService::youtubeWatchUrl(const QString &key)
{
    // The key is percent-encoded before it is joined: "a&b" becomes watch?v=a%26b and cannot add a
    // parameter of its own.
    return Urls::join(AppConfig::instance().youtubeBaseUrl(),
                      QStringLiteral("watch?v=") + QString::fromUtf8(QUrl::toPercentEncoding(key)));
}

// Ids come from backend rows and from TMDB's JSON, so the same number may be held as an integer, a
// double or text. Other types, such as a boolean or an invalid variant, take the default branch
// and end in the throw, as does a value that fails its own case.
qint64 VideoService::tmdbIdOf(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double d = value.toDouble();
        // 603.0 passes as 603; 603.5, an infinity or a NaN leaves the switch and reaches the
        // throw.
        if (std::isfinite(d) && d == std::floor(d))
            return qint64(d);
        break;
    }
    case QMetaType::QString: {
        bool ok = false;
        // Blanks around the number are dropped, but the rest must be a whole number: " 603 " gives
        // 603, while "603.0" and "tt603" are refused.
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return n;
        break;
    }
    default:
        break;
    }
    throw AppException(QStringLiteral("TMDB id is not an integer: ") + value.toString());
}

// Makes up to two passes in list order, so among equals the earliest entry wins. For a teaser, an
// unofficial trailer and an official trailer, in that order, the first pass picks the third entry;
// without the official one the second pass picks the unofficial trailer.
std::optional<QString> VideoService::pickTrailer(const QVariantList &videos)
{
    if (videos.isEmpty())
        return std::nullopt;
    const QVariantMap *chosen = nullptr;
    // Filled completely before an address is taken from it: chosen points into this list, and a
    // later append could move the elements.
    QList<QVariantMap> maps;
    for (const QVariant &v : videos)
        maps.append(v.toMap());
    // "official" has to be a boolean true. A missing value or the text "true" does not count, and
    // such an entry is left to the second pass.
    for (const QVariantMap &m : maps)
        if (m.value(QStringLiteral("type")).toString() == QLatin1String("Trailer")
            && m.value(QStringLiteral("official")).metaType().id() == QMetaType::Bool
            && m.value(QStringLiteral("official")).toBool()) {
            chosen = &m;
            break;
        }
    if (!chosen)
        for (const QVariantMap &m : maps)
            if (m.value(QStringLiteral("type")).toString() == QLatin1String("Trailer")) {
                chosen = &m;
                break;
            }
    // maps has one element for each video, so the empty check at the top is what makes first()
    // valid here.
    if (!chosen)
        chosen = &maps.first();
    // The site is tested only after the pick and the pick is not repeated: a chosen trailer on
    // another site gives null even if a YouTube entry follows it.
    if (chosen->value(QStringLiteral("site")).toString() != QLatin1String("YouTube"))
        return std::nullopt;
    return youtubeWatchUrl(chosen->value(QStringLiteral("key")).toString());
}

QCoro::Task<std::optional<QString>> VideoService::getTMDBTrailer(QVariant tmdbId, QString kind)
{
    try {
        // Converted inside the try, so an id that is not an integer is logged and gives null.
        // getVideos() deals with its own failures and then returns an empty list, for which
        // pickTrailer() gives null.
        const qint64 id = tmdbIdOf(tmdbId);
        const QVariantList videos = co_await tmdb().getVideos(id, kind);
        co_return pickTrailer(videos);
    } catch (...) {
        qCWarning(lcVideo).noquote() << tag << "Error fetching TMDB trailer:" << errorText(std::current_exception());
        co_return std::nullopt;
    }
}

// Tries the row's own addresses, then TMDB by the stored id, then TMDB by title. Each step is
// reached only when the ones before it had nothing to work with.
QCoro::Task<std::optional<QString>> VideoService::getMovieVideoUrl(QString movieId, bool preferTrailer)
{
    try {
        const auto row = co_await BackendClient::instance()
                             ->from(QStringLiteral("movies"))
                             .select(QStringLiteral("video_url, trailer_url, videolink_url, title, tmdb_id"))
                             .eq(QStringLiteral("id"), movieId)
                             .maybeSingle();
        if (!row) {
            qCDebug(lcVideo).noquote() << tag << "No movie found for id" << movieId;
            co_return std::nullopt;
        }
        const auto videoUrl = Records::strictText(*row, QStringLiteral("video_url"));
        const auto trailerUrl = Records::strictText(*row, QStringLiteral("trailer_url"));
        const auto videolinkUrl = Records::strictText(*row, QStringLiteral("videolink_url"));
        std::optional<QString> candidate;
        // With preferTrailer a trailer_url that is not null wins. Otherwise the first column that
        // is not null is taken, in the order video_url, videolink_url, trailer_url, so the trailer
        // is the last resort.
        if (preferTrailer && trailerUrl)
            candidate = trailerUrl;
        else
            candidate = videoUrl ? videoUrl : (videolinkUrl ? videolinkUrl : trailerUrl);
        // An empty candidate is not returned; the lookup goes on to TMDB instead.
        if (nonEmpty(candidate))
            co_return candidate;

        const QVariant tmdbId = row->value(QStringLiteral("tmdb_id"));
        // A stored id settles the matter: when TMDB has no usable video for it, the result is null
        // and no title search follows.
        if (!Records::isAbsent(tmdbId))
            co_return co_await getTMDBTrailer(tmdbId, QStringLiteral("movie"));
        if (const auto title = Records::strictText(*row, QStringLiteral("title")))
            co_return co_await trailerFromSearch(*title, QStringLiteral("movie"));
        co_return std::nullopt;
    } catch (...) {
        qCWarning(lcVideo).noquote() << tag << "Error fetching movie video URL:" << errorText(std::current_exception());
        co_return std::nullopt;
    }
}

// Returns the episode's own video or else the trailer of its series. The series id is reached
// through the season, which is why the query embeds seasons with series_id.
QCoro::Task<std::optional<QString>> VideoService::getEpisodeVideoUrl(QString episodeId)
{
    try {
        const ContentRecord row =
            co_await BackendClient::instance()
                ->from(QStringLiteral("episodes"))
                .select(QStringLiteral("video_url, title, episode_number, season_number, seasons!inner(series_id)"))
                .eq(QStringLiteral("id"), episodeId)
                .single();
        const auto videoUrl = Records::strictText(row, QStringLiteral("video_url"));
        if (nonEmpty(videoUrl))
            co_return videoUrl;
        QVariant seasons = row.value(QStringLiteral("seasons"));
        // The embedded season may arrive as one object or as a list, and both are reduced to one
        // value: {series_id: 7} and [{series_id: 7}] each lead to 7. An empty list leaves an
        // invalid variant, whose toMap() is empty, so no series id is found.
        if (seasons.metaType().id() == QMetaType::QVariantList) {
            const QVariantList list = seasons.toList();
            seasons = list.isEmpty() ? QVariant() : list.first();
        }
        const QVariant seriesId = seasons.toMap().value(QStringLiteral("series_id"));
        if (!Records::isAbsent(seriesId)) {
            qCDebug(lcVideo).noquote() << tag << "Episode" << episodeId << "has no video; using the series trailer";
            // Failures further down are logged and turned into null by getSeriesTrailerUrl()
            // itself, so they do not reach the catch below.
            co_return co_await getSeriesTrailerUrl(seriesId.toString());
        }
        co_return std::nullopt;
    } catch (...) {
        qCWarning(lcVideo).noquote() << tag << "Error fetching episode video URL:" << errorText(std::current_exception());
        co_return std::nullopt;
    }
}

// Follows the same chain as getMovieVideoUrl() but has only trailer_url to try in the row. It asks
// TMDB with kind "tv", since movies and TV titles have separate paths there.
QCoro::Task<std::optional<QString>> VideoService::getSeriesTrailerUrl(QString seriesId)
{
    try {
        const ContentRecord row = co_await BackendClient::instance()
                                      ->from(QStringLiteral("series"))
                                      .select(QStringLiteral("trailer_url, title, tmdb_id"))
                                      .eq(QStringLiteral("id"), seriesId)
                                      .single();
        const auto trailerUrl = Records::strictText(row, QStringLiteral("trailer_url"));
        if (nonEmpty(trailerUrl))
            co_return trailerUrl;
        const QVariant tmdbId = row.value(QStringLiteral("tmdb_id"));
        if (!Records::isAbsent(tmdbId))
            co_return co_await getTMDBTrailer(tmdbId, QStringLiteral("tv"));
        if (const auto title = Records::strictText(row, QStringLiteral("title")))
            co_return co_await trailerFromSearch(*title, QStringLiteral("tv"));
        co_return std::nullopt;
    } catch (...) {
        qCWarning(lcVideo).noquote() << tag << "Error fetching series trailer URL:" << errorText(std::current_exception());
        co_return std::nullopt;
    }
}

// Seasons come back with the highest "order" value first. An empty list can mean that nothing is
// published or that the query failed; only the log tells them apart.
QCoro::Task<ContentRecordList> VideoService::getSeriesSeasons(QString seriesId)
{
    try {
        const ContentRecordList seasons = co_await BackendClient::instance()
                                              ->from(QStringLiteral("seasons"))
                                              .select(QStringLiteral("*"))
                                              .eq(QStringLiteral("series_id"), seriesId)
                                              .eq(QStringLiteral("published"), true)
                                              .order(QStringLiteral("order"), QueryBuilder::Descending)
                                              .records();
        if (seasons.isEmpty())
            qCWarning(lcVideo).noquote() << tag << "No published seasons for series" << seriesId;
        co_return seasons;
    } catch (...) {
        qCWarning(lcVideo).noquote() << tag << "Error fetching seasons:" << errorText(std::current_exception());
        co_return ContentRecordList();
    }
}

// Runs two queries that differ in the published filter, and returns the filtered list with the
// highest episode number first. Both are in one try, so a failure of either gives an empty list.
QCoro::Task<ContentRecordList> VideoService::getEpisodesBySeasonId(QString seasonId)
{
    try {
        // Read only for its size in the log line, which shows how many episodes the published
        // filter leaves out.
        const ContentRecordList all = co_await BackendClient::instance()
                                          ->from(QStringLiteral("episodes"))
                                          .select(QStringLiteral("*"))
                                          .eq(QStringLiteral("season_id"), seasonId)
                                          .order(QStringLiteral("episode_number"), QueryBuilder::Descending)
                                          .records();
        qCDebug(lcVideo).noquote() << tag << "Season" << seasonId << "has" << all.size() << "episodes in total";
        const ContentRecordList published = co_await BackendClient::instance()
                                                ->from(QStringLiteral("episodes"))
                                                .select(QStringLiteral("*"))
                                                .eq(QStringLiteral("season_id"), seasonId)
                                                .eq(QStringLiteral("published"), true)
                                                .order(QStringLiteral("episode_number"), QueryBuilder::Descending)
                                                .records();
        // Counted for the log alone; published episodes without a video stay in the returned list.
        int withVideo = 0;
        for (const ContentRecord &e : published) {
            const QVariant v = e.value(QStringLiteral("video_url"));
            if (!Records::isAbsent(v) && !v.toString().isEmpty())
                ++withVideo;
        }
        qCDebug(lcVideo).noquote() << tag << published.size() << "published episodes," << withVideo
                           << "with a video URL";
        co_return published;
    } catch (...) {
        qCWarning(lcVideo).noquote() << tag << "Error fetching episodes:" << errorText(std::current_exception());
        co_return ContentRecordList();
    }
}

// The content type picks the table and the depth of the record. Movies and series give their plain
// row, while an episode also carries its season under "seasons" and, inside that, its series under
// "series".
QCoro::Task<std::optional<ContentRecord>> VideoService::getVideoMetadata(QString id, QString contentType)
{
    QString table;
    QString select = QStringLiteral("*");
    if (contentType == QLatin1String("movie")) {
        table = QStringLiteral("movies");
    } else if (contentType == QLatin1String("series")) {
        table = QStringLiteral("series");
    } else if (contentType == QLatin1String("episode")) {
        table = QStringLiteral("episodes");
        select = QStringLiteral("*, seasons!inner(*, series!inner(*))");
    } else {
        // Leaves before the try, so an unknown type is not logged either.
        co_return std::nullopt;
    }
    try {
        const ContentRecord row = co_await BackendClient::instance()
                                      ->from(table)
                                      .select(select)
                                      .eq(QStringLiteral("id"), id)
                                      .single();
        co_return ContentRecord(row);
    } catch (...) {
        qCWarning(lcVideo).noquote() << tag << "Error fetching video metadata:" << errorText(std::current_exception());
        co_return std::nullopt;
    }
}

// Reads the same episode three times, each time with one more level embedded: alone, with its
// season, then with season and series. Each read is logged before the next starts, so when one
// throws, the lines already written show how far the chain holds.
QCoro::Task<> VideoService::debugEpisodeData(QString episodeId)
{
    try {
        auto *client = BackendClient::instance();
        const ContentRecord plain =
            co_await client->from(QStringLiteral("episodes")).select(QStringLiteral("*")).eq(QStringLiteral("id"), episodeId).single();
        // Logs only whether an address is set, not the address.
        qCDebug(lcVideo).noquote() << tag << "Episode" << episodeId << "published:" << plain.value(QStringLiteral("published"))
                           << "video_url set:" << !plain.value(QStringLiteral("video_url")).toString().isEmpty();
        const ContentRecord withSeason = co_await client->from(QStringLiteral("episodes"))
                                             .select(QStringLiteral("*, seasons(*)"))
                                             .eq(QStringLiteral("id"), episodeId)
                                             .single();
        qCDebug(lcVideo).noquote() << tag << "Season published:"
                           << withSeason.value(QStringLiteral("seasons")).toMap().value(QStringLiteral("published"));
        const ContentRecord withSeries = co_await client->from(QStringLiteral("episodes"))
                                             .select(QStringLiteral("*, seasons!inner(*, series(*))"))
                                             .eq(QStringLiteral("id"), episodeId)
                                             .single();
        qCDebug(lcVideo).noquote() << tag << "Series published:"
                           << withSeries.value(QStringLiteral("seasons"))
                                  .toMap()
                                  .value(QStringLiteral("series"))
                                  .toMap()
                                  .value(QStringLiteral("published"));
    } catch (...) {
        qCDebug(lcVideo).noquote() << tag << "Episode diagnostics failed:" << errorText(std::current_exception());
    }
}

// Lists the id, title and published flag of episodes that have an address, whether published or
// not. The addresses are not printed, and a missing flag shows as false.
QCoro::Task<> VideoService::listEpisodesWithVideoUrls()
{
    try {
        const ContentRecordList rows = co_await BackendClient::instance()
                                           ->from(QStringLiteral("episodes"))
                                           .select(QStringLiteral("id, title, video_url, published, season_id"))
                                           .notNull(QStringLiteral("video_url"))
                                           .neq(QStringLiteral("video_url"), QString())
                                           .records();
        qCDebug(lcVideo).noquote() << tag << rows.size() << "episodes have a video URL";
        for (const ContentRecord &r : rows)
            qCDebug(lcVideo).noquote() << tag << "  " << r.value(QStringLiteral("id")).toString()
                               << r.value(QStringLiteral("title")).toString()
                               << "published:" << r.value(QStringLiteral("published")).toBool();
    } catch (...) {
        qCDebug(lcVideo).noquote() << tag << "Episode listing failed:" << errorText(std::current_exception());
    }
}
