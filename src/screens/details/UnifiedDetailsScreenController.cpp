#include "UnifiedDetailsScreenController.h"

#include <climits>
#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>
#include <random>

#include "core/utils/Literals.h"
#include "core/utils/Records.h"
#include "core/AppException.h"
#include "core/services/AuthService.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/services/ConnectivityService.h"
#include "core/services/DownloaderService.h"
#include "core/services/SupabaseService.h"
#include "core/services/TMDBService.h"
#include "core/services/TrailerService.h"
#include "core/services/VideoService.h"
#include "core/utils/Clock.h"
#include "core/utils/Coro.h"
#include "core/utils/ImageUtils.h"
#include "screens/LogCategories.h"
#include "screens/details/DirectoryResolver.h"
#include "screens/details/EpisodePlay.h"

namespace {

const QString tag = QStringLiteral("UnifiedDetailsScreen -");

using Literals::s;

// Snack bar colours of this page.
QColor darkRed() { return QColor(0xFFB71C1C); }
QColor darkGrey() { return QColor(0xFF323232); }
QColor darkGreen() { return QColor(0xFF1B5E20); }

// A snack bar with an icon before its text (iconColor: the text colour when not set).
void showWithIcon(const QString &text, const QColor &color, const QString &icon, const QColor &iconColor = {},
                  int durationMs = 4000, const QString &actionLabel = {}, std::function<void()> action = {},
                  const QColor &actionColor = {})
{
    Messenger::instance()->showSnackBar(Messenger::SnackBar{.text = text, .color = color, .durationMs = durationMs,
                                                            .actionLabel = actionLabel, .icon = icon,
                                                            .iconColor = iconColor, .actionColor = actionColor},
                                        std::move(action));
}

std::optional<QString> currentUserId()
{
    return AuthService::instance()->signedInUserId();
}

QVariantList toVariantList(const ContentRecordList &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const auto &r : list)
        out.append(r);
    return out;
}

ContentRecord mapOrEmpty(const std::optional<ContentRecord> &value)
{
    return value ? *value : ContentRecord();
}

} // namespace

UnifiedDetailsScreenController::UnifiedDetailsScreenController(QObject *parent)
    : QObject(parent), m_guard(this, [this] { emit changed(); })
{
}

// ---------------------------------------------------------------------------------------------
// Rules on plain values

QVariant UnifiedDetailsScreenController::firstPresent(const QVariantMap &map, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QVariant v = map.value(key);
        if (!Records::isAbsent(v))
            return v;
    }
    return QVariant();
}

std::optional<qint64> UnifiedDetailsScreenController::tmdbIdFrom(const QVariant &value)
{
    if (Records::isAbsent(value))
        return std::nullopt;
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
        return value.toLongLong();
    default:
        break;
    }
    bool ok = false;
    const qint64 id = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

bool UnifiedDetailsScreenController::isValidImagePath(const QVariant &value)
{
    if (Records::isAbsent(value))
        return false;
    const QString text = value.toString();
    return !text.isEmpty() && text != QLatin1String("null");
}

std::optional<QString> UnifiedDetailsScreenController::safeTmdbImageUrl(const QVariantMap &details,
                                                                        const QString &key, const QString &size)
{
    if (details.isEmpty() || !isValidImagePath(details.value(key)))
        return std::nullopt;
    return ImageUtils::completeUrl(details.value(key).toString(), size);
}

ContentRecordList UnifiedDetailsScreenController::sortEpisodes(ContentRecordList episodes)
{
    auto number = [](const QVariant &v) -> qint64 {
        const int type = v.metaType().id();
        if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
            || type == QMetaType::ULongLong)
            return v.toLongLong();
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    };
    std::stable_sort(episodes.begin(), episodes.end(), [&](const ContentRecord &a, const ContentRecord &b) {
        const QVariant na = a.value(QStringLiteral("episode_number"));
        const QVariant nb = b.value(QStringLiteral("episode_number"));
        const bool aNull = Records::isAbsent(na);
        const bool bNull = Records::isAbsent(nb);
        if (aNull || bNull)
            return !aNull && bNull;
        return number(na) < number(nb);
    });
    return episodes;
}

QString UnifiedDetailsScreenController::episodeTitle(const QVariantMap &episode)
{
    const QVariant numberValue = episode.value(QStringLiteral("episode_number"));
    const QString n = Records::isAbsent(numberValue) ? QStringLiteral("1") : numberValue.toString();
    const QVariant titleValue = episode.value(QStringLiteral("title"));
    const QString t = Records::isAbsent(titleValue) ? QString() : titleValue.toString();
    const QString plain = QStringLiteral("Episode %1").arg(n);
    if (t.isEmpty())
        return plain;
    const QString lower = t.toLower();
    const QString lowerPlain = plain.toLower();
    if (lower == lowerPlain || lower == QLatin1String("untitled"))
        return plain;
    if (lower.startsWith(lowerPlain))
        return t;
    return QStringLiteral("%1: %2").arg(plain, t);
}

