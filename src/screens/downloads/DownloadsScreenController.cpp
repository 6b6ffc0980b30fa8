/*
 * Keeps the list of downloaded records, narrows it by type and search text, and runs the play,
 * move and delete actions on it. fetch() fills m_all, applyFilters() derives m_shown from it, and
 * the index that an action receives is a position in m_shown. Actions copy the record at that
 * index before they start a detached coroutine, so later list changes cannot swap the record under
 * them. Coroutines that touch members after a wait hold a QPointer to the controller and check it
 * first. Live downloads are not stored here: they are read from ActiveDownloadManager and steered
 * through DownloaderService.
 */
#include "DownloadsScreenController.h"

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

#include "core/utils/Literals.h"
#include "core/utils/LogCategories.h"
#include "core/utils/Records.h"
#include "core/navigation/Messenger.h"
#include "core/services/downloads/ActiveDownloadManager.h"
#include "core/services/device/ConnectivityService.h"
#include "core/services/watching/ContinueWatchingService.h"
#include "core/services/downloads/DownloadPersistenceService.h"
#include "core/services/downloads/DownloaderService.h"
#include "core/utils/Coro.h"
#include "player/PlayerEntry.h"

namespace {
using Literals::s;
bool present(const QVariantMap &r, const char *key)
{
    return Records::isPresent(r, QLatin1String(key));
}
QString text(const QVariantMap &r, const char *key, const QString &fallback)
{
    return Records::text(r, QLatin1String(key), fallback);
}
// Pads to two characters: 3 becomes "03", 12 stays "12", and a longer number such as 123 is left
// whole, not cut.
QString pad2(const QVariant &v)
{
    return v.toString().rightJustified(2, QLatin1Char('0'));
}
} // namespace

// The guard's callback passes its state changes on as playLoadingChanged(), which makes
// playLoadingKey be read again without touching the list.
DownloadsScreenController::DownloadsScreenController(QObject *parent)
    : QObject(parent), m_guard(this, [this] { emit playLoadingChanged(); })
{
    connect(ActiveDownloadManager::instance(), &ActiveDownloadManager::downloadsChanged, this,
            &DownloadsScreenController::activeChanged);
    connect(ConnectivityService::instance(), &ConnectivityService::statusChanged, this,
            &DownloadsScreenController::connectivityChanged);
}

QString DownloadsScreenController::connectivity() const
{
    switch (ConnectivityService::instance()->currentStatus()) {
    case ConnectivityStatus::checking: return s("checking");
    case ConnectivityStatus::connected: return s("connected");
    // Leaves the switch for the return below it, which also gives any value outside the three
    // cases a defined answer.
    case ConnectivityStatus::disconnected: break;
    }
    return s("disconnected");
}

void DownloadsScreenController::retryConnectivity()
{
    Coro::detach(ConnectivityService::instance()->initialize(), "connectivity retry");
}

// Builds the card title. An episode with series_title "Dark", season 1, episode 3 and
// episode_title "Secrets" gives "Dark - S01E03: Secrets"; without an episode title the colon part
// is dropped. If either number is absent, the record's own title is used.
QString DownloadsScreenController::formatTitle(const QVariantMap &r)
{
    if (r.value(s("type")).toString() == QLatin1String("movie"))
        return text(r, "title", s("Unknown Movie"));
    if (present(r, "season_number") && present(r, "episode_number")) {
        QString out = text(r, "series_title", text(r, "title", s("Unknown Series"))) + s(" - S")
                      + pad2(r.value(s("season_number"))) + s("E") + pad2(r.value(s("episode_number")));
        const QString episodeTitle = text(r, "episode_title", QString());
        if (!episodeTitle.isEmpty())
            out += s(": ") + episodeTitle;
        return out;
    }
    return text(r, "title", s("Unknown Episode"));
}

QString DownloadsScreenController::thumbnailUrl(const QVariantMap &r)
{
    // The arrays are in order of preference and the first key that is present wins. A movie starts
    // with its poster, an episode with its own still, falling back to poster and backdrop
    // pictures.
    static const char *const movie[] = {"poster_url", "cover_image_url", "backdrop_url", "thumbnail"};
    static const char *const episode[] = {"episode_thumbnail", "still_path", "thumbnail",
                                          "poster_url", "cover_image_url", "backdrop_url"};
    if (r.value(s("type")).toString() == QLatin1String("movie")) {
        for (const char *k : movie)
            if (present(r, k))
                return r.value(QLatin1String(k)).toString();
    } else {
        for (const char *k : episode)
            if (present(r, k))
                return r.value(QLatin1String(k)).toString();
    }
    return QString();
}

