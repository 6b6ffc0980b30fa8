/*
 * Joins the parts of the details page into one object for QML: reads go straight to the loader,
 * list toggle and download action, and their change signals are passed on as the page's own.
 * Arguments are set first, then start() or load() freezes them and begins loading. A play goes
 * through the loading guard, finds an address, writes the watch history for a signed-in user and
 * opens the player. Invokable methods return at once and leave the work to detached coroutines,
 * which test a QPointer after waiting before they touch the page again.
 */
#include "UnifiedDetailsScreenController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/services/account/AuthService.h"
#include "core/services/catalogue/TrailerService.h"
#include "core/services/catalogue/VideoService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/Clock.h"
#include "core/utils/Coro.h"
#include "core/utils/Literals.h"
#include "core/utils/Records.h"
#include "screens/LogCategories.h"
#include "screens/details/DetailsSnackBars.h"

namespace {

const QString tag = QStringLiteral("UnifiedDetailsScreen -");

using Literals::s;
using DetailsSnackBars::darkGrey;

// QML list properties need QVariant elements, so each record is wrapped; the result is a fresh
// copy that does not follow later changes of the loader.
QVariantList toVariantList(const ContentRecordList &list)
{
    QVariantList out;
    out.reserve(list.size());
    for (const auto &r : list)
        out.append(r);
    return out;
}

} // namespace

// The parts are members that also take this object as QObject parent. Members are destroyed before
// the QObject base, so each leaves the child list before the base deletes its remaining children.
UnifiedDetailsScreenController::UnifiedDetailsScreenController(QObject *parent)
    : QObject(parent), m_guard(this, [this] { emit changed(); }), m_loader(this), m_myList(this), m_downloads(this)
{
    connect(&m_loader, &DetailsLoader::changed, this, &UnifiedDetailsScreenController::changed);
    connect(&m_myList, &MyListToggle::changed, this, &UnifiedDetailsScreenController::changed);
    // Downloads have a signal of their own, so a flag change there does not make QML read all the
    // header and list properties again.
    connect(&m_downloads, &DownloadAction::changed, this, &UnifiedDetailsScreenController::downloadsChanged);
}

// ---------------------------------------------------------------------------------------------
// Arguments and state

void UnifiedDetailsScreenController::setContent(const QVariantMap &c)
{
    // A late assignment is ignored without a signal, so the parts keep working on the title that
    // is being loaded.
    if (m_started)
        return;
    m_content = c;
    m_myList.setTitle(c);
    // Content and type go to the download action together from both setters, so it ends up with
    // the full pair whichever is set first.
    m_downloads.setTitle(c, m_mediaType);
    emit argumentsChanged();
    // Two signals are needed: content itself notifies through argumentsChanged, while the title,
    // year, genres and other values derived from it notify through changed.
    emit changed();
}

void UnifiedDetailsScreenController::setMediaType(const QString &t)
{
    if (m_started)
        return;
    m_mediaType = t;
    m_downloads.setTitle(m_content, t);
    // canDownload depends on the type and listens to this signal, so it is read again as well.
    emit argumentsChanged();
}

QVariantList UnifiedDetailsScreenController::moreLikeThisList() const
{
    return toVariantList(m_loader.moreLikeThis());
}

QVariantList UnifiedDetailsScreenController::episodesList() const
{
    return toVariantList(m_loader.episodes());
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
    // A view may ask with an index from before the list was replaced. With three episodes, 0 to 2
    // are valid, and 3 or -1 give an empty string.
    if (index < 0 || index >= m_loader.episodes().size())
        return QString();
    return episodeTitle(m_loader.episodes().at(index));
}

// ---------------------------------------------------------------------------------------------
// Loading

void UnifiedDetailsScreenController::start()
{
    // A second call is ignored, so the page is not loaded twice from QML.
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
    // Set here too, because load() can be awaited without start(); the arguments are then frozen
    // just the same. This is a plain function that returns the loader's task, so the flag is set
    // as soon as it is called.
    m_started = true;
    return m_loader.load(m_content, m_mediaType);
}

QCoro::Task<ContentRecordList> UnifiedDetailsScreenController::moreLikeThisLookup()
{
    return m_loader.moreLikeThisLookup(m_content.value(s("id")).toString());
}

void UnifiedDetailsScreenController::selectSeason(int index)
{
    // Choosing the current season again does nothing while its episodes are there. If the list is
    // empty, for instance after a load that brought none, the same choice loads it again.
    if (index == m_loader.selectedSeason() && !m_loader.episodes().isEmpty())
        return;
    Coro::detach(m_loader.loadEpisodes(index), "season episodes");
}

void UnifiedDetailsScreenController::openTitle(const QVariant &record)
{
    const QVariantMap map = record.toMap();
    const QVariant type = map.value(s("media_type"));
    // A new page is pushed instead of changing this one, whose arguments are fixed; close() then
    // leads back here. A record without a media type opens as a movie.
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
    // Built anew on each call, so a play started after the details have arrived takes them along.
    return {m_content, m_loader.details()};
}

ContentRecord UnifiedDetailsScreenController::historyRecord(const std::optional<ContentRecord> &episode,
                                                            const std::optional<ContentRecord> &season) const
{
    // The title with its details is the base, and the later inserts replace equal keys:
    // content_type and last_watched come from this play even if the base already has them.
    ContentRecord record = EpisodePlay::contentWithDetails(series());
    // No episode means a film, so the series paths must pass one to get a record of type
    // "episode".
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
        // The guard gets a function that creates the task, not a running task, so it decides
        // whether the play begins. The id is the title's, which makes the main button show as
        // loading, not an episode row.
        co_await m_guard.playWithLoading([this] { return playFirstEpisode(); }, id);
    } else {
        const QVariant title = m_content.value(s("title"));
        // An absent title becomes an empty string here, before it is passed on to the player.
        const QString titleText = Records::isAbsent(title) ? QString() : title.toString();
        co_await m_guard.playWithLoading([this, id, titleText] { return playMovie(id, titleText); }, id);
    }
}