ContentRecord UnifiedDetailsScreenController::mergeDetails(const ContentRecord &backend, const ContentRecord &tmdb)
{
    if (tmdb.isEmpty())
        return backend;
    ContentRecord merged = tmdb;
    for (auto it = backend.cbegin(); it != backend.cend(); ++it) {
        if (!Records::isAbsent(it.value()) || !tmdb.contains(it.key()))
            merged.insert(it.key(), it.value());
    }
    const QVariant backendGenres = backend.value(QStringLiteral("genres"));
    const QVariant tmdbGenres = tmdb.value(QStringLiteral("genres"));
    if (backendGenres.metaType().id() == QMetaType::QVariantList && backendGenres.toList().isEmpty()
        && !Records::isAbsent(tmdbGenres))
        merged.insert(QStringLiteral("genres"), tmdbGenres);
    const QVariant backendOverview = backend.value(QStringLiteral("overview"));
    const QVariant tmdbOverview = tmdb.value(QStringLiteral("overview"));
    if ((Records::isAbsent(backendOverview) || backendOverview.toString().isEmpty()) && !Records::isAbsent(tmdbOverview))
        merged.insert(QStringLiteral("overview"), tmdbOverview);
    return merged;
}

QString UnifiedDetailsScreenController::headerTitleOf(const QVariantMap &content, const QVariantMap &details)
{
    QVariant v = firstPresent(content, {s("title"), s("name")});
    if (Records::isAbsent(v))
        v = firstPresent(details, {s("title"), s("name")});
    return Records::isAbsent(v) ? QStringLiteral("Unknown") : v.toString();
}

QString UnifiedDetailsScreenController::backdropOf(const QVariantMap &content, const QVariantMap &details)
{
    QVariant v = firstPresent(content, {s("cover_image_url"), s("backdrop_path")});
    QString chosen;
    if (!Records::isAbsent(v))
        chosen = v.toString();
    else if (!details.isEmpty() && isValidImagePath(details.value(s("backdrop_path"))))
        chosen = details.value(s("backdrop_path")).toString();
    else
        return QString();
    // A TMDB path (anything not starting with "http") goes under the image base at w780.
    return ImageUtils::completeUrl(chosen, QStringLiteral("w780"));
}

QString UnifiedDetailsScreenController::overviewOf(const QVariantMap &content, const QVariantMap &details)
{
    QVariant v = firstPresent(content, {s("overview"), s("description")});
    if (Records::isAbsent(v))
        v = details.value(s("overview"));
    return Records::isAbsent(v) ? QString() : v.toString();
}

QString UnifiedDetailsScreenController::yearOf(const QVariantMap &content, const QVariantMap &details)
{
    QVariant v = firstPresent(content, {s("release_date"), s("first_air_date")});
    if (Records::isAbsent(v))
        v = firstPresent(details, {s("release_date"), s("first_air_date")});
    if (Records::isAbsent(v))
        return QString();
    const QString text = v.toString();
    return text.size() < 4 ? QString() : text.left(4);
}

QString UnifiedDetailsScreenController::ratingOf(const QVariantMap &content, const QVariantMap &details)
{
    QVariant v = content.value(s("rating"));
    if (Records::isAbsent(v))
        v = details.value(s("vote_average"));
    return Records::isAbsent(v) ? QString() : v.toString();
}

QString UnifiedDetailsScreenController::genresOf(const QVariantMap &content, const QVariantMap &details)
{
    const QVariant own = content.value(s("genres"));
    if (own.metaType().id() == QMetaType::QVariantList || own.metaType().id() == QMetaType::QStringList) {
        QStringList parts;
        for (const QVariant &g : own.toList())
            parts.append(g.toString());
        return parts.join(QStringLiteral(", "));
    }
    const QVariant merged = details.value(s("genres"));
    if (merged.metaType().id() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant &g : merged.toList()) {
            const QVariant name = g.toMap().value(s("name"));
            parts.append(Records::isAbsent(name) ? QString() : name.toString());
        }
        return parts.join(QStringLiteral(", "));
    }
    return QString();
}

QString UnifiedDetailsScreenController::shareTextOf(const QVariantMap &content, const QString &videoUrl,
                                                    const QString &trailerUrl)
{
    const QVariant t = firstPresent(content, {s("title"), s("name")});
    const QString title = Records::isAbsent(t) ? QStringLiteral("Movie/Series") : t.toString();
    const QString link = !videoUrl.isEmpty() ? videoUrl : trailerUrl;
    return QStringLiteral("Check this out: ") + title + QLatin1Char('\n') + link;
}

