/*
 * Keeps playback in step with the network by way of a few flags and two single-shot timers. Status
 * changes reach handle(), which records either a video not yet opened (m_waiting) or one paused by
 * a loss (m_paused), and the return to "connected" acts on whichever is set. The hooks must be set
 * before start(), which may call open at once. After stop() nothing restarts the object.
 */
#include "ConnectivityPause.h"

#include "core/services/device/ConnectivityService.h"
#include "player/LogCategories.h"

namespace {

const QString tag = QStringLiteral("VideoPlayerPage -");

} // namespace

ConnectivityPause::ConnectivityPause(QObject *parent) : QObject(parent)
{
    m_bannerTimer.setSingleShot(true);
    connect(&m_bannerTimer, &QTimer::timeout, this, [this] { showBanner(false, false); });
    m_resumeTimer.setSingleShot(true);
    connect(&m_resumeTimer, &QTimer::timeout, this, [this] {
        if (m_stopped)
            return;
        m_hooks.player.play();
        showBanner(true, true);
        m_bannerTimer.start(m_delays.bannerMs);
    });
}

void ConnectivityPause::start(bool local)
{
    if (m_stopped)
        return;
    m_local = local;
    auto *connectivity = ConnectivityService::instance();
    // Drops the connection of an earlier start(), so that a status change is not handled twice.
    disconnect(m_serviceConnection);
    m_serviceConnection =
        connect(connectivity, &ConnectivityService::statusChanged, this, [this](ConnectivityStatus status) {
            handle(status == ConnectivityStatus::connected      ? QStringLiteral("connected")
                   : status == ConnectivityStatus::disconnected ? QStringLiteral("disconnected")
                                                                : QStringLiteral("checking"));
        });
    if (connectivity->isConnected() || local) {
        m_hooks.open();
    } else {
        qCDebug(lcPlayer).noquote() << tag << "No connection - waiting before opening the video";
        m_waiting = true;
        showBanner(true, false);
    }
}

void ConnectivityPause::handle(const QString &status)
{
    // Losing the network neither pauses a file on this machine nor puts the banner over it.
    if (m_stopped || m_local)
        return;
    if (status == QLatin1String("disconnected")) {
        // The return cleared m_paused when it started this timer, and the player is not yet
        // playing, so the check below would not set the flag again.
        if (m_resumeTimer.isActive()) {
            // Lost again before the video played on: it stays paused until the next return.
            m_resumeTimer.stop();
            m_paused = true;
        }
        // A video that was already paused leaves m_paused unset, so the return does not start it
        // against the user's wish.
        if (m_hooks.player.playing()) {
            m_paused = true;
            m_hooks.player.pause();
        }
        m_bannerTimer.stop();
        showBanner(true, false);
    } else if (status == QLatin1String("connected")) {
        // "checking" matches neither branch and leaves banner, flags and timers as they are.
        m_bannerTimer.stop();
        showBanner(false, false);
        if (m_waiting) {
            // Opened while offline: open the video now that the connection is back.
            m_waiting = false;
            m_hooks.open();
        } else if (m_paused) {
            m_paused = false;
            m_resumeTimer.start(m_delays.resumeMs);
        }
    }
}

void ConnectivityPause::stop()
{
    m_stopped = true;
    disconnect(m_serviceConnection);
    m_bannerTimer.stop();
    m_resumeTimer.stop();
}

void ConnectivityPause::showBanner(bool visible, bool success)
{
    m_bannerVisible = visible;
    m_bannerSuccess = success;
    emit changed();
}
