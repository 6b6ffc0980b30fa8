#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "player/PlayerHooks.h"

// Holds the player around losses of the network, following the connectivity service. A page
// started offline shows the banner and opens its video once the connection is back. A loss
// shows the banner and pauses what plays; the return hides it and, when this paused the video,
// plays it again after the resume delay with the banner's "back" form shown for a while. A file
// on this machine needs no network: it opens at once, and losses neither pause it nor show the
// banner.
class ConnectivityPause : public QObject
{
    Q_OBJECT

public:
    // What it works on: the player, and how to open the video.
    struct Hooks
    {
        PlayerHooks player;
        std::function<void()> open;
    };

    struct Delays
    {
        int resumeMs = 500; // from the return to playing again
        int bannerMs = 2000; // how long the "back" banner shows
    };

    explicit ConnectivityPause(QObject *parent = nullptr);

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    void setDelays(Delays delays) { m_delays = delays; }

    // Follows the connectivity service from now on, and opens at once when connected or `local`
    // (a file on this machine), else waits for the connection with the banner up.
    void start(bool local);
    // "connected", "disconnected" or "checking".
    void handle(const QString &status);
    // The page closed: no pause, resume, open or banner follows.
    void stop();

    bool bannerVisible() const { return m_bannerVisible; }
    // The banner says the connection is back (else that it is lost).
    bool bannerSuccess() const { return m_bannerSuccess; }
    // Paused by a loss, to be played again on the return.
    bool paused() const { return m_paused; }

signals:
    // The banner changed.
    void changed();

private:
    void showBanner(bool visible, bool success);

    Hooks m_hooks;
    Delays m_delays;
    QTimer m_bannerTimer;
    QTimer m_resumeTimer;
    QMetaObject::Connection m_serviceConnection;
    bool m_stopped = false;
    bool m_local = false;
    bool m_waiting = false;
    bool m_paused = false;
    bool m_bannerVisible = false;
    bool m_bannerSuccess = false;
};