// The search text must arrive in lower case, because only the record's side is lowered here;
// setSearchText() sees to that. The search looks at the raw title and at the type, so "mov" finds
// every movie whatever its title. A type filter other than "Movies" or "Episodes", such as the
// initial "All", lets all types through.
QList<QVariantMap> DownloadsScreenController::filter(const QList<QVariantMap> &all, const QString &typeFilter,
                                                     const QString &search)
{
    QList<QVariantMap> out;
    for (const QVariantMap &r : all) {
        const QString type = r.value(s("type")).toString().toLower();
        if (typeFilter == QLatin1String("Movies") && type != QLatin1String("movie"))
            continue;
        if (typeFilter == QLatin1String("Episodes") && type != QLatin1String("episode"))
            continue;
        if (!search.isEmpty() && !r.value(s("title")).toString().toLower().contains(search) && !type.contains(search))
            continue;
        out.append(r);
    }
    return out;
}

// Id 42 of type "movie" gives "42_movie_downloaded". play(), isPlayLoading() and shown() all take
// the key from here, so that the loading state of a play can be matched to its card.
QString DownloadsScreenController::playKey(const QVariantMap &r)
{
    return r.value(s("id")).toString() + s("_") + r.value(s("type")).toString() + s("_downloaded");
}

std::optional<QString> DownloadsScreenController::playCheck(const QVariantMap &r)
{
    const QString path = r.value(s("filePath")).toString();
    if (path.isEmpty())
        return s("Exception: No file path found for downloaded video");
    // Existence is tested before size, since QFileInfo also reports size 0 for a file that is not
    // there, and the user would get the wrong message.
    const QFileInfo info(path);
    if (!info.exists())
        return s("Exception: Downloaded file not found at: ") + path;
    if (info.size() == 0)
        return s("Exception: Downloaded file is empty or corrupted");
    return std::nullopt;
}

void DownloadsScreenController::setSearchText(const QString &value)
{
    // The lowered text is what is stored and what searchText() returns, so going from "dark" to
    // "Dark" counts as no change and emits nothing.
    const QString lower = value.toLower();
    if (lower == m_search)
        return;
    m_search = lower;
    applyFilters();
}

void DownloadsScreenController::setTypeFilter(const QString &type)
{
    if (type == m_type)
        return;
    m_type = type;
    applyFilters();
}

// Filters from m_all again, not from m_shown, so that a shorter search text brings records back.
// Both signals are needed: changed() covers the search text, type filter and loading flag,
// shownChanged() the list and its counts.
void DownloadsScreenController::applyFilters()
{
    m_shown = filter(m_all, m_type, m_search);
    emit changed();
    emit shownChanged();
}

void DownloadsScreenController::setRecords(const QList<QVariantMap> &records)
{
    m_all = records;
    // Cleared before applyFilters(), whose changed() signal is what announces the new value.
    m_loading = false;
    applyFilters();
}

// Returns copies of the records with the display values added. The order is that of m_shown, so a
// card's position can be handed straight back to play(), remove() or move().
QVariantList DownloadsScreenController::shown() const
{
    QVariantList out;
    out.reserve(m_shown.size());
    for (int i = 0; i < m_shown.size(); ++i) {
        const QVariantMap &r = m_shown.at(i);
        QVariantMap v = r;
        v.insert(s("displayTitle"), formatTitle(r));
        v.insert(s("thumbnailUrl"), thumbnailUrl(r));
        v.insert(s("isMovie"), r.value(s("type")).toString() == QLatin1String("movie"));
        // Keeps the part of the text before the "T" that separates date and time; text without a
        // "T" is kept whole.
        v.insert(s("downloadedDate"), r.value(s("downloadedAt")).toString().section(QLatin1Char('T'), 0, 0));
        v.insert(s("playKey"), playKey(r));
        out.append(v);
    }
    return out;
}

