/*
 * Fills the data of a details page step by step. load picks loadMovie, loadSeries or loadEpisode
 * by media type; each starts its backend requests together and then collects them. The film and
 * series paths go on to TMDB's record, the reviews and similar titles before
 * DetailsRules::mergeDetails builds m_details. Exceptions from these steps end in load, which logs
 * them, so members set before a failure keep their values. The coroutines that write members hold
 * a QPointer and stop when the loader is gone.
 */
#include "DetailsLoader.h"

#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>
#include <random>

#include "core/AppException.h"
#include "core/services/catalogue/TMDBService.h"
#include "core/services/catalogue/VideoService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/services/watching/Episodes.h"
#include "core/utils/Literals.h"
#include "core/utils/Records.h"
#include "screens/details/DetailsRules.h"
#include "screens/LogCategories.h"

namespace {

const QString tag = QStringLiteral("UnifiedDetailsScreen -");

using Literals::s;

ContentRecord mapOrEmpty(const std::optional<ContentRecord> &value)
{
    return value ? *value : ContentRecord();
}

// The TMDB id of the title: the backend record's "tmdb_id", else the arguments' "tmdb_id" or "id".
std::optional<qint64> tmdbIdOf(const ContentRecord &backend, const QVariantMap &content)
{
    QVariant idValue = Records::firstPresent(backend, {s("tmdb_id")});
    if (Records::isAbsent(idValue))
        idValue = Records::firstPresent(content, {s("tmdb_id"), s("id")});
    // A backend "tmdb_id" that is present but unparsable gives none; the arguments are not tried
    // then. With "abc" in the backend and "id" 550 in the arguments, the result is empty.
    return DetailsRules::tmdbIdFrom(idValue);
}

QVariantList reviewsOf(const ContentRecord &tmdb)
{
    QVariantList out;
    // A level that is missing or is not a map or list converts to an empty one, so the result is
    // then an empty list.
    const QVariant results = tmdb.value(QStringLiteral("reviews")).toMap().value(QStringLiteral("results"));
    for (const QVariant &r : results.toList()) {
        if (r.metaType().id() == QMetaType::QVariantMap)
            out.append(r);
    }
    return out;
}

} // namespace

DetailsLoader::DetailsLoader(QObject *parent) : QObject(parent) {}

QStringList DetailsLoader::seasonLabels() const
{
    QStringList labels;
    for (int i = 0; i < m_seasons.size(); ++i) {
        const QVariant name = m_seasons.at(i).value(s("name"));
        labels.append(Records::isAbsent(name) ? QStringLiteral("Season  %1").arg(i + 1) : name.toString());
    }
    return labels;
}

// The parameters are copies kept in the coroutine frame, since the caller's own values may be gone
// after the first suspension. An unknown media type loads nothing but still ends the loading
// state.
QCoro::Task<> DetailsLoader::load(QVariantMap content, QString mediaType)
{
    QPointer<DetailsLoader> self(this);
    m_loading = true;
    emit changed();
    const QString id = content.value(s("id")).toString();
    try {
        if (mediaType == QLatin1String("movie"))
            co_await loadMovie(id, content);
        else if (mediaType == QLatin1String("series"))
            co_await loadSeries(id, content);
        else if (mediaType == QLatin1String("episode"))
            co_await loadEpisode(id);
    } catch (...) {
        qCWarning(lcDetails).noquote() << tag << "Error loading details:" << errorText(std::current_exception());
    }
    if (!self)
        co_return;
    m_loading = false;
    emit changed();
}

// Touches no member, so it needs no check that the loader still exists. A failure gives an empty
// list instead of an exception and so cannot end the load that awaits it.
QCoro::Task<ContentRecordList> DetailsLoader::moreLikeThisLookup(QString ownId)
{
    try {
        ContentRecordList all = co_await SupabaseService::getTranslatedMovies();
        all += co_await SupabaseService::getTranslatedSeries();
        all.removeIf([&](const ContentRecord &r) { return r.value(s("id")).toString() == ownId; });
        std::shuffle(all.begin(), all.end(), std::mt19937(QRandomGenerator::global()->generate()));
        // Cutting after the shuffle makes the choice random: of 14 remaining titles, a different
        // ten may stay each time.
        if (all.size() > 10)
            all.resize(10);
        co_return all;
    } catch (...) {
        qCWarning(lcDetails).noquote() << tag << "Error getting VJ more like this:" << errorText(std::current_exception());
        co_return ContentRecordList();
    }
}

