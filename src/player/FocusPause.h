#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "player/PlayerHooks.h"

// Pauses the player around the application's lifecycle: a window hidden, minimised or suspended
// pauses at once (and saves the position); a window that stays inactive pauses once the
// inactive delay has passed, a brief focus change does not; back in front, what this paused
// plays again after the resume delay. The first state reported only records how the window
// started.
class FocusPause : public QObject
{
    Q_OBJECT

public:
    // What it works on: the player, and how to save the position.
    struct Hooks
    {
        PlayerHooks player;
        std::function<void()> save;
    };

    explicit FocusPause(QObject *parent = nullptr);

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    void setDelays(int inactiveMs, int resumeMs)
    {
        m_inactiveMs = inactiveMs;
        m_resumeMs = resumeMs;
    }

    // "detached", "resumed", "inactive", "hidden" or "paused".
    void handle(const QString &state);
    // Playback started again: once back in front, a pause of this one's is over.
    void playbackStarted();
    // The page closed: no pause or resume follows.
    void stop();

    bool paused() const { return m_paused; }

private:
    Hooks m_hooks;
    int m_inactiveMs = 2000;
    int m_resumeMs = 100;
    QTimer m_inactiveTimer;
    bool m_stopped = false;
    bool m_paused = false;
    bool m_seen = false;
    QString m_lastState;
};
