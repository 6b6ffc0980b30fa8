/*
 * Keeps a list of started titles in memory in step with a JSON array in the preferences store, and
 * starts playback from it. The coroutine getters and progress updates load the store once through
 * ensureLoaded. Changes edit m_items first and then call save, which rewrites the whole array and
 * emits the visible list. Progress reports go through passesThresholds, which can end them early
 * or take the title off the list. Playback picks a video URL by the item's type and hands a
 * request to Playback.
 */
#include "ContinueWatchingService.h"
#include "core/utils/LogCategories.h"
#include "core/utils/Records.h"

#include "core/AppException.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/catalogue/VideoService.h"
#include "core/services/notifications/UserNotices.h"
#include "core/services/watching/Playback.h"
#include "core/utils/Clock.h"
#include "core/utils/Coro.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

namespace {

const QString tag = QStringLiteral("ContinueWatchingService -");

// The message is dropped when no UserNotices object exists, so playback code can call this without
// checking.
void tellUser(const QString &text, UserNotices::Tone tone)
{
    if (UserNotices *notices = UserNotices::instance())
        notices->showSnackBar(text, tone, 3000);
}


} // namespace

ContinueWatchingService *ContinueWatchingService::instance()
{
    static ContinueWatchingService *service = new ContinueWatchingService();
    return service;
}