// ---------------------------------------------------------------------------------------------
// State

void UnifiedDetailsScreenController::setContent(const QVariantMap &c)
{
    if (m_started)
        return;
    m_content = c;
    emit argumentsChanged();
    emit changed();
}

void UnifiedDetailsScreenController::setMediaType(const QString &t)
{
    if (m_started)
        return;
    m_mediaType = t;
    emit argumentsChanged();
}

QVariantList UnifiedDetailsScreenController::moreLikeThisList() const
{
    return toVariantList(m_moreLikeThis);
}

QVariantList UnifiedDetailsScreenController::reviewsList() const
{
    return m_reviews;
}

QStringList UnifiedDetailsScreenController::seasonLabels() const
{
    QStringList labels;
    for (int i = 0; i < m_seasons.size(); ++i) {
        const QVariant name = m_seasons.at(i).value(s("name"));
        labels.append(Records::isAbsent(name) ? QStringLiteral("Season  %1").arg(i + 1) : name.toString());
    }
    return labels;
}

QVariantList UnifiedDetailsScreenController::episodesList() const
{
    return toVariantList(m_episodes);
}

void UnifiedDetailsScreenController::setOverviewExpanded(bool e)
{
    if (e == m_overviewExpanded)
        return;
    m_overviewExpanded = e;
    emit changed();
}

QString UnifiedDetailsScreenController::episodeTitleAt(int index) const
{
    if (index < 0 || index >= m_episodes.size())
        return QString();
    return episodeTitle(m_episodes.at(index));
}

// ---------------------------------------------------------------------------------------------
// Loading

void UnifiedDetailsScreenController::start()
{
    if (m_started)
        return;
    m_started = true;
    qCInfo(lcDetails).noquote() << tag << "type:" << m_mediaType << "id:" << m_content.value(s("id")).toString()
                      << "title:" << m_content.value(s("title")).toString()
                      << "keys:" << m_content.keys().join(QStringLiteral(", "));
    Coro::detach(load(), "details loading");
}

QCoro::Task<> UnifiedDetailsScreenController::load()
{
    QPointer<UnifiedDetailsScreenController> self(this);
    m_started = true;
    m_loading = true;
    emit changed();
    const QString id = m_content.value(s("id")).toString();
    try {
        if (m_mediaType == QLatin1String("movie"))
            co_await loadMovie(id);
        else if (m_mediaType == QLatin1String("series"))
            co_await loadSeries(id);
        else if (m_mediaType == QLatin1String("episode"))
            co_await loadEpisode(id);
    } catch (...) {
        qCWarning(lcDetails).noquote() << tag << "Error loading details:" << errorText(std::current_exception());
    }
    if (!self)
        co_return;
    m_loading = false;
    emit changed();
}

QCoro::Task<ContentRecordList> UnifiedDetailsScreenController::moreLikeThisLookup()
{
    const QString ownId = m_content.value(s("id")).toString();
    try {
        ContentRecordList all = co_await SupabaseService::getTranslatedMovies();
        all += co_await SupabaseService::getTranslatedSeries();
        all.removeIf([&](const ContentRecord &r) { return r.value(s("id")).toString() == ownId; });
        std::shuffle(all.begin(), all.end(), std::mt19937(QRandomGenerator::global()->generate()));
        if (all.size() > 10)
            all.resize(10);
        co_return all;
    } catch (...) {
        qCWarning(lcDetails).noquote() << tag << "Error getting VJ more like this:" << errorText(std::current_exception());
        co_return ContentRecordList();
    }
}

namespace {

QVariantList reviewsOf(const ContentRecord &tmdb)
{
    QVariantList out;
    const QVariant results = tmdb.value(QStringLiteral("reviews")).toMap().value(QStringLiteral("results"));
    for (const QVariant &r : results.toList()) {
        if (r.metaType().id() == QMetaType::QVariantMap)
            out.append(r);
    }
    return out;
}

} // namespace