QCoro::Task<> DetailsLoader::loadMovie(QString id, QVariantMap content)
{
    QPointer<DetailsLoader> self(this);
    ContentRecord backend;
    ContentRecord tmdb;
    bool vjContent = false;

    {
        // A QCoro task runs from its creation up to its first suspension, so the three requests
        // overlap and the awaits below only collect their results.
        auto metaTask = VideoService::getVideoMetadata(id, s("movie"));
        auto trailerTask = VideoService::getMovieVideoUrl(id, true);
        auto videoTask = VideoService::getMovieVideoUrl(id, false);
        const auto meta = co_await metaTask;
        const auto trailer = co_await trailerTask;
        const auto video = co_await videoTask;
        if (!self)
            co_return;
        backend = mapOrEmpty(meta);
        // Either source can mark the title with "vj_id". The flag decides between the two ways of
        // finding TMDB data below, and whether similar titles are looked up at all.
        vjContent = !Records::isAbsent(backend.value(s("vj_id"))) || !Records::isAbsent(content.value(s("vj_id")));
        m_trailerUrl = trailer;
        m_videoUrl = video;
    }

    if (vjContent) {
        // Trailer sources in falling priority: the trailer request, then these backend fields,
        // then TMDB's trailer further down, which is used only if m_trailerUrl still holds no
        // value.
        if (!m_trailerUrl) {
            const QVariant fallback =
                Records::firstPresent(backend, {s("trailer_url"), s("video_url"), s("videolink_url")});
            if (!Records::isAbsent(fallback))
                m_trailerUrl = fallback.toString();
        }
        // Unlike tmdbIdOf, this path does not take the arguments' "id" for a TMDB id; without a
        // "tmdb_id" it searches by title.
        QVariant idValue = backend.value(s("tmdb_id"));
        if (Records::isAbsent(idValue))
            idValue = content.value(s("tmdb_id"));
        std::optional<qint64> tmdbId = DetailsRules::tmdbIdFrom(idValue);
        if (!tmdbId) {
            QVariant titleValue = backend.value(s("title"));
            if (Records::isAbsent(titleValue))
                titleValue = content.value(s("title"));
            const QString title = Records::isAbsent(titleValue) ? QString() : titleValue.toString();
            if (!title.isEmpty()) {
                TMDBService tmdbService;
                const QVariantList found = co_await tmdbService.discover(title, s("movie"));
                if (!self)
                    co_return;
                // The first search result is taken without comparing its title. With no result,
                // tmdbId stays empty and both TMDB requests are skipped.
                if (!found.isEmpty() && !Records::isAbsent(found.first().toMap().value(s("id"))))
                    tmdbId = DetailsRules::tmdbIdFrom(found.first().toMap().value(s("id")));
            }
        }
        // Optional because these tasks exist only when an id was found; emplace starts them, so
        // they overlap with the similar-titles lookup.
        std::optional<QCoro::Task<std::optional<QString>>> tmdbTrailerTask;
        std::optional<QCoro::Task<std::optional<QVariantMap>>> detailsTask;
        TMDBService tmdbService;
        if (tmdbId) {
            tmdbTrailerTask.emplace(VideoService::getTMDBTrailer(QVariant(*tmdbId), s("movie")));
            detailsTask.emplace(tmdbService.fetchMovieDetails(*tmdbId));
        }
        auto moreTask = moreLikeThisLookup(id);
        // The first exception is held back until all three tasks have been awaited. That way the
        // similar titles are stored even when a TMDB request fails; the rethrow then leaves
        // m_details unset.
        std::exception_ptr failure;
        std::optional<QString> tmdbTrailer;
        std::optional<QVariantMap> fetched;
        try {
            if (tmdbTrailerTask)
                tmdbTrailer = co_await *tmdbTrailerTask;
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            if (detailsTask)
                fetched = co_await *detailsTask;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        const ContentRecordList more = co_await moreTask;
        if (!self)
            co_return;
        m_moreLikeThis = more;
        if (failure)
            std::rethrow_exception(failure);
        if (tmdbTrailer && !m_trailerUrl)
            m_trailerUrl = tmdbTrailer;
        tmdb = mapOrEmpty(fetched);
    } else {
        if (const auto tmdbId = tmdbIdOf(backend, content)) {
            TMDBService tmdbService;
            const auto fetched = co_await tmdbService.fetchMovieDetails(*tmdbId);
            if (!self)
                co_return;
            tmdb = mapOrEmpty(fetched);
        }
    }

    if (!tmdb.isEmpty())
        m_reviews = reviewsOf(tmdb);

    // Tries the lookup a second time when the first gave nothing, be it through a failure or
    // because there were no other titles.
    if (vjContent && m_moreLikeThis.isEmpty()) {
        const ContentRecordList more = co_await moreLikeThisLookup(id);
        if (!self)
            co_return;
        m_moreLikeThis = more;
    }
    m_details = DetailsRules::mergeDetails(backend, tmdb);
    emit changed();
}

QCoro::Task<> DetailsLoader::loadSeries(QString id, QVariantMap content)
{
    QPointer<DetailsLoader> self(this);
    ContentRecord backend;
    ContentRecord tmdb;
    {
        auto metaTask = VideoService::getVideoMetadata(id, s("series"));
        auto trailerTask = VideoService::getSeriesTrailerUrl(id);
        auto seasonsTask = VideoService::getSeriesSeasons(id);
        const auto meta = co_await metaTask;
        const auto trailer = co_await trailerTask;
        const auto seasons = co_await seasonsTask;
        if (!self)
            co_return;
        backend = mapOrEmpty(meta);
        m_trailerUrl = trailer;
        m_seasons = seasons;
        // Announces the seasons and trailer now, so the page can show them before the episodes and
        // TMDB's data arrive.
        emit changed();
    }
    if (!m_seasons.isEmpty()) {
        // The first season is selected by default. An exception here ends loadSeries too, before
        // m_details is set.
        co_await loadEpisodes(0);
        if (!self)
            co_return;
    }
    if (const auto tmdbId = tmdbIdOf(backend, content)) {
        TMDBService tmdbService;
        const auto fetched = co_await tmdbService.fetchMovieDetails(*tmdbId);
        if (!self)
            co_return;
        tmdb = mapOrEmpty(fetched);
        // An empty address counts as missing here, whereas loadMovie tests only whether a value is
        // set.
        if (!m_trailerUrl || m_trailerUrl->isEmpty()) {
            const auto trailer = co_await VideoService::getTMDBTrailer(QVariant(*tmdbId), s("tv"));
            if (!self)
                co_return;
            m_trailerUrl = trailer;
        }
    }
    if (!tmdb.isEmpty())
        m_reviews = reviewsOf(tmdb);
    const ContentRecordList more = co_await moreLikeThisLookup(id);
    if (!self)
        co_return;
    m_moreLikeThis = more;
    m_details = DetailsRules::mergeDetails(backend, tmdb);
    emit changed();
}

QCoro::Task<> DetailsLoader::loadEpisode(QString id)
{
    QPointer<DetailsLoader> self(this);
    auto metaTask = VideoService::getVideoMetadata(id, s("episode"));
    auto videoTask = VideoService::getEpisodeVideoUrl(id);
    const auto meta = co_await metaTask;
    const auto video = co_await videoTask;
    if (!self)
        co_return;
    m_videoUrl = video;
    m_details = mapOrEmpty(meta);
    emit changed();
}

QCoro::Task<> DetailsLoader::loadEpisodes(int seasonIndex)
{
    // Covers an empty season list too, where even index 0 is out of range. Returning early leaves
    // the current episodes and selection as they were.
    if (seasonIndex < 0 || seasonIndex >= m_seasons.size())
        co_return;
    const QVariant idValue = m_seasons.at(seasonIndex).value(s("id"));
    if (Records::isAbsent(idValue))
        co_return;
    QPointer<DetailsLoader> self(this);
    const ContentRecordList list = co_await VideoService::getEpisodesBySeasonId(idValue.toString());
    if (!self)
        co_return;
    // The episodes and the selected index change together, after the request has succeeded, so a
    // failed request leaves the previous season's pair intact.
    m_episodes = Episodes::sort(list);
    m_selectedSeason = seasonIndex;
    emit changed();
}