QVariantList DownloadsScreenController::active() const
{
    return ActiveDownloadManager::instance()->list();
}

// The first fetch shows the stored records without waiting for the restore. The second coroutine
// fetches again after the restore, to pick up whatever it changed.
void DownloadsScreenController::start()
{
    Coro::detach(fetch(), "downloads load");
    Coro::detach(openAndRestore(), "downloads restore");
}

void DownloadsScreenController::refresh()
{
    Coro::detach(fetch(), "downloads load");
}

QCoro::Task<> DownloadsScreenController::openAndRestore()
{
    QPointer<DownloadsScreenController> self(this);
    co_await DownloaderService::restoreActiveDownloads();
    // The controller may have been destroyed during the restore, and fetch() writes to members at
    // once, so the check has to come before the call.
    if (self)
        co_await fetch();
}

QCoro::Task<> DownloadsScreenController::fetch()
{
    QPointer<DownloadsScreenController> self(this);
    m_loading = true;
    emit changed();
    const auto list = co_await DownloaderService::getLocalDownloads();
    if (!self)
        co_return;
    m_loading = false;
    // The load after the restore usually finds what the first one found: the list stays as drawn.
    if (list == m_all && !m_shown.isEmpty()) {
        // The loading flag has just changed, so changed() is still due; leaving out shownChanged()
        // is what spares the redraw. When nothing is shown, the full path below runs even for
        // equal lists.
        emit changed();
        co_return;
    }
    m_all = list;
    applyFilters();
}

bool DownloadsScreenController::isPlayLoading(int index) const
{
    // The range check comes first because a card may ask with an index that the filtered list no
    // longer has.
    return index >= 0 && index < m_shown.size() && m_guard.isVideoLoading(playKey(m_shown.at(index)));
}

void DownloadsScreenController::play(int index)
{
    if (index < 0 || index >= m_shown.size())
        return;
    // Copied now, because m_shown may be filtered or reloaded while the play is still being
    // prepared. The lambda carries the copy and playRecord() takes it by value into its own frame.
    const QVariantMap record = m_shown.at(index);
    Coro::detach(m_guard.playWithLoading([this, record] { return playRecord(record); }, playKey(record)),
                 "downloaded play");
}

QCoro::Task<> DownloadsScreenController::playRecord(QVariantMap record)
{
    QPointer<DownloadsScreenController> self(this);
    // The file is checked at the moment of playing, since it may have gone after the list was
    // loaded. On failure the snack bar's action shows a hint about the details page; it starts no
    // download itself.
    if (const auto failure = playCheck(record)) {
        qCWarning(lcDownloads).noquote() << "DownloadsScreen - play failed:" << *failure;
        Messenger::instance()->showSnackBar(
            Messenger::SnackBar{.text = s("Failed to play downloaded video: ") + *failure,
                                .color = Messenger::failure(),
                                .durationMs = 4000,
                                .actionLabel = s("Redownload"),
                                .icon = s("error")},
            [] {
                Messenger::instance()->showSnackBar(s("Please redownload this content from the details page"),
                                                    Messenger::hint());
            });
        co_return;
    }
    const QString path = record.value(s("filePath")).toString();
    const QString id = record.value(s("id")).toString();
    const QString type = text(record, "type", s("movie"));
    // The path as a file address: a "%" or "#" in the name is escaped, not read as an escape or a fragment.
    PlayRequest request{.videoUrl = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded),
                        .title = text(record, "title", s("Downloaded Video")),
                        .contentType = type,
                        .contentData = record};
    // No id in the record: the player is given none (an empty one would be saved as a title).
    if (!id.isEmpty())
        request.contentId = id;
    if (!id.isEmpty()) {
        const auto item = co_await ContinueWatchingService::instance()->getItemProgress(id, type);
        if (!self)
            co_return;
        // A saved position of 30 or less is ignored and the start position is left unset; 31 is
        // passed on.
        if (item && item->currentPosition > 30)
            request.startPosition = item->currentPosition;
    }
    PlayerEntry::open(request);
}

void DownloadsScreenController::remove(int index)
{
    if (index >= 0 && index < m_shown.size())
        Coro::detach(removeRecord(m_shown.at(index)), "download delete");
}

