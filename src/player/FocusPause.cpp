/*
 * Pauses and resumes the player from the lifecycle states passed to handle(). An "inactive" state
 * only starts a timer, while "hidden", "paused" and "detached" act at once and stop that timer.
 * m_paused remembers that the pause came from here, so "resumed" never restarts a video that was
 * paused elsewhere. After stop(), the timer and the delayed resume do nothing.
 */
#include "FocusPause.h"

#include "player/LogCategories.h"

namespace {

const QString tag = QStringLiteral("VideoPlayerPage -");

} // namespace

FocusPause::FocusPause(QObject *parent) : QObject(parent)
{
    m_inactiveTimer.setSingleShot(true);
    connect(&m_inactiveTimer, &QTimer::timeout, this, [this] {
        if (m_stopped)
            return;
        if (m_lastState == QLatin1String("inactive") && m_hooks.player.playing()) {
            qCDebug(lcPlayer).noquote() << tag << "Window inactive for a while - pausing";
            m_paused = true;
            m_hooks.player.pause();
            m_hooks.save();
        } else {
            qCDebug(lcPlayer).noquote() << tag << "Brief focus change - playback continues";
        }
    });
}

void FocusPause::handle(const QString &state)
{
    if (m_stopped)
        return;
    if (!m_seen) {
        // The first event arrives while the window starts up: it is only recorded.
        m_seen = true;
        m_lastState = state;
        return;
    }
    if (state == QLatin1String("inactive")) {
        // Starting a running timer begins the delay anew, so repeated "inactive" events push the
        // pause back.
        m_inactiveTimer.start(m_inactiveMs);
    } else if (state == QLatin1String("hidden") || state == QLatin1String("paused")) {
        m_inactiveTimer.stop();
        if (m_hooks.player.playing()) {
            m_paused = true;
            m_hooks.player.pause();
            m_hooks.save();
        }
    } else if (state == QLatin1String("resumed")) {
        m_inactiveTimer.stop();
        if (m_paused && !m_hooks.player.playing()) {
            // Both flags are checked again after the delay, because stop() or playbackStarted()
            // may have run meanwhile and either one cancels the play().
            QTimer::singleShot(m_resumeMs, this, [this] {
                if (!m_stopped && m_paused) {
                    m_hooks.player.play();
                    m_paused = false;
                }
            });
        } else {
            qCDebug(lcPlayer).noquote() << tag << "Resumed - nothing to restart";
        }
    } else if (state == QLatin1String("detached")) {
        m_inactiveTimer.stop();
        if (m_hooks.player.playing())
            m_hooks.player.pause();
        m_hooks.save();
    }
    m_lastState = state;
}

void FocusPause::playbackStarted()
{
    if (m_lastState == QLatin1String("resumed"))
        m_paused = false;
}

void FocusPause::stop()
{
    m_stopped = true;
    m_inactiveTimer.stop();
}
