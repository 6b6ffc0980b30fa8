#include "NextEpisodeCard.h"

#include "core/services/catalogue/VideoService.h"
#include "core/utils/Coro.h"
#include "core/utils/Records.h"
#include "player/LogCategories.h"
#include "screens/details/UnifiedDetailsScreenController.h"

#include <QDebug>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace {

const QString tag = QStringLiteral("NextEpisodeCard -");

// A number of a record ("episode_number", "order"): integers as they are, numeric text parsed.
std::optional<qint64> numberOf(const QVariant &value)
{
    if (Records::isAbsent(value))
        return std::nullopt;
    bool ok = false;
    const qint64 n = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

QString idOf(const ContentRecord &record)
{
    const QVariant id = record.value(QStringLiteral("id"));
    return Records::isAbsent(id) ? QString() : id.toString();
}

} // namespace

// ---- Rules on plain values

QString NextEpisodeCard::cardText(const ContentRecord &episode)
{
    auto part = [&](const char *key) {
        const auto n = numberOf(episode.value(QString::fromLatin1(key)));
        return n ? QString::number(*n) : QStringLiteral("?");
    };
    const QVariant title = episode.value(QStringLiteral("title"));
    const QString shownTitle = Records::isAbsent(title) || title.toString().trimmed().isEmpty()
                                   ? QStringLiteral("Episode %1").arg(part("episode_number"))
                                   : title.toString();
    return QStringLiteral("Next episode: %1x%2 %3").arg(part("season_number"), part("episode_number"), shownTitle);
}

bool NextEpisodeCard::isDue(double position, double duration, bool ended)
{
    if (ended)
        return true;
    if (duration < kShortMediaSeconds)
        return false;
    return duration - position <= kCountdownSeconds;
}

std::optional<ContentRecord> NextEpisodeCard::nextInSeason(const ContentRecordList &episodes,
                                                           const ContentRecord &current)
{
    const ContentRecordList sorted = UnifiedDetailsScreenController::sortEpisodes(episodes);
    const QString currentId = idOf(current);
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        if (idOf(sorted.at(i)) == currentId)
            return i + 1 < sorted.size() ? std::optional<ContentRecord>(sorted.at(i + 1)) : std::nullopt;
    }
    // The episode is not among the published ones: the first with a higher number follows it.
    const auto number = numberOf(current.value(QStringLiteral("episode_number")));
    if (!number)
        return std::nullopt;
    for (const ContentRecord &e : sorted) {
        const auto n = numberOf(e.value(QStringLiteral("episode_number")));
        if (n && *n > *number)
            return e;
    }
    return std::nullopt;
}

ContentRecordList NextEpisodeCard::seasonsAfter(const ContentRecordList &seasons, const QString &seasonId,
                                                const QVariant &seasonOrder)
{
    // First to last by "order" (the details page lists them last to first); without an order last.
    ContentRecordList sorted = seasons;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ContentRecord &a, const ContentRecord &b) {
        const auto oa = numberOf(a.value(QStringLiteral("order")));
        const auto ob = numberOf(b.value(QStringLiteral("order")));
        if (!oa || !ob)
            return oa.has_value() && !ob.has_value();
        return *oa < *ob;
    });
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        if (idOf(sorted.at(i)) == seasonId)
            return sorted.mid(i + 1);
    }
    // The season is not among the published ones: those with a higher order follow it.
    const auto order = numberOf(seasonOrder);
    ContentRecordList after;
    if (order) {
        for (const ContentRecord &s : std::as_const(sorted)) {
            const auto o = numberOf(s.value(QStringLiteral("order")));
            if (o && *o > *order)
                after.append(s);
        }
    }
    return after;
}

