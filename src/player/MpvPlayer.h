#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>

struct mpv_handle;
struct mpv_event;

// The libmpv core handle, shared by the player and the render surfaces drawing it. The handle is
// destroyed (mpv_terminate_destroy) only when the last owner lets it go, so a surface always
// frees its render context before the core goes away.
//
// The last owner may be the OpenGL renderer on the scene graph's render thread, where libmpv
// allows only render calls and where waiting for the core to shut down would hold up a frame (and
// the UI thread, which waits for the render thread). So the core is never ended by the thread
// that lets it go: make() hands the end to a worker thread.
class MpvHandle
{
public:
    // A shared handle whose core ends on a worker thread when the last owner lets it go.
    static std::shared_ptr<MpvHandle> make(mpv_handle *handle);
    // Blocks until every core handed to the worker so far has ended (tests, orderly exit).
    static void waitForEndedCores();
    // Tests: called with each handle on the thread that ends its core, just before it ends it.
    static void setEndObserverForTesting(std::function<void(const MpvHandle *)> observer);

    explicit MpvHandle(mpv_handle *handle) : m_handle(handle) {}
    ~MpvHandle();
    MpvHandle(const MpvHandle &) = delete;
    MpvHandle &operator=(const MpvHandle &) = delete;
    mpv_handle *get() const { return m_handle; }

    // New video frames a render surface has drawn so far; counted on the thread that draws, at
    // the moment it draws (diagnostics and the benchmark read it from any thread).
    void countRenderedFrame() { m_renderedFrames.fetch_add(1, std::memory_order_relaxed); }
    quint64 renderedFrames() const { return m_renderedFrames.load(std::memory_order_relaxed); }

private:
    mpv_handle *m_handle;
    std::atomic<quint64> m_renderedFrames{0};
};

// One libmpv player: opens a URL (with optional HTTP headers), plays, pauses, seeks, and reports
// position, duration, playing, buffering and error texts as signals on the UI thread. mpv's own
// threads wake the UI thread through a queued call; no call here waits on the UI thread for the
// core. The picture is drawn by a render surface (MpvVideoItem) that attaches to the player.
//
// The engine's log lines are printed with credentials and keys redacted.
class MpvPlayer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Players are created by the player page")
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)
    Q_PROPERTY(bool buffering READ isBuffering NOTIFY bufferingChanged)
    Q_PROPERTY(double volume READ volume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ isMuted NOTIFY mutedChanged)
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged)
    // "hardware (vaapi)", "software", or empty before a video is decoded.
    Q_PROPERTY(QString decoder READ decoder NOTIFY decoderChanged)

