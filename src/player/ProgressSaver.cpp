/*
 * Writes the current watch position through a writer coroutine, on a timer or when save() is
 * called. save() reads the source, decides whether a write is due, freezes the values in a
 * Snapshot and awaits the writer; only a write that went through moves m_lastSavedPosition and
 * emits saved(). The default writer, write(), hands the position to the sync service first and
 * then updates the local entry, choosing the store call by content type and by what the content
 * data holds.
 */
#include "ProgressSaver.h"

#include "core/AppException.h"
#include "core/utils/Coro.h"
#include "core/utils/Records.h"
#include "player/LogCategories.h"
#include "core/services/watching/ContinueWatchingService.h"
#include "core/services/watching/PlaybackPositionSync.h"

#include <QPointer>
#include <cstdlib>
#include <optional>

namespace {

const QString tag = QStringLiteral("VideoPlayerPage -");

// Keeps an absent value apart from text, so that value_or() and the episode fallbacks below can
// step in.
std::optional<QString> textOf(const QVariant &v)
{
    if (Records::isAbsent(v))
        return std::nullopt;
    return v.toString();
}

} // namespace

ProgressSaver::ProgressSaver(QObject *parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, [this] { Coro::detach(save(), "periodic progress save"); });
}

bool ProgressSaver::shouldSave(qint64 position, qint64 lastSaved)
{
    // The distance counts both ways: after a save at 100, 104 is skipped, while 105 and a seek
    // back to 95 are saved.
    return std::llabs(position - lastSaved) >= 5 && position >= 10;
}

// Static, with its snapshot taken by value: nothing here depends on the saver still existing after
// a suspension.
QCoro::Task<> ProgressSaver::write(Snapshot s)
{
    // Offline (a downloaded film) the backend is away: the position waits to be sent, and the local
    // entry below is written all the same.
    co_await PlaybackPositionSync::instance()->save(s.userId, s.contentId, int(s.position));
    const QVariantMap &data = s.contentData;
    // One of these keys is enough, even with a null value. Without them only the progress is
    // updated, so placeholder titles such as "Movie" are not written.
    const bool describes = data.contains(QStringLiteral("thumbnail_url")) || data.contains(QStringLiteral("poster_path"))
                           || data.contains(QStringLiteral("cover_image_url")) || data.contains(QStringLiteral("title"));
    const QString type = s.contentType.toString();
    auto *store = ContinueWatchingService::instance();
    if (data.isEmpty() || !describes) {
        co_await store->updateProgressOnly(s.position, s.contentId, s.duration, type);
        co_return;
    }
    std::optional<QString> vjName;
    const QVariant vjs = data.value(QStringLiteral("vjs"));
    if (!Records::isAbsent(vjs) && !Records::isAbsent(vjs.toMap().value(QStringLiteral("name"))))
        vjName = vjs.toMap().value(QStringLiteral("name")).toString();
    // Described content of a type other than movie or episode gets no local entry, only the
    // position sync above.
    if (type == QLatin1String("movie")) {
        co_await store->updateMovieProgress(
            s.contentId, textOf(data.value(QStringLiteral("title"))).value_or(QStringLiteral("Movie")),
            textOf(data.value(QStringLiteral("thumbnail_url"))), textOf(data.value(QStringLiteral("poster_path"))),
            textOf(data.value(QStringLiteral("cover_image_url"))), textOf(data.value(QStringLiteral("backdrop_path"))),
            s.position, s.duration, vjName);
    } else if (type == QLatin1String("episode")) {
        const QVariantMap series = data.value(QStringLiteral("series_data")).toMap();
        // The episode's own value wins; the nested series record fills in only where that is
        // absent.
        auto pick = [&](const char *key) {
            auto own = textOf(data.value(QString::fromLatin1(key)));
            return own ? own : textOf(series.value(QString::fromLatin1(key)));
        };
        auto thumbnail = pick("thumbnail_url");
        if (!thumbnail)
            thumbnail = textOf(data.value(QStringLiteral("series_thumbnail_url")));
        // The details page hands the series record with the episode's own fields on top: its
        // title is "episode_title" ("title" is the series' title there).
        auto episodeTitle = textOf(data.value(QStringLiteral("episode_title")));
        if (!episodeTitle)
            episodeTitle = textOf(data.value(QStringLiteral("title")));
        co_await store->updateEpisodeProgress(
            s.contentId, episodeTitle.value_or(QStringLiteral("Episode")), thumbnail,
            pick("poster_path"), pick("cover_image_url"), pick("backdrop_path"), s.position, s.duration, vjName,
            textOf(data.value(QStringLiteral("series_id"))).value_or(QString()),
            textOf(data.value(QStringLiteral("season_id"))), Records::integer(data.value(QStringLiteral("episode_number"))),
            Records::integer(data.value(QStringLiteral("season_number"))),
            textOf(data.value(QStringLiteral("series_title"))).value_or(QStringLiteral("Series")));
    }
}

QCoro::Task<> ProgressSaver::save()
{
    if (!m_source)
        co_return;
    const Source now = m_source();
    if (Records::isAbsent(now.contentId) || now.userId.isEmpty())
        co_return;
    // Left for the next episode: saved at its full length, so the continue-watching list takes
    // it as finished (the continue-watching list drops it). Still at least 10 s in, but without the 5-s step.
    const bool finished = m_finished && qint64(now.duration) >= 1;
    const qint64 p = finished ? qint64(now.duration) : qint64(now.position);
    // A finished title of 1500 s is saved once at 1500; later calls find p equal to the last saved
    // position and stop.
    if (finished ? (p < 10 || p == m_lastSavedPosition) : !shouldSave(p, m_lastSavedPosition))
        co_return;
    // An unknown duration (below 1 s) is stored as one hour.
    Snapshot snapshot{now.userId, now.contentId.toString(), now.contentType, now.contentData, p,
                      qint64(now.duration) < 1 ? 3600 : qint64(now.duration)};
    // The saver may be destroyed while the write is suspended, so its members are touched
    // afterwards only through this pointer.
    QPointer<ProgressSaver> self(this);
    try {
        co_await m_writer(std::move(snapshot));
        if (self) {
            // Read again after the write: if saving 100 took until 103, the next save is due from
            // 108.
            self->m_lastSavedPosition = finished ? p : qint64(self->m_source().position);
            emit self->saved(p);
        }
    } catch (...) {
        // The last saved position stays as it was, so a later save can try again.
        qCWarning(lcPlayer).noquote() << tag << "Error saving watch progress:" << errorText(std::current_exception());
    }
}
