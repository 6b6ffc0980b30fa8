/*
 * Decides when the next-episode card is visible and runs its countdown. Timeline, next episode,
 * cancel and early showing each change a field and then call update(), which works out visibility
 * and timer state afresh. The timer drives tick(), which at zero goes through playNow() to
 * startNext(), the coroutine that runs the owner's start action under m_guard. The running guard
 * feeds back into update(), which keeps the card up but stops its timer.
 */
#include "NextEpisodeCard.h"

#include "core/utils/Coro.h"
#include "core/utils/Records.h"
#include "player/LogCategories.h"

#include <QDebug>
#include <QPointer>
#include <cmath>

namespace {

const QString tag = QStringLiteral("NextEpisodeCard -");

} // namespace

// ---- Rules on plain values

QString NextEpisodeCard::cardText(const ContentRecord &episode)
{
    auto part = [&](const char *key) {
        const auto n = Episodes::numberOf(episode.value(QString::fromLatin1(key)));
        return n ? QString::number(*n) : QStringLiteral("?");
    };
    const QVariant title = episode.value(QStringLiteral("title"));
    const QString shownTitle = Records::isAbsent(title) || title.toString().trimmed().isEmpty()
                                   ? QStringLiteral("Episode %1").arg(part("episode_number"))
                                   : title.toString();
    return QStringLiteral("Next episode: %1x%2 %3").arg(part("season_number"), part("episode_number"), shownTitle);
}

// With 100 s of media the card is due from position 90 on; with 15 s it is due only once the video
// has ended. A duration still at 0 counts as short, so the card does not flash up before the
// length is known.
bool NextEpisodeCard::isDue(double position, double duration, bool ended)
{
    if (ended)
        return true;
    if (duration < kShortMediaSeconds)
        return false;
    return duration - position <= kCountdownSeconds;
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
    // A card shown early at 1200 s survives small steps back to 1199 s; going further back drops
    // the mark, and isDue alone decides again.
    if (m_shownFrom && m_position < *m_shownFrom - 1.0)
        m_shownFrom.reset();
    const bool due = m_next && !m_cancelled && (starting || m_shownFrom || isDue(m_position, m_duration, m_ended));
    if (due != m_shown) {
        m_shown = due;
        // Showing and hiding both refill the countdown, so a card that returns after a seek starts
        // at 10 again.
        m_secondsLeft = kCountdownSeconds;
        emit changed();
    }
    // The countdown runs while the video plays or has ended, and holds while the user has paused.
    const bool run = m_shown && !starting && (m_playing || m_ended);
    // An active timer is left alone: restarting it on each timeline change would keep pushing its
    // next tick back.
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
    // A copy, since setNext may replace m_next while the start is awaited.
    const Next next = *m_next;
    auto run = m_guard.playWithLoading([start = m_start, next] { return start(next); },
                                       Records::text(next.episode, QStringLiteral("id")));
    update(); // the card stays, without its countdown, while the episode starts
    co_await std::move(run);
    // The card can be destroyed during the wait, so members are touched only after this check.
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
