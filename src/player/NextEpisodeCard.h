#pragma once

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "core/backend/ContentRecord.h"
#include "core/services/watching/Episodes.h"
#include "core/mixins/PlayButtonLoadingMixin.h"

// The player's next-episode card. For an episode, the episode that follows is looked up once the
// video is open (Episodes::findNext). When one exists, the card shows 10 s before the end
// (at the end for media shorter than 20 s): "Next episode: {season}x{episode} {title}", a
// countdown, "Play now" and "Cancel". The countdown holds while the user has paused; seeking back
// out of the last 10 s hides the card and resets it. When the countdown runs out, or on "Play
// now" (or the desktop's Next media key), the owner's start action runs under a play guard (one
// start at a time; a failure shows "Failed to start video: …"). "Cancel" hides the card for the
// rest of this video; without a next episode nothing shows and nothing happens.
class NextEpisodeCard : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player page owns its next-episode card")
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY changed)
    // "Starts in 7 s" ("Starting…" once it starts), and the share of the countdown left (1 to 0).
    Q_PROPERTY(QString countdownText READ countdownText NOTIFY changed)
    Q_PROPERTY(double countdownLeft READ countdownLeft NOTIFY changed)
    Q_PROPERTY(bool starting READ starting NOTIFY changed)

public:
    static constexpr int kCountdownSeconds = 10;
    // Media shorter than this shows the card only at its end.
    static constexpr double kShortMediaSeconds = 20;

    using Next = Episodes::Next;
    using Start = std::function<QCoro::Task<>(Next next)>;

    // ---- Rules on plain values
    // "Next episode: 2x1 Pilot" (the episode's "title", else "Episode {n}").
    static QString cardText(const ContentRecord &episode);
    // Whether the card is due at this point of the video.
    static bool isDue(double position, double duration, bool ended);

    explicit NextEpisodeCard(QObject *parent = nullptr);

    void setStart(Start start) { m_start = std::move(start); }
    void setTickMs(int ms) { m_tickMs = ms; }
    // The episode that follows (none: the card never shows).
    void setNext(std::optional<Next> next);
    const std::optional<Next> &next() const { return m_next; }
    // Where the video is: called on every change of position, duration, playing or its end.
    void setTimeline(double position, double duration, bool playing, bool ended);

    bool available() const { return m_next.has_value(); }
    bool shown() const { return m_shown; }
    QString text() const;
    int secondsLeft() const { return m_secondsLeft; }
    QString countdownText() const;
    double countdownLeft() const { return double(m_secondsLeft) / kCountdownSeconds; }
    bool starting() const { return m_guard.isRunning(); }
    bool isCancelled() const { return m_cancelled; }

    Q_INVOKABLE void playNow();
    Q_INVOKABLE void cancel();
    // Shows the card and starts its countdown now, before the last 10 s (the user skipped the
    // closing credits); seeking back before this point takes it away again.
    void showNow();

signals:
    void changed();

private:
    void update();
    void tick();
    QCoro::Task<> startNext();

    std::optional<Next> m_next;
    Start m_start;
    PlayButtonLoadingMixin m_guard;
    QTimer m_timer;
    int m_tickMs = 1000;
    double m_position = 0;
    double m_duration = 0;
    bool m_playing = false;
    bool m_ended = false;
    bool m_shown = false;
    bool m_cancelled = false;
    std::optional<double> m_shownFrom; // shown early, from this position on
    int m_secondsLeft = kCountdownSeconds;
};