QCoro::Task<> UnifiedDetailsScreenController::loadMovie(QString id)
{
    QPointer<UnifiedDetailsScreenController> self(this);
    ContentRecord backend;
    ContentRecord tmdb;
    bool vjContent = false;

    {
        auto metaTask = VideoService::getVideoMetadata(id, s("movie"));
        auto trailerTask = VideoService::getMovieVideoUrl(id, true);
        auto videoTask = VideoService::getMovieVideoUrl(id, false);
        const auto meta = co_await metaTask;
        const auto trailer = co_await trailerTask;
        const auto video = co_await videoTask;
        if (!self)
            co_return;
        backend = mapOrEmpty(meta);
        vjContent = !Records::isAbsent(backend.value(s("vj_id"))) || !Records::isAbsent(m_content.value(s("vj_id")));
        m_trailerUrl = trailer;
        m_videoUrl = video;
    }

    if (vjContent) {
        if (!m_trailerUrl) {
            const QVariant fallback = firstPresent(backend, {s("trailer_url"), s("video_url"), s("videolink_url")});
            if (!Records::isAbsent(fallback))
                m_trailerUrl = fallback.toString();
        }
        QVariant idValue = backend.value(s("tmdb_id"));
        if (Records::isAbsent(idValue))
            idValue = m_content.value(s("tmdb_id"));
        std::optional<qint64> tmdbId = tmdbIdFrom(idValue);
        if (!tmdbId) {
            QVariant titleValue = backend.value(s("title"));
            if (Records::isAbsent(titleValue))
                titleValue = m_content.value(s("title"));
            const QString title = Records::isAbsent(titleValue) ? QString() : titleValue.toString();
            if (!title.isEmpty()) {
                TMDBService tmdbService;
                const QVariantList found = co_await tmdbService.discover(title, s("movie"));
                if (!self)
                    co_return;
                if (!found.isEmpty() && !Records::isAbsent(found.first().toMap().value(s("id"))))
                    tmdbId = tmdbIdFrom(found.first().toMap().value(s("id")));
            }
        }
        std::optional<QCoro::Task<std::optional<QString>>> tmdbTrailerTask;
        std::optional<QCoro::Task<std::optional<QVariantMap>>> detailsTask;
        TMDBService tmdbService;
        if (tmdbId) {
            tmdbTrailerTask.emplace(VideoService::getTMDBTrailer(QVariant(*tmdbId), s("movie")));
            detailsTask.emplace(tmdbService.fetchMovieDetails(*tmdbId));
        }
        auto moreTask = moreLikeThisLookup();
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
        if (const auto tmdbId = tmdbIdOf(backend)) {
            TMDBService tmdbService;
            const auto fetched = co_await tmdbService.fetchMovieDetails(*tmdbId);
            if (!self)
                co_return;
            tmdb = mapOrEmpty(fetched);
        }
    }

    if (!tmdb.isEmpty())
        m_reviews = reviewsOf(tmdb);

    if (vjContent && m_moreLikeThis.isEmpty()) {
        const ContentRecordList more = co_await moreLikeThisLookup();
        if (!self)
            co_return;
        m_moreLikeThis = more;
    }
    m_details = mergeDetails(backend, tmdb);
    emit changed();
}

std::optional<qint64> UnifiedDetailsScreenController::tmdbIdOf(const ContentRecord &backend) const
{
    QVariant idValue = firstPresent(backend, {s("tmdb_id")});
    if (Records::isAbsent(idValue))
        idValue = firstPresent(m_content, {s("tmdb_id"), s("id")});
    return tmdbIdFrom(idValue);
}

QCoro::Task<> UnifiedDetailsScreenController::loadSeries(QString id)
{
    QPointer<UnifiedDetailsScreenController> self(this);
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
        emit changed();
    }
    if (!m_seasons.isEmpty()) {
        co_await loadEpisodes(0);
        if (!self)
            co_return;
    }
    if (const auto tmdbId = tmdbIdOf(backend)) {
        TMDBService tmdbService;
        const auto fetched = co_await tmdbService.fetchMovieDetails(*tmdbId);
        if (!self)
            co_return;
        tmdb = mapOrEmpty(fetched);
        if (!m_trailerUrl || m_trailerUrl->isEmpty()) {
            const auto trailer = co_await VideoService::getTMDBTrailer(QVariant(*tmdbId), s("tv"));
            if (!self)
                co_return;
            m_trailerUrl = trailer;
        }
    }
    if (!tmdb.isEmpty())
        m_reviews = reviewsOf(tmdb);
    const ContentRecordList more = co_await moreLikeThisLookup();
    if (!self)
        co_return;
    m_moreLikeThis = more;
    m_details = mergeDetails(backend, tmdb);
    emit changed();
}