public:
    struct Options
    {
        QString mediaTitle;
        QString logLevel = QStringLiteral("info");
        qint64 demuxerMaxBytes = 32 * 1024 * 1024;
        // The engine's hardware decoding: "no", "auto-safe" (a decoder known to work, else
        // software) or any value the engine takes.
        QString hwdec = QStringLiteral("auto-safe");
        // Further engine options (name, value), set before the core starts (subtitle style).
        QList<std::pair<QByteArray, QByteArray>> extraOptions;
        QStringList protocols = {QStringLiteral("udp"),  QStringLiteral("rtp"),  QStringLiteral("tcp"),
                                 QStringLiteral("tls"),  QStringLiteral("data"), QStringLiteral("file"),
                                 QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("crypto")};
    };

    // One entry of the engine's track list. Ids are the engine's own (1-based per type).
    struct Track
    {
        int id = 0;
        QString type; // "audio", "sub" or "video"
        QString title;
        QString language;
        QString codec;
        bool selected = false;
        bool external = false;
    };

    // One chapter of the media: where it starts and its title (may be empty).
    struct Chapter
    {
        double time = 0;
        QString title;
    };

    // Creates and initialises the core; isValid() tells whether that worked.
    explicit MpvPlayer(const Options &options, QObject *parent = nullptr);
    ~MpvPlayer() override;

    bool isValid() const { return bool(m_handle); }
    std::shared_ptr<MpvHandle> handle() const { return m_handle; }

    // Loads the URL (paused on its first frame) and completes when it is ready to play; fails
    // with the engine's error text. Headers are "Name: value" lines sent with every request.
    QCoro::Task<> open(QString url, QStringList httpHeaders = {});
    QCoro::Task<> play();
    QCoro::Task<> pause();
    QCoro::Task<> seek(double seconds);
    void setVolume(double volume);
    void setMuted(bool muted);
    // "contain" (whole picture, black bars), "cover" (fills, crops) or "fill" (stretches).
    void setFit(const QString &fit);
    // Selects a track of the media; 0 turns that kind off.
    void setAudioTrack(int id);
    void setSubtitleTrack(int id);
    void setSubtitlesVisible(bool visible);
    void setSpeed(double speed);
    // Moves to the next (+1) or previous (-1) chapter, as the engine's PgDn/PgUp do.
    void stepChapter(int direction);
    // Sets one of the engine's properties by its text form (subtitle style and the like).
    void setOption(const char *name, const QByteArray &value);
    // Loads a subtitle file (a local path) and selects it.
    QCoro::Task<> addSubtitleFile(QString path);
    // The engine's property as a variant (synchronous; numbers, texts, flags); invalid when the
    // engine has no value for it now.
    QVariant property(const char *name) const;
    // Whether this engine has an option of that name (engines of different versions differ).
    bool knowsOption(const QByteArray &name) const;

    // Stops playback and lets the core go; every pending request completes with a failure.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    double position() const { return m_position; }
    double duration() const { return m_duration; }
    bool isPlaying() const { return m_playing; }
    bool isBuffering() const { return m_buffering; }
    double volume() const { return m_volume; }
    bool isMuted() const { return m_muted; }
    double speed() const { return m_speed; }
    // The media's tracks as the engine last reported them; the selected ids (0: none).
    const QList<Track> &tracks() const { return m_tracks; }
    int audioTrack() const { return m_audioTrack; }
    int subtitleTrack() const { return m_subtitleTrack; }
    bool subtitlesVisible() const { return m_subtitlesVisible; }
    const QList<Chapter> &chapters() const { return m_chapters; }
    // The chapter playing now (index into chapters(), -1 before the first or without chapters).
    int chapter() const { return m_chapter; }

    // Render surfaces report here (any thread).
    void reportRenderContext(bool attached);
    void reportFrameRendered();
    bool hasRenderContext() const { return m_renderAttached; }
    bool hasRenderedFrame() const { return m_frameRendered; }
    // Completes when a surface has attached or the time is up (so the first frame is not lost to a
    // core that opened before its surface existed).
    QCoro::Task<> waitForRenderContext(int timeoutMs);

    // Sets the HTTP header lines ("Name: value") a core sends with every request.
    static void setHttpHeaders(mpv_handle *handle, const QStringList &headers);

    // The engine's error text for a failed load: the most telling line it logged, and its reason.
    static QString composeErrorText(const QStringList &loggedErrors, const QString &reason);
    // The decoder in use as the overlay names it, from the engine's "hwdec-current" ("no" or
    // empty: software).
    static QString decoderName(const QString &current);
    // The log line that says how a video is decoded: hardware and which, or software and why.
    static QString decoderLogLine(const QString &requested, const QString &current, const QString &codec);

    QString decoder() const { return m_decoder; }
    QString hwdecRequested() const { return m_hwdecRequested; }

signals:
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void volumeChanged();
    void mutedChanged();
    void speedChanged();
    void decoderChanged();
    // The chapter list or the chapter playing changed.
    void chaptersChanged();
    // The track list, a selected track or the subtitles' visibility changed.
    void tracksChanged();
    void errorOccurred(const QString &text);
    void fileLoaded();
    void endReached();
    void renderContextChanged();
    void frameRendered();
    void disposing();

private:
    void processEvents();
    void handleEvent(const mpv_event &event);
    QFuture<int> request(const QList<QByteArray> &command);
    QFuture<int> setPropertyAsync(const char *name, const QByteArray &value);
    QCoro::Task<> awaitRequest(QFuture<int> future, QString what);
    void finishRequest(quint64 id, int error);
    // Registers a request under a fresh id and hands the id to `send` (which starts it in mpv and
    // gives mpv's result); the future ends with mpv's answer, or at once with an error.
    template<typename Send>
    QFuture<int> submit(Send send);
    void finishLoad(const QString &error);
    void updatePlaying();
    void setBuffering(bool buffering);
    void updateDecoder(const QString &current);

    std::shared_ptr<MpvHandle> m_handle;
    std::map<quint64, QPromise<int>> m_pending;
    quint64 m_nextRequest = 100;
    std::optional<QPromise<QString>> m_load;
    QStringList m_loggedErrors;
    bool m_disposed = false;
    bool m_loaded = false;
    bool m_paused = true;
    bool m_eof = false;
    bool m_playing = false;
    bool m_buffering = false;
    bool m_pausedForCache = false;
    double m_position = 0;
    double m_duration = 0;
    double m_volume = 100;
    bool m_muted = false;
    double m_speed = 1.0;
    QList<Track> m_tracks;
    int m_audioTrack = 0;
    int m_subtitleTrack = 0;
    bool m_subtitlesVisible = true;
    QList<Chapter> m_chapters;
    int m_chapter = -1;
    QString m_hwdecRequested;
    QString m_decoder;
    bool m_decoderLogged = false;
    std::atomic<bool> m_renderAttached{false};
    bool m_frameRendered = false;
};