QCoro::Task<std::optional<NextEpisodeCard::Next>> NextEpisodeCard::findNext(QString episodeId)
{
    const auto current = co_await VideoService::getVideoMetadata(episodeId, QStringLiteral("episode"));
    if (!current)
        co_return std::nullopt;
    const QVariantMap seasonRow = current->value(QStringLiteral("seasons")).toMap();
    ContentRecord series = seasonRow.value(QStringLiteral("series")).toMap();
    const QString seasonId = current->value(QStringLiteral("season_id")).toString();
    const QString seriesId = seasonRow.value(QStringLiteral("series_id")).toString();
    if (seasonId.isEmpty() || seriesId.isEmpty())
        co_return std::nullopt;
    ContentRecord season = seasonRow;
    season.remove(QStringLiteral("series"));

    const ContentRecordList episodes = co_await VideoService::getEpisodesBySeasonId(seasonId);
    if (const auto next = nextInSeason(episodes, *current))
        co_return Next{*next, season, series};

    const ContentRecordList seasons = co_await VideoService::getSeriesSeasons(seriesId);
    for (const ContentRecord &later : seasonsAfter(seasons, seasonId, seasonRow.value(QStringLiteral("order")))) {
        const ContentRecordList laterEpisodes =
            UnifiedDetailsScreenController::sortEpisodes(co_await VideoService::getEpisodesBySeasonId(idOf(later)));
        if (!laterEpisodes.isEmpty())
            co_return Next{laterEpisodes.first(), later, series};
    }
    co_return std::nullopt;
}

// ---- The card

NextEpisodeCard::NextEpisodeCard(QObject *parent) : QObject(parent), m_guard(this, [this] { emit changed(); })
{
    connect(&m_timer, &QTimer::timeout, this, &NextEpisodeCard::tick);
}

void NextEpisodeCard::setNext(std::optional<Next> next)
{
    m_next = std::move(next);
    if (m_next)
        qCInfo(lcPlayer).noquote() << tag << cardText(m_next->episode);
    update();
    emit changed();
}

QString NextEpisodeCard::text() const
{
    return m_next ? cardText(m_next->episode) : QString();
}

QString NextEpisodeCard::countdownText() const
{
    return starting() ? QStringLiteral("Starting…") : QStringLiteral("Starts in %1 s").arg(m_secondsLeft);
}

void NextEpisodeCard::setTimeline(double position, double duration, bool playing, bool ended)
{
    m_position = position;
    m_duration = duration;
    m_playing = playing;
    m_ended = ended;
    update();
}

void NextEpisodeCard::update()
{
    const bool starting = m_guard.isRunning();
    if (m_shownFrom && m_position < *m_shownFrom - 1.0)
        m_shownFrom.reset();
    const bool due = m_next && !m_cancelled && (starting || m_shownFrom || isDue(m_position, m_duration, m_ended));
    if (due != m_shown) {
        m_shown = due;
        m_secondsLeft = kCountdownSeconds;
        emit changed();
    }
    // The countdown runs while the video plays or has ended, and holds while the user has paused.
    const bool run = m_shown && !starting && (m_playing || m_ended);
    if (run && !m_timer.isActive())
        m_timer.start(m_tickMs);
    else if (!run)
        m_timer.stop();
}

void NextEpisodeCard::tick()
{
    if (!m_shown)
        return;
    m_secondsLeft = std::max(0, m_secondsLeft - 1);
    emit changed();
    if (m_secondsLeft == 0)
        playNow();
}

void NextEpisodeCard::playNow()
{
    if (!m_next || !m_start || m_guard.isRunning())
        return;
    Coro::detach(startNext(), "next episode");
}

QCoro::Task<> NextEpisodeCard::startNext()
{
    QPointer<NextEpisodeCard> self(this);
    const Next next = *m_next;
    auto run = m_guard.playWithLoading([start = m_start, next] { return start(next); }, idOf(next.episode));
    update(); // the card stays, without its countdown, while the episode starts
    co_await std::move(run);
    if (!self)
        co_return;
    // Still here: the episode did not open (its message was shown); the card does not come back.
    m_cancelled = true;
    update();
}

void NextEpisodeCard::showNow()
{
    if (!m_next || m_cancelled || m_shown)
        return;
    m_shownFrom = m_position;
    update();
}

void NextEpisodeCard::cancel()
{
    m_cancelled = true;
    update();
}