QCoro::Task<> DownloadsScreenController::removeRecord(QVariantMap record)
{
    QPointer<DownloadsScreenController> self(this);
    const bool yes = co_await Messenger::instance()->confirm(
        s("Delete Download"), s("Are you sure you want to delete \"%1\"?").arg(formatTitle(record)), s("Delete"),
        s("Cancel"));
    // The dialog can outlive the controller, so self is checked together with the answer. A "no"
    // leaves file and list untouched.
    if (!self || !yes)
        co_return;
    const QString path = record.value(s("filePath")).toString();
    co_await DownloaderService::deleteDownload(record);
    if (!self)
        co_return;
    // Matches by file path and not by index, because the list may have been reloaded while the
    // dialog was open or the file was being deleted. Editing m_all and filtering again updates the
    // view without another load.
    m_all.erase(std::remove_if(m_all.begin(), m_all.end(),
                               [&](const QVariantMap &r) { return r.value(s("filePath")).toString() == path; }),
                m_all.end());
    applyFilters();
    Messenger::instance()->showSnackBar(s("Download deleted"), Messenger::success());
}

void DownloadsScreenController::move(int index)
{
    if (index >= 0 && index < m_shown.size())
        Coro::detach(moveRecord(m_shown.at(index)), "download move");
}

QCoro::Task<> DownloadsScreenController::moveRecord(QVariantMap record)
{
    QPointer<DownloadsScreenController> self(this);
    // One move at a time: a second request during a move returns without a message. The flag is
    // set before the first wait, so no other call can slip in between.
    if (m_moving)
        co_return;
    m_moving = true;
    emit changed();
    bool ok = false;
    QString failure;
    try {
        ok = co_await DownloadPersistenceService::moveToDeviceStorage(record.value(s("filePath")).toString(),
                                                                      text(record, "filename", s("download")));
    } catch (const std::exception &e) {
        // The error is kept as text so that the code below can first lower m_moving, as it does
        // after a normal result. An exception with an empty text leaves ok false and ends in the
        // general failure message.
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_moving = false;
    emit changed();
    if (!failure.isEmpty()) {
        qCWarning(lcDownloads).noquote() << "DownloadsScreen - move failed:" << failure;
        Messenger::instance()->showSnackBar(s("Error moving file: ") + failure, Messenger::failure(), 5000);
        co_return;
    }
    if (ok) {
        co_await fetch();
        // fetch() returns normally even when the controller went away during its wait, so the
        // caller has to check again for itself.
        if (!self)
            co_return;
        Messenger::instance()->showSnackBar(
            s("File moved to device storage successfully!\nCheck your Downloads folder or file manager."),
            Messenger::success(), 5000, s("OK"), [] {});
    } else {
        Messenger::instance()->showSnackBar(
            s("Failed to move file to device storage.\nCheck app permissions in Settings."), Messenger::failure(),
            5000, s("Settings"), [] {});
    }
}

void DownloadsScreenController::toggleActive(const QString &id)
{
    Coro::detach(toggleTask(id), "download pause/resume");
}

QCoro::Task<> DownloadsScreenController::toggleTask(QString id)
{
    // The id names the registry's entry, while the service wants the entry's taskId. An entry that
    // has gone, or that has no task yet, makes the call do nothing.
    const auto entry = ActiveDownloadManager::instance()->get(id);
    if (!entry || !entry->taskId)
        co_return;
    // A paused download resumes; a failed one is tried again from the bytes it has. The engine's
    // status event sets the download's record (the card follows it); nothing is set here.
    if (entry->state == DownloadState::paused || entry->state == DownloadState::failed)
        co_await DownloaderService::resumeDownload(*entry->taskId);
    else
        co_await DownloaderService::pauseDownload(*entry->taskId);
}

void DownloadsScreenController::cancelActive(const QString &id)
{
    Coro::detach(cancelTask(id), "download cancel");
}

QCoro::Task<> DownloadsScreenController::cancelTask(QString id)
{
    // Looked up at the time of the call, so a download that has already left the registry is
    // passed over.
    const auto entry = ActiveDownloadManager::instance()->get(id);
    if (!entry || !entry->taskId)
        co_return;
    // The engine's cancel event takes the card away.
    co_await DownloaderService::cancelDownload(*entry->taskId);
}
