/*
 * Sends watch positions to the backend and keeps those that fail in one JSON object in the
 * preferences. save tries at once and stores the position on failure; flush resends what is
 * stored, started by the connectivity signal the constructor connects to. Both suspend while a
 * request is out and the stored object may change meanwhile, so they read it again after the wait
 * before editing it.
 */
#include "PlaybackPositionSync.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/platform/PreferencesStore.h"
#include "core/services/device/ConnectivityService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/Clock.h"
#include "core/utils/Coro.h"
#include "core/utils/LogCategories.h"

namespace {
QJsonObject readPending()
{
    const auto text = PreferencesStore::instance().getString(QLatin1String(PlaybackPositionSync::kPreferencesKey));
    // Text that does not parse gives an empty object too, and the next write then replaces it.
    return text ? QJsonDocument::fromJson(text->toUtf8()).object() : QJsonObject();
}

void writePending(const QJsonObject &pending)
{
    PreferencesStore::instance().setString(QLatin1String(PlaybackPositionSync::kPreferencesKey),
                                           QString::fromUtf8(QJsonDocument(pending).toJson(QJsonDocument::Compact)));
}

QString keyOf(const QString &userId, const QString &contentId)
{
    return userId + QLatin1Char('/') + contentId;
}
} // namespace

PlaybackPositionSync *PlaybackPositionSync::instance()
{
    static PlaybackPositionSync *sync = new PlaybackPositionSync();
    return sync;
}

PlaybackPositionSync::PlaybackPositionSync()
{
    connect(ConnectivityService::instance(), &ConnectivityService::statusChanged, this,
            [this](ConnectivityStatus status) {
                // A slot cannot await, so the flush runs detached, and only when something is
                // waiting.
                if (status == ConnectivityStatus::connected && pendingCount() > 0)
                    Coro::detach(flush(), "pending positions");
            });
}

int PlaybackPositionSync::pendingCount() const
{
    return int(readPending().size());
}

QCoro::Task<bool> PlaybackPositionSync::save(QString userId, QString contentId, int seconds)
{
    const QString key = keyOf(userId, contentId);
    try {
        co_await SupabaseService::savePlaybackPosition(userId, contentId, seconds);
        // The backend has the newest position: an older one waiting for this title is void.
        QJsonObject pending = readPending();
        if (pending.contains(key)) {
            pending.remove(key);
            writePending(pending);
        }
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcWatch).noquote() << "PlaybackPositionSync - position kept to send later:" << e.what();
    }
    QJsonObject pending = readPending();
    // insert replaces the entry under the same key: failed saves at 100 and then 160 seconds leave
    // only 160 waiting.
    pending.insert(key, QJsonObject{{QStringLiteral("userId"), userId},
                                    {QStringLiteral("contentId"), contentId},
                                    {QStringLiteral("position"), seconds},
                                    {QStringLiteral("savedAt"), Clock::nowIsoLocal()}});
    writePending(pending);
    co_return false;
}

QCoro::Task<> PlaybackPositionSync::flush()
{
    // A second call during a running flush returns at once; otherwise both would send the same
    // positions.
    if (m_flushing)
        co_return;
    m_flushing = true;
    // The loop walks this snapshot, so rewriting the stored object does not disturb the iterator.
    // Entries added during the run wait for a later flush.
    const QJsonObject pending = readPending();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QString userId = entry.value(QLatin1String("userId")).toString();
        const QString contentId = entry.value(QLatin1String("contentId")).toString();
        const int position = entry.value(QLatin1String("position")).toInt(-1);
        // A missing or non-integer position reads as -1, while 0 is valid. An entry without all
        // three values could not be sent, so it is dropped instead of being met again on every
        // flush.
        if (userId.isEmpty() || contentId.isEmpty() || position < 0) {
            QJsonObject now = readPending();
            now.remove(it.key());
            writePending(now);
            continue;
        }
        try {
            co_await SupabaseService::savePlaybackPosition(userId, contentId, position);
        } catch (const std::exception &e) {
            // The entry stays stored, and the loop goes on to the next one.
            qCWarning(lcWatch).noquote() << "PlaybackPositionSync - still waiting:" << e.what();
            continue;
        }
        // Gone only if no newer position arrived while this one was on its way.
        QJsonObject now = readPending();
        // If 100 was sent while a failed save stored 160, the values differ and 160 stays. If a
        // successful save already removed the entry, the -1 default matches nothing.
        if (now.value(it.key()).toObject().value(QLatin1String("position")).toInt(-1) == position) {
            now.remove(it.key());
            writePending(now);
        }
    }
    m_flushing = false;
}