ContinueWatchingService *ContinueWatchingService::create(QQmlEngine *, QJSEngine *)
{
    ContinueWatchingService *s = instance();
    // An object returned from a singleton factory would otherwise belong to the engine and die
    // with it, while instance() would go on handing out the same pointer.
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

ContinueWatchingService::ContinueWatchingService(QObject *parent) : QObject(parent)
{
    // Registers the item and its list as meta types, so that the stream's argument can be carried
    // by queued connections.
    qRegisterMetaType<ContinueWatchingItem>();
    qRegisterMetaType<QList<ContinueWatchingItem>>();
}

// Drops finished items, then orders the rest by their watch time, so the result does not depend on
// the order of the input. Of three items at 0.40, 0.97 and 0.10, the second is left out. The input
// itself is not changed.
QList<ContinueWatchingItem> ContinueWatchingService::visibleList(const QList<ContinueWatchingItem> &items)
{
    // Holds the parsed time beside its item, so each text is parsed once and not again at every
    // comparison of the sort.
    struct Keyed
    {
        QDateTime watched;
        ContinueWatchingItem item;
    };
    QList<Keyed> keyed;
    for (const ContinueWatchingItem &item : items)
        if (item.progress() < finishedRatio)
            keyed.append({QDateTime::fromString(item.lastWatched, Qt::ISODateWithMs), item});
    // A stable sort keeps items with equal times in their stored order, so the list does not
    // shuffle between two emissions.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const Keyed &a, const Keyed &b) { return a.watched > b.watched; });
    QList<ContinueWatchingItem> out;
    out.reserve(keyed.size());
    for (const Keyed &k : keyed)
        out.append(k.item);
    return out;
}

// Reads the store until one pass has completed, then returns at once. A missing value or text that
// is not a JSON array leaves the list empty but still counts as loaded, so the next save replaces
// what was stored.
void ContinueWatchingService::ensureLoaded()
{
    if (m_loaded)
        return;
    m_items.clear();
    const auto stored = PreferencesStore::instance().getString(QString::fromLatin1(storageKey));
    if (!stored) {
        qCDebug(lcWatch).noquote() << tag << "No cached continue watching items found";
    } else {
        try {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
            if (error.error != QJsonParseError::NoError || !doc.isArray())
                throw AppException(QStringLiteral("stored list is not a JSON array"));
            // A damaged record is skipped (and logged) rather than costing the whole list: the
            // next save writes back the records that could be read.
            QList<ContinueWatchingItem> items;
            for (const QJsonValue &v : doc.array()) {
                try {
                    if (!v.isObject())
                        throw AppException(QStringLiteral("stored entry is not an object"));
                    items.append(ContinueWatchingItem::fromJson(v.toObject()));
                } catch (...) {
                    qCWarning(lcWatch).noquote() << tag << "Skipping a damaged continue watching item:"
                                         << errorText(std::current_exception());
                }
            }
            m_items = items;
            qCDebug(lcWatch).noquote() << tag << "Loaded" << m_items.size() << "continue watching items";
        } catch (...) {
            m_items.clear();
            qCWarning(lcWatch).noquote() << tag << "Error loading continue watching items:"
                                 << errorText(std::current_exception());
        }
    }
    // Set before the signal goes out: a listener that calls back into a loading method then
    // returns at once instead of loading again, and QML reads loaded as true.
    m_loaded = true;
    notify();
}

// Writes the whole of m_items, finished or not, so callers must change the list before calling.
// When an exception ends the write, the change stays in memory and no signal is emitted.
void ContinueWatchingService::save()
{
    try {
        QJsonArray array;
        for (const ContinueWatchingItem &item : std::as_const(m_items))
            array.append(item.toJson());
        PreferencesStore::instance().setString(QString::fromLatin1(storageKey),
                                               QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
    } catch (...) {
        qCWarning(lcWatch).noquote() << tag << "Error saving continue watching items:" << errorText(std::current_exception());
        return;
    }
    notify();
}

// Also refreshes the QML properties items and loaded, which use this signal as their NOTIFY.
void ContinueWatchingService::notify()
{
    emit continueWatchingStream(visibleList(m_items));
}

QCoro::Task<QList<ContinueWatchingItem>> ContinueWatchingService::getContinueWatchingItems()
{
    ensureLoaded();
    co_return visibleList(m_items);
}

QCoro::Task<QList<ContinueWatchingItem>> ContinueWatchingService::getHomeScreenItems()
{
    ensureLoaded();
    // With fewer than 10 visible items, mid returns all of them.
    co_return visibleList(m_items).mid(0, homeScreenCount);
}

// The id and type are references kept in the coroutine's frame, so the strings must outlive it.
// Both callers meet this by awaiting at once with strings held in their own frames.
QCoro::Task<bool> ContinueWatchingService::passesThresholds(const QString &id, const QString &type,
                                                             qint64 position, qint64 duration)
{
    // Tested before the ratio, so a very short position never removes a stored item: 29 of 30
    // seconds is about 0.97, yet it ends here and leaves the list alone. A position of exactly 30
    // passes.
    if (position < minimumSeconds) {
        qCDebug(lcWatch).noquote() << tag << QStringLiteral("Skipping save: watch time too short (%1 seconds)").arg(position);
        co_return false;
    }
    // An unknown length (zero or negative) gives 0.0, which avoids the division and lets the title
    // be stored. With a length of 6000, position 5700 gives 0.95 and counts as finished, while
    // 5699 does not.
    const double ratio = duration < 1 ? 0.0 : double(position) / double(duration);
    if (ratio >= finishedRatio) {
        qCDebug(lcWatch).noquote() << tag
                           << QStringLiteral("Skipping save: content nearly finished (%1%)").arg(std::llround(ratio * 100.0));
        co_await removeItem(id, type);
        co_return false;
    }
    co_return true;
}

// Builds a complete new record, so fields absent from this report replace older values instead of
// being merged with them.
QCoro::Task<> ContinueWatchingService::updateWatchProgress(WatchProgress p)
{
    try {
        if (!co_await passesThresholds(p.id, p.type, p.currentPosition, p.totalDuration))
            co_return;
        ensureLoaded();
        ContinueWatchingItem item;
        item.id = p.id;
        item.type = p.type;
        item.title = p.title;
        item.thumbnailUrl = p.thumbnailUrl;
        item.posterPath = p.posterPath;
        item.coverImageUrl = p.coverImageUrl;
        item.backdropPath = p.backdropPath;
        item.currentPosition = p.currentPosition;
        item.totalDuration = p.totalDuration;
        item.lastWatched = Clock::nowIsoLocal();
        item.seriesId = p.seriesId;
        item.seasonId = p.seasonId;
        item.episodeNumber = p.episodeNumber;
        item.seasonNumber = p.seasonNumber;
        item.seriesTitle = p.seriesTitle;
        item.episodeTitle = p.episodeTitle;
        item.vjName = p.vjName;
        item.isDownloaded = false;
        // The old entry goes out before the new one comes in, so a title is held once and an
        // update of a full list pushes nothing out. A new title makes 21 entries, and the cut to
        // 20 then drops the last one, the longest without an update.
        m_items.removeAll(item);
        m_items.prepend(item);
        if (m_items.size() > maximumItems)
            m_items.resize(maximumItems);
        save();
        qCDebug(lcWatch).noquote() << tag << "Saved progress of" << p.type << p.id << "at" << p.currentPosition << "s";
    } catch (...) {
        qCWarning(lcWatch).noquote() << tag << "Error updating watch progress:" << errorText(std::current_exception());
    }
}

QCoro::Task<> ContinueWatchingService::updateMovieProgress(QString id, QString title, std::optional<QString> thumbnailUrl,
                                                           std::optional<QString> posterPath,
                                                           std::optional<QString> coverImageUrl,
                                                           std::optional<QString> backdropPath, qint64 currentPosition,
                                                           qint64 totalDuration, std::optional<QString> vjName)
{
    WatchProgress p;
    p.id = id;
    // playWithResume chooses the URL lookup by this exact text, as it does by "episode".
    p.type = QStringLiteral("movie");
    p.title = title;
    p.thumbnailUrl = thumbnailUrl;
    p.posterPath = posterPath;
    p.coverImageUrl = coverImageUrl;
    p.backdropPath = backdropPath;
    p.currentPosition = currentPosition;
    p.totalDuration = totalDuration;
    p.vjName = vjName;
    co_await updateWatchProgress(std::move(p));
}

QCoro::Task<> ContinueWatchingService::updateEpisodeProgress(
    QString episodeId, QString episodeTitle, std::optional<QString> thumbnailUrl, std::optional<QString> posterPath,
    std::optional<QString> coverImageUrl, std::optional<QString> backdropPath, qint64 currentPosition,
    qint64 totalDuration, std::optional<QString> vjName, QString seriesId, std::optional<QString> seasonId,
    std::optional<qint64> episodeNumber, std::optional<qint64> seasonNumber, QString seriesTitle)
{
    WatchProgress p;
    p.id = episodeId;
    p.type = QStringLiteral("episode");
    // The episode's title fills both title and episodeTitle, while the series name travels
    // separately in seriesTitle.
    p.title = episodeTitle;
    p.episodeTitle = episodeTitle;
    p.thumbnailUrl = thumbnailUrl;
    p.posterPath = posterPath;
    p.coverImageUrl = coverImageUrl;
    p.backdropPath = backdropPath;
    p.currentPosition = currentPosition;
    p.totalDuration = totalDuration;
    p.vjName = vjName;
    p.seriesId = seriesId;
    p.seasonId = seasonId;
    p.episodeNumber = episodeNumber;
    p.seasonNumber = seasonNumber;
    p.seriesTitle = seriesTitle;
    co_await updateWatchProgress(std::move(p));
}

// Never adds an entry, because the arguments carry no title or images to build one from.
QCoro::Task<> ContinueWatchingService::updateProgressOnly(qint64 currentPosition, QString id, qint64 totalDuration,
                                                          QString type)
{
    try {
        if (!co_await passesThresholds(id, type, currentPosition, totalDuration))
            co_return;
        ensureLoaded();
        // A key with just id and type set finds the stored entry only as long as the item's ==
        // ignores the other fields. The same holds in removeItem.
        ContinueWatchingItem key;
        key.id = id;
        key.type = type;
        const qsizetype index = m_items.indexOf(key);
        if (index < 0) {
            qCDebug(lcWatch).noquote() << tag
                               << QStringLiteral("No existing continue watching item found for %1 (%2) - skipping "
                                                 "progress-only update")
                                      .arg(id, type);
            co_return;
        }
        // The copy must be made before removeAt, which destroys the entry it is made from. Moving
        // it to the front leaves the count unchanged, so no trimming is needed.
        const ContinueWatchingItem updated =
            m_items.at(index).withProgress(currentPosition, totalDuration, Clock::nowIsoLocal());
        m_items.removeAt(index);
        m_items.prepend(updated);
        save();
    } catch (...) {
        qCWarning(lcWatch).noquote() << tag << "Error updating progress:" << errorText(std::current_exception());
    }
}

QCoro::Task<> ContinueWatchingService::removeItem(QString id, QString type)
{
    ensureLoaded();
    ContinueWatchingItem key;
    key.id = id;
    key.type = type;
    // An unknown title causes neither a write nor a signal.
    if (m_items.removeAll(key) > 0)
        save();
    co_return;
}

QCoro::Task<> ContinueWatchingService::clearAll()
{
    m_items.clear();
    // Marks the list as loaded without reading the store, so a later ensureLoaded cannot bring old
    // records back, even when the write below fails.
    m_loaded = true;
    save();
    co_return;
}

// Searches the stored list, not the visible one, and returns a copy.
QCoro::Task<std::optional<ContinueWatchingItem>> ContinueWatchingService::getItemProgress(QString id, QString type)
{
    ensureLoaded();
    for (const ContinueWatchingItem &item : std::as_const(m_items))
        if (item.id == id && item.type == type)
            co_return item;
    co_return std::nullopt;
}

QCoro::Task<> ContinueWatchingService::playWithResume(ContinueWatchingItem item, bool startOver)
{
    try {
        // Stays empty for a type other than the two below, which then ends in the same notice as a
        // missing URL.
        std::optional<QString> url;
        if (item.type == QLatin1String("movie"))
            url = co_await VideoService::getMovieVideoUrl(item.id);
        else if (item.type == QLatin1String("episode"))
            url = co_await VideoService::getEpisodeVideoUrl(item.id);
        if (!url || url->isEmpty()) {
            tellUser(QStringLiteral("No video URL found for this content"), UserNotices::Tone::Hint);
            co_return;
        }
        PlayRequest request{.videoUrl = *url, .title = item.displayTitle(), .contentId = item.id, .contentType = item.type};
        // When starting over, startPosition is left at the request's default.
        if (!startOver)
            request.startPosition = item.currentPosition;
        Playback::play(request);
    } catch (...) {
        const QString error = errorText(std::current_exception());
        qCWarning(lcWatch).noquote() << tag << "Error playing content with resume:" << error;
        tellUser(QStringLiteral("Error playing content: ") + error, UserNotices::Tone::Failure);
    }
}

// Entry point for QML, which cannot await: it rebuilds an item from the map and starts the
// coroutine detached. The item is passed by value, so the coroutine does not depend on this local.
void ContinueWatchingService::playWithResume(const QVariantMap &map, bool startOver)
{
    ContinueWatchingItem item;
    item.id = map.value(QStringLiteral("id")).toString();
    item.type = map.value(QStringLiteral("type")).toString();
    item.title = map.value(QStringLiteral("title")).toString();
    item.currentPosition = map.value(QStringLiteral("currentPosition")).toLongLong();
    item.totalDuration = map.value(QStringLiteral("totalDuration")).toLongLong();
    item.seriesTitle = Records::optionalText(map, QStringLiteral("seriesTitle"));
    item.episodeTitle = Records::optionalText(map, QStringLiteral("episodeTitle"));
    item.seasonNumber = Records::integer(map, QStringLiteral("seasonNumber"));
    item.episodeNumber = Records::integer(map, QStringLiteral("episodeNumber"));
    // Use the stored copy when there is one (the view's map may be a stale snapshot).
    for (const ContinueWatchingItem &stored : std::as_const(m_items))
        if (stored == item) {
            // Takes over the whole stored record, including its position. If the map says 100 and
            // the list says 400, playback resumes at 400. Nothing is loaded here, so before the
            // first load the map's values are used.
            item = stored;
            break;
        }
    Coro::detach(playWithResume(item, startOver), "playWithResume");
}

// Does not trigger a load, so QML sees an empty list until refresh or another loading call has
// run.
QVariantList ContinueWatchingService::visibleItemsForQml() const
{
    QVariantList out;
    for (const ContinueWatchingItem &item : visibleList(m_items))
        out.append(item.toVariantMap());
    return out;
}

// The call that loads the list emits twice, once from ensureLoaded and once here; later calls emit
// once.
void ContinueWatchingService::refresh()
{
    ensureLoaded();
    notify();
}

// Leaves the store untouched and emits nothing.
void ContinueWatchingService::resetForTesting()
{
    m_items.clear();
    m_loaded = false;
}