QCoro::Task<> UnifiedDetailsScreenController::loadEpisode(QString id)
{
    QPointer<UnifiedDetailsScreenController> self(this);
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

QCoro::Task<> UnifiedDetailsScreenController::loadEpisodes(int seasonIndex)
{
    if (seasonIndex < 0 || seasonIndex >= m_seasons.size())
        co_return;
    const QVariant idValue = m_seasons.at(seasonIndex).value(s("id"));
    if (Records::isAbsent(idValue))
        co_return;
    QPointer<UnifiedDetailsScreenController> self(this);
    const ContentRecordList list = co_await VideoService::getEpisodesBySeasonId(idValue.toString());
    if (!self)
        co_return;
    m_episodes = sortEpisodes(list);
    m_selectedSeason = seasonIndex;
    emit changed();
}

void UnifiedDetailsScreenController::selectSeason(int index)
{
    if (index == m_selectedSeason && !m_episodes.isEmpty())
        return;
    Coro::detach(loadEpisodes(index), "season episodes");
}

void UnifiedDetailsScreenController::openTitle(const QVariant &record)
{
    const QVariantMap map = record.toMap();
    const QVariant type = map.value(s("media_type"));
    Navigator::instance()->push(QStringLiteral("UnifiedDetailsScreen"),
                                {{s("content"), map},
                                 {s("mediaType"), Records::isAbsent(type) ? s("movie") : type.toString()}});
}

void UnifiedDetailsScreenController::close()
{
    Navigator::instance()->pop();
}

// ---------------------------------------------------------------------------------------------
// Play actions

EpisodePlay::Series UnifiedDetailsScreenController::series() const
{
    return {m_content, m_details};
}

ContentRecord UnifiedDetailsScreenController::historyRecord(const std::optional<ContentRecord> &episode,
                                                            const std::optional<ContentRecord> &season) const
{
    ContentRecord record = EpisodePlay::contentWithDetails(series());
    if (!episode) {
        record.insert(s("content_type"), s("movie"));
    } else {
        record.insert(s("content_type"), s("episode"));
        EpisodePlay::insertEpisodeFields(record, *episode, season);
    }
    record.insert(s("last_watched"), Clock::nowIsoLocal());
    return record;
}

QVariantMap UnifiedDetailsScreenController::playerContentData(const std::optional<ContentRecord> &episode,
                                                              const std::optional<ContentRecord> &season) const
{
    return EpisodePlay::playerContentData(series(), episode, season);
}

void UnifiedDetailsScreenController::play()
{
    Coro::detach(playTitle(), "title play");
}

void UnifiedDetailsScreenController::playEpisode(int index)
{
    Coro::detach(playEpisodeAt(index), "episode play");
}

QCoro::Task<> UnifiedDetailsScreenController::playTitle()
{
    const QString id = m_content.value(s("id")).toString();
    if (m_mediaType == QLatin1String("series")) {
        co_await m_guard.playWithLoading([this] { return playFirstEpisode(); }, id);
    } else {
        const QVariant title = m_content.value(s("title"));
        const QString titleText = Records::isAbsent(title) ? QString() : title.toString();
        co_await m_guard.playWithLoading([this, id, titleText] { return playMovie(id, titleText); }, id);
    }
}

QCoro::Task<> UnifiedDetailsScreenController::playEpisodeAt(int index)
{
    if (index < 0 || index >= m_episodes.size())
        co_return;
    const ContentRecord episode = m_episodes.at(index);
    const QString id = episode.value(s("id")).toString();
    co_await m_guard.playWithLoading([this, episode] { return playEpisodeRecord(episode); }, id);
}

QCoro::Task<> UnifiedDetailsScreenController::playMovie(QString id, QString title)
{
    QPointer<UnifiedDetailsScreenController> self(this);
    const auto url = co_await SupabaseService::getMovieVideoUrlById(id);
    if (!self)
        co_return;
    if (!url || url->isEmpty()) {
        Messenger::instance()->showSnackBar(s("No video URL found for this movie."), Messenger::failure());
        co_return;
    }
    if (const auto userId = currentUserId()) {
        co_await SupabaseService::addToHistory(*userId, historyRecord(std::nullopt, std::nullopt));
        if (!self)
            co_return;
    }
    EpisodePlay::openPlayer(*url, title, id, s("movie"), playerContentData(std::nullopt, std::nullopt));
}

QCoro::Task<> UnifiedDetailsScreenController::playFirstEpisode()
{
    QPointer<UnifiedDetailsScreenController> self(this);
    if (m_seasons.isEmpty()) {
        Messenger::instance()->showSnackBar(s("No seasons available for this series."), Messenger::hint());
        co_return;
    }
    if (m_episodes.isEmpty()) {
        co_await loadEpisodes(0);
        if (!self)
            co_return;
        if (m_episodes.isEmpty()) {
            Messenger::instance()->showSnackBar(s("No episodes available for this series."), Messenger::hint());
            co_return;
        }
    }
    const ContentRecord episode = m_episodes.first();
    const ContentRecord firstSeason = m_seasons.first();
    const QString episodeId = episode.value(s("id")).toString();
    co_await VideoService::debugEpisodeData(episodeId);
    co_await VideoService::listEpisodesWithVideoUrls();
    if (!self)
        co_return;
    auto url = co_await VideoService::getEpisodeVideoUrl(episodeId);
    if (!self)
        co_return;
    if (!url || url->isEmpty()) {
        Messenger::instance()->showSnackBar(
            s("No video URL available for the first episode. Episode ID: %1").arg(episodeId), Messenger::failure(),
            5000);
        co_return;
    }
    url = co_await EpisodePlay::playableUrl(*url, s("No video file found for the first episode!"), {}, this);
    if (!self || !url)
        co_return;
    if (const auto userId = currentUserId()) {
        co_await SupabaseService::addToHistory(*userId, historyRecord(episode, firstSeason));
        if (!self)
            co_return;
    }
    EpisodePlay::openPlayer(*url, EpisodePlay::playerTitle(series(), episode, s("Episode 1")), episodeId, s("episode"),
                            playerContentData(episode, firstSeason), series());
}

QCoro::Task<> UnifiedDetailsScreenController::playEpisodeRecord(ContentRecord episode)
{
    std::optional<ContentRecord> season;
    if (m_selectedSeason >= 0 && m_selectedSeason < m_seasons.size())
        season = m_seasons.at(m_selectedSeason);
    co_await EpisodePlay::playEpisode(series(), episode, season, this);
}

// ---------------------------------------------------------------------------------------------
// My List, likes, share, trailer

void UnifiedDetailsScreenController::myList()
{
    Coro::detach(toggleMyList(), "My List");
}

void UnifiedDetailsScreenController::showToggleFailure()
{
    QPointer<UnifiedDetailsScreenController> self(this);
    showWithIcon(s("Failed to update watchlist. Please try again."), darkRed(), s("error"), Messenger::failure(), 4000,
                 s("RETRY"), [self] {
                     if (self)
                         Coro::detach(self->toggleMyList(), "My List retry");
                 });
}

QCoro::Task<> UnifiedDetailsScreenController::toggleMyList()
{
    const auto userId = currentUserId();
    if (!userId) {
        showWithIcon(s("Please log in to manage your watchlist"), darkRed(), s("error"), Messenger::failure());
        co_return;
    }
    QPointer<UnifiedDetailsScreenController> self(this);
    const ContentRecord record = m_content;
    const QString id = m_content.value(s("id")).toString();
    bool failed = false;
    try {
        if (m_inMyList) {
            co_await SupabaseService::removeFromWatchlist(*userId, id);
            if (!self)
                co_return;
            m_inMyList = false;
            emit changed();
            showWithIcon(s("Removed from My List"), darkGrey(), s("bookmark_remove"), Messenger::accent(), 4000,
                         s("UNDO"), [self] {
                             if (self)
                                 Coro::detach(self->undoMyList(true), "My List undo");
                         }, Messenger::accent());
        } else {
            co_await SupabaseService::addToWatchlist(*userId, record);
            if (!self)
                co_return;
            m_inMyList = true;
            emit changed();
            showWithIcon(s("Added to My List"), darkGrey(), s("bookmark_add"), Messenger::accent(), 4000, s("UNDO"),
                         [self] {
                             if (self)
                                 Coro::detach(self->undoMyList(false), "My List undo");
                         });
        }
    } catch (...) {
        qCWarning(lcDetails).noquote() << tag << "Watchlist update failed:" << errorText(std::current_exception());
        failed = true;
    }
    if (failed && self)
        showToggleFailure();
}

QCoro::Task<> UnifiedDetailsScreenController::undoMyList(bool restore)
{
    const auto userId = currentUserId();
    if (!userId)
        co_return;
    QPointer<UnifiedDetailsScreenController> self(this);
    const ContentRecord record = m_content;
    const QString id = m_content.value(s("id")).toString();
    try {
        if (restore) {
            co_await SupabaseService::addToWatchlist(*userId, record);
            if (!self)
                co_return;
            m_inMyList = true;
            emit changed();
            showWithIcon(s("Restored to My List"), darkGreen(), s("undo"), Messenger::success());
        } else {
            co_await SupabaseService::removeFromWatchlist(*userId, id);
            if (!self)
                co_return;
            m_inMyList = false;
            emit changed();
            showWithIcon(s("Removed from My List"), darkGreen(), s("undo"), Messenger::success());
        }
    } catch (...) {
        qCWarning(lcDetails).noquote() << tag << "Watchlist undo failed:" << errorText(std::current_exception());
        showWithIcon(s("Failed to undo action."), darkRed(), s("error"), Messenger::failure());
    }
}

void UnifiedDetailsScreenController::like()
{
    m_liked = !m_liked;
    if (m_liked)
        m_disliked = false;
    emit changed();
    Messenger::instance()->showSnackBar(m_liked ? s("Liked!") : s("Like removed"), darkGrey(), 2000);
}

void UnifiedDetailsScreenController::dislike()
{
    m_disliked = !m_disliked;
    if (m_disliked)
        m_liked = false;
    emit changed();
    Messenger::instance()->showSnackBar(m_disliked ? s("Disliked!") : s("Dislike removed"), darkGrey(), 2000);
}

void UnifiedDetailsScreenController::share()
{
    // The desktop share sheet: the text goes to the clipboard.
    const QString text = shareTextOf(m_content, videoUrl(), trailerUrl());
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    Messenger::instance()->showSnackBar(s("Copied to clipboard"), darkGrey(), 2000);
}

void UnifiedDetailsScreenController::openTrailer()
{
    Coro::detach(TrailerService::playTrailer(m_content), "trailer");
}

// --- Downloads ---

namespace {

// The text of `key`, or `fallback` when it is missing, null or empty.
QString textOr(const QVariantMap &map, const QString &key, const QString &fallback)
{
    return Records::nonEmptyText(map, key, fallback);
}

// An integer value (or its integral text) as is; none otherwise.
std::optional<int> intOf(const QVariant &value)
{
    const auto n = Records::integer(value);
    return n && *n >= INT_MIN && *n <= INT_MAX ? std::optional<int>(int(*n)) : std::nullopt;
}

// Offline, a download is not started: the user is told so.
bool refusedOffline()
{
    if (ConnectivityService::instance()->currentStatus() == ConnectivityStatus::connected)
        return false;
    showWithIcon(s("No internet connection. Please check your network and try again."), Messenger::failure(),
                 s("wifi_off"), {}, 4000);
    return true;
}

// The download service's report of one download: `clearFlag` ends the download's flag and answers
// false once the page is gone (then nothing is shown); the messages name the outcome.
DownloaderService::Callbacks downloadCallbacks(std::function<bool()> clearFlag, QString completeText,
                                               QString failedPrefix)
{
    DownloaderService::Callbacks callbacks;
    callbacks.onProgress = [](double) {};
    callbacks.onComplete = [clearFlag, completeText] {
        if (clearFlag())
            Messenger::instance()->showSnackBar(completeText, Messenger::success());
    };
    callbacks.onError = [clearFlag, failedPrefix](QString message) {
        if (clearFlag())
            Messenger::instance()->showSnackBar(failedPrefix + message, Messenger::failure());
    };
    // Cancelled from the panel or the tab: the button is free again; the user knows why.
    callbacks.onCancel = [clearFlag] { clearFlag(); };
    return callbacks;
}

} // namespace

UnifiedDetailsScreenController::DownloadRequest
UnifiedDetailsScreenController::titleDownloadRequest(const QVariantMap &content, const QString &mediaType)
{
    return DownloadRequest{.title = textOr(content, s("title"), s("Movie")),
                           .type = mediaType,
                           .thumbnail = textOr(content, s("thumbnail_url"), QString())};
}

UnifiedDetailsScreenController::DownloadRequest
UnifiedDetailsScreenController::episodeDownloadRequest(const QVariantMap &content, const QVariantMap &episode)
{
    const QString series = textOr(content, s("title"), textOr(content, s("name"), QString()));
    return DownloadRequest{.title = textOr(episode, s("title"), s("Episode")),
                           .type = s("episode"),
                           .thumbnail = textOr(episode, s("thumbnail_url"), textOr(content, s("thumbnail_url"), QString())),
                           .seriesTitle = series.isEmpty() ? std::nullopt : std::optional<QString>(series),
                           .seasonNumber = intOf(episode.value(s("season_number"))),
                           .episodeNumber = intOf(episode.value(s("episode_number")))};
}

bool UnifiedDetailsScreenController::canDownload() const
{
    return m_mediaType == QLatin1String("movie") || m_mediaType == QLatin1String("episode");
}

void UnifiedDetailsScreenController::setDownloading(bool on)
{
    if (m_downloading == on)
        return;
    m_downloading = on;
    emit downloadsChanged();
}

void UnifiedDetailsScreenController::setEpisodeDownloading(const QString &id, bool on)
{
    if (isEpisodeDownloading(id) == on)
        return;
    if (on)
        m_episodeDownloading.insert(id, true);
    else
        m_episodeDownloading.remove(id);
    emit downloadsChanged();
}

void UnifiedDetailsScreenController::download()
{
    Coro::detach(downloadTitle(), "title download");
}

void UnifiedDetailsScreenController::downloadEpisode(int index)
{
    Coro::detach(downloadEpisodeAt(index), "episode download");
}

QCoro::Task<std::optional<QString>> UnifiedDetailsScreenController::downloadableUrl(QString url)
{
    if (DirectoryResolver::hasVideoFileEnding(url))
        co_return url;
    QPointer<UnifiedDetailsScreenController> self(this);
    std::optional<QString> resolved = co_await DirectoryResolver::resolveVideoFromDirectory(url);
    if (self && !resolved)
        Messenger::instance()->showSnackBar(s("No video file found in directory!"), Messenger::failure());
    co_return resolved;
}

QCoro::Task<> UnifiedDetailsScreenController::downloadTitle()
{
    if (!canDownload() || m_downloading)
        co_return;
    if (refusedOffline())
        co_return;
    QPointer<UnifiedDetailsScreenController> self(this);
    const DownloadRequest request = titleDownloadRequest(m_content, m_mediaType);
    const QString id = m_content.value(s("id")).toString();
    setDownloading(true);
    showWithIcon(s("Starting download: %1").arg(request.title), Messenger::success(), s("download"));
    try {
        std::optional<QString> url;
        if (m_mediaType == QLatin1String("movie")) {
            url = co_await SupabaseService::getMovieVideoUrlById(id);
        } else {
            co_await VideoService::debugEpisodeData(id);
            co_await VideoService::listEpisodesWithVideoUrls();
            if (!self)
                co_return;
            url = co_await VideoService::getEpisodeVideoUrl(id);
            if (!self)
                co_return;
            if (!url || url->isEmpty()) {
                setDownloading(false);
                Messenger::instance()->showSnackBar(
                    s("No video URL found for this episode. Episode ID: %1").arg(id), Messenger::failure(), 5000);
                co_return;
            }
        }
        if (!self)
            co_return;
        if (!url || url->isEmpty()) {
            setDownloading(false);
            Messenger::instance()->showSnackBar(s("No video URL available for download"), Messenger::failure());
            co_return;
        }
        url = co_await downloadableUrl(*url);
        if (!self)
            co_return;
        if (!url) {
            setDownloading(false);
            co_return;
        }
        auto callbacks = downloadCallbacks(
            [self] {
                if (self)
                    self->setDownloading(false);
                return !self.isNull();
            },
            s("Download complete: %1").arg(request.title), s("Download failed: "));
        co_await DownloaderService::downloadFile(*url, request.title, request.type, request.thumbnail, std::nullopt,
                                                 std::nullopt, std::nullopt, std::move(callbacks), id);
    } catch (...) {
        const QString error = errorText(std::current_exception());
        qCWarning(lcDetails).noquote() << tag << "Download error:" << error;
        if (self) {
            self->setDownloading(false);
            Messenger::instance()->showSnackBar(s("Download error: %1").arg(error), Messenger::failure());
        }
    }
}

QCoro::Task<> UnifiedDetailsScreenController::downloadEpisodeAt(int index)
{
    if (index < 0 || index >= m_episodes.size())
        co_return;
    const ContentRecord episode = m_episodes.at(index);
    const QString id = episode.value(s("id")).toString();
    if (isEpisodeDownloading(id))
        co_return;
    if (refusedOffline())
        co_return;
    QPointer<UnifiedDetailsScreenController> self(this);
    const DownloadRequest request = episodeDownloadRequest(m_content, episode);
    setEpisodeDownloading(id, true);
    showWithIcon(s("Starting download: %1").arg(request.title), Messenger::success(), s("download"));
    try {
        std::optional<QString> url = co_await VideoService::getEpisodeVideoUrl(id);
        if (!self)
            co_return;
        if (!url || url->isEmpty()) {
            setEpisodeDownloading(id, false);
            Messenger::instance()->showSnackBar(s("No video URL available for download"), Messenger::failure());
            co_return;
        }
        url = co_await downloadableUrl(*url);
        if (!self)
            co_return;
        if (!url) {
            setEpisodeDownloading(id, false);
            co_return;
        }
        auto callbacks = downloadCallbacks(
            [self, id] {
                if (self)
                    self->setEpisodeDownloading(id, false);
                return !self.isNull();
            },
            s("Episode download complete: %1").arg(request.title), s("Episode download failed: "));
        co_await DownloaderService::downloadFile(*url, request.title, request.type, request.thumbnail,
                                                 request.seriesTitle, request.seasonNumber, request.episodeNumber,
                                                 std::move(callbacks), id);
    } catch (...) {
        const QString error = errorText(std::current_exception());
        qCWarning(lcDetails).noquote() << tag << "Episode download error:" << error;
        if (self) {
            self->setEpisodeDownloading(id, false);
            Messenger::instance()->showSnackBar(s("Episode download error: %1").arg(error), Messenger::failure());
        }
    }
}