QCoro::Task<> UnifiedDetailsScreenController::playEpisodeAt(int index)
{
    if (index < 0 || index >= m_loader.episodes().size())
        co_return;
    // The record is copied because the list may be replaced by another season while the play is
    // waiting.
    const ContentRecord episode = m_loader.episodes().at(index);
    const QString id = episode.value(s("id")).toString();
    // Here the loading id is the episode's, so isVideoLoading() answers true for that row.
    co_await m_guard.playWithLoading([this, episode] { return playEpisodeRecord(episode); }, id);
}

QCoro::Task<> UnifiedDetailsScreenController::playMovie(QString id, QString title)
{
    QPointer<UnifiedDetailsScreenController> self(this);
    const auto url = co_await SupabaseService::getMovieVideoUrlById(id);
    if (!self)
        co_return;
    // A missing address and an empty one are treated alike: the user is told and nothing is
    // written to the history.
    if (!url || url->isEmpty()) {
        Messenger::instance()->showSnackBar(s("No video URL found for this movie."), Messenger::failure());
        co_return;
    }
    // Signed out, the history step is skipped and the film still plays.
    if (const auto userId = AuthService::instance()->signedInUserId()) {
        co_await SupabaseService::addToHistory(*userId, historyRecord(std::nullopt, std::nullopt));
        // The next line reads the content and details again through members, so the page has to be
        // tested after this wait as well.
        if (!self)
            co_return;
    }
    EpisodePlay::openPlayer(*url, title, id, s("movie"), playerContentData(std::nullopt, std::nullopt));
}

QCoro::Task<> UnifiedDetailsScreenController::playFirstEpisode()
{
    QPointer<UnifiedDetailsScreenController> self(this);
    // Without seasons there is nothing to load episodes from, so this is tested before the episode
    // list.
    if (m_loader.seasons().isEmpty()) {
        Messenger::instance()->showSnackBar(s("No seasons available for this series."), Messenger::hint());
        co_return;
    }
    // Episodes already on the page are used as they are; only an empty list costs a request, for
    // season index 0. The list is tested again afterwards, since a load may finish without
    // bringing any.
    if (m_loader.episodes().isEmpty()) {
        co_await m_loader.loadEpisodes(0);
        if (!self)
            co_return;
        if (m_loader.episodes().isEmpty()) {
            Messenger::instance()->showSnackBar(s("No episodes available for this series."), Messenger::hint());
            co_return;
        }
    }
    const ContentRecord episode = m_loader.episodes().first();
    const ContentRecord firstSeason = m_loader.seasons().first();
    const QString episodeId = episode.value(s("id")).toString();
    co_await VideoService::debugEpisodeData(episodeId);
    co_await VideoService::listEpisodesWithVideoUrls();
    // Both calls above take no page data beyond the copied id, so one test covers them.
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
    // The stored address may not be directly playable; an empty result ends the play before any
    // history is written.
    url = co_await EpisodePlay::playableUrl(*url, s("No video file found for the first episode!"), {}, this);
    if (!self || !url)
        co_return;
    if (const auto userId = AuthService::instance()->signedInUserId()) {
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
    const ContentRecordList &seasons = m_loader.seasons();
    const int selected = m_loader.selectedSeason();
    // The season is optional: a selection outside the list leaves it unset and the episode still
    // plays. With two seasons, index 1 gives the second, and index 2 or -1 gives none.
    if (selected >= 0 && selected < seasons.size())
        season = seasons.at(selected);
    co_await EpisodePlay::playEpisode(series(), episode, season, this);
}

// ---------------------------------------------------------------------------------------------
// My List, likes, share, trailer, downloads

void UnifiedDetailsScreenController::myList()
{
    Coro::detach(m_myList.toggle(), "My List");
}

void UnifiedDetailsScreenController::like()
{
    // Like and dislike exclude each other, yet both may be off. From disliked, a like gives liked
    // alone; a second like clears it and does not bring the dislike back. Both live in this object
    // alone and start as false with each new page.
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
    // Emitted after both flags are settled, so QML does not see like and dislike set together.
    emit changed();
    Messenger::instance()->showSnackBar(m_disliked ? s("Disliked!") : s("Dislike removed"), darkGrey(), 2000);
}

void UnifiedDetailsScreenController::share()
{
    // The desktop share sheet: the text goes to the clipboard.
    const QString text = shareTextOf(m_content, videoUrl(), trailerUrl());
    // The text is built from the addresses the loader holds at this moment, so sharing before
    // loading ends can give a shorter text.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    Messenger::instance()->showSnackBar(s("Copied to clipboard"), darkGrey(), 2000);
}

void UnifiedDetailsScreenController::openTrailer()
{
    Coro::detach(TrailerService::playTrailer(m_content), "trailer");
}

void UnifiedDetailsScreenController::download()
{
    Coro::detach(m_downloads.downloadTitle(), "title download");
}

void UnifiedDetailsScreenController::downloadEpisode(int index)
{
    // The index is checked inside the coroutine, so the awaitable form has the same protection as
    // this entry point.
    Coro::detach(downloadEpisodeAt(index), "episode download");
}

QCoro::Task<> UnifiedDetailsScreenController::downloadEpisodeAt(int index)
{
    if (index < 0 || index >= m_loader.episodes().size())
        co_return;
    // The record is passed by value into the download's coroutine, so a season change during the
    // download does not affect it.
    co_await m_downloads.downloadEpisode(m_loader.episodes().at(index));
}
