#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class MpvPlayer;

// The opening of one video in the player: an engine is made, the picture's surface is waited for
// briefly, a URL on the media host is checked with a HEAD request carrying the host's credentials
// and opened with them (in the URL, else as an Authorization header; any other host gets none),
// then after the start-seek delay it seeks to the start position ("Resumed from …") and plays.
// Whatever fails on the way, and what the engine reports as an error afterwards, becomes plain
// words for the page (errorMessage).
class PlaybackOpening : public QObject
{
    Q_OBJECT

public:
    // A time as the page shows it: "mm:ss", from an hour on "hh:mm:ss" (negative: "00:00").
    static QString formatDuration(qint64 seconds);
    // The engine error or exception text in plain words.
    static QString friendlyErrorMessage(const QString &errorText);
    static bool isMediaHostUrl(const QUrl &url, const QString &mediaHost);
    // The URL with the media host's user name and password as its user-info part; nothing when
    // it cannot be rebuilt.
    static std::optional<QString> withCredentials(const QString &url, const QString &user, const QString &password);
    static QString basicAuthorization(const QString &user, const QString &password);
    // HEAD with the media host's credentials within `timeoutMs`: true for 200 and 206.
    static QCoro::Task<bool> probeAccess(QString url, int timeoutMs);

    struct Delays
    {
        int surfaceWaitMs = 2000;
        int probeTimeoutMs = 5000;
        int startSeekDelayMs = 300;
    };
    // What it works with.
    struct Hooks
    {
        // A new engine, connected to the page; null when the engine could not start.
        std::function<MpvPlayer *()> createPlayer;
        // Whether an engine error is left alone now (playback paused while the window was away);
        // unset: never.
        std::function<bool()> errorsHeld;
    };

    explicit PlaybackOpening(QObject *parent = nullptr);

    void setHooks(Hooks hooks) { m_hooks = std::move(hooks); }
    void setDelays(Delays delays) { m_delays = delays; }

    // Opens `url` and plays it, from `startSeconds` when that is past 0.
    QCoro::Task<> open(QString url, std::optional<qint64> startSeconds);
    // The page closed: nothing of an opening under way happens any more, and no error is shown.
    void stop();

    // An opening has begun.
    bool begun() const { return m_begun; }
    // Until the video is open or has failed (also before the opening begins).
    bool initialising() const { return m_initialising; }
    bool hasError() const { return m_hasError; }
    QString errorMessage() const { return m_errorMessage; }
    // The address and header lines the engine opened the video with (credentials included).
    QString openedUrl() const { return m_openedUrl; }
    QStringList openedHeaders() const { return m_openedHeaders; }

signals:
    // initialising, hasError or errorMessage changed.
    void changed();
    // The opening or playback failed; changed() follows.
    void failed();
    // The start seek landed at this second (before its note shows).
    void seekedToStart(qint64 seconds);
    // The first play request of the opening completed.
    void startedPlaying();

private:
    void onEngineError(const QString &text);
    void fail(const QString &errorText);

    Hooks m_hooks;
    Delays m_delays;
    bool m_stopped = false;
    bool m_begun = false;
    bool m_initialising = true;
    bool m_hasError = false;
    QString m_errorMessage;
    QString m_openedUrl;
    QStringList m_openedHeaders;
};
