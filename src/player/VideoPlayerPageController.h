#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>
#include <QVariantMap>
#include <optional>

#include "player/ConnectivityPause.h"
#include "player/FocusPause.h"
#include "player/MpvPlayer.h"
#include "player/NextEpisodeCard.h"
#include "player/PlaybackOpening.h"
#include "player/ProgressSaver.h"
#include "player/ScreenSaverInhibitor.h"
#include "player/SeekPreview.h"
#include "player/SubtitleStyle.h"
#include "player/TrackMenu.h"

class MprisService;

// The full-window player page: opens one URL in the playback engine (PlaybackOpening: with the
// media host's credentials when the URL is on that host, then the start seek; engine errors in
// plain words), runs the controls overlay, pauses around connectivity losses (ConnectivityPause)
// and window focus changes (FocusPause), and saves the watch position every 10 seconds to the
// backend and to the local continue-watching list (ProgressSaver). For an episode it offers the
// next one near the end (NextEpisodeCard).
class VideoPlayerPageController : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // Arguments (set once, before start()).
    Q_PROPERTY(QString videoUrl MEMBER m_videoUrl NOTIFY argumentsChanged)
    Q_PROPERTY(QString title MEMBER m_title NOTIFY argumentsChanged)
    Q_PROPERTY(QVariant contentId MEMBER m_contentId NOTIFY argumentsChanged)
    Q_PROPERTY(QVariant contentType MEMBER m_contentType NOTIFY argumentsChanged)
    Q_PROPERTY(QVariantMap contentData MEMBER m_contentData NOTIFY argumentsChanged)
    Q_PROPERTY(QVariant startPosition MEMBER m_startPosition NOTIFY argumentsChanged)
    // An episode's series as the details page had it ({content, details}; may be empty), so the
    // next episode is described as the details page would describe it.
    Q_PROPERTY(QVariantMap series MEMBER m_series NOTIFY argumentsChanged)
    // The page item (its window is made full screen and followed for focus changes).
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChanged)

    Q_PROPERTY(MpvPlayer *player READ player NOTIFY playerChanged)
    Q_PROPERTY(bool initialising READ initialising NOTIFY stateChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY stateChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY stateChanged)
    Q_PROPERTY(bool fullScreen READ fullScreen NOTIFY stateChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY stateChanged)
    Q_PROPERTY(double volume READ volume NOTIFY stateChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY stateChanged)
    Q_PROPERTY(QString aspectName READ aspectName NOTIFY stateChanged)
    Q_PROPERTY(double aspectRatio READ aspectRatio NOTIFY stateChanged)
    Q_PROPERTY(QString aspectFit READ aspectFit NOTIFY stateChanged)
    Q_PROPERTY(bool networkBannerVisible READ networkBannerVisible NOTIFY stateChanged)
    Q_PROPERTY(bool networkBannerSuccess READ networkBannerSuccess NOTIFY stateChanged)
    Q_PROPERTY(double position READ position NOTIFY positionChanged)
    Q_PROPERTY(double duration READ duration NOTIFY positionChanged)
    Q_PROPERTY(int seekValue READ seekValue NOTIFY positionChanged)
    Q_PROPERTY(int seekMaximum READ seekMaximum NOTIFY positionChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY positionChanged)
    Q_PROPERTY(QVariantList aspectOptions READ aspectOptions CONSTANT)
    // The media's audio and subtitle tracks as menu entries: {id, label, selected}; the subtitle
    // list starts with "Off" (id 0).
    Q_PROPERTY(QVariantList audioTracks READ audioTracks NOTIFY tracksChanged)
    Q_PROPERTY(QVariantList subtitleTracks READ subtitleTracks NOTIFY tracksChanged)
    Q_PROPERTY(double speed READ speed NOTIFY speedChanged)
    // "1.5×" while the speed is not 1×, else empty.
    Q_PROPERTY(QString speedText READ speedText NOTIFY speedChanged)
    // The speed menu: {value, label}.
    Q_PROPERTY(QVariantList speedOptions READ speedOptions CONSTANT)
    // The next-episode card (episodes only; never shown for anything else).
    Q_PROPERTY(NextEpisodeCard *nextEpisode READ nextEpisode CONSTANT)
    // The media's chapters as marks on the timeline: {time, fraction, title}; empty without
    // chapters.
    Q_PROPERTY(QVariantList chapterMarks READ chapterMarks NOTIFY chaptersChanged)
    // "Skip intro" while an opening chapter plays, "Skip credits" while closing credits play and
    // an episode follows (until its card shows), else empty.
    Q_PROPERTY(QString skipText READ skipText NOTIFY skipChanged)
    // The subtitle style ({size, color, background, outline, position, overrideStyled}) and the
    // menu's choices per field ({size: [{value, label}], color: …, background: …, position: …}).
    Q_PROPERTY(QVariantMap subtitleStyle READ subtitleStyle NOTIFY subtitleStyleChanged)
    // The share of the picture's height, from its bottom, that the bottom controls cover (set by
    // the view): while the controls show, subtitles move up above them.
    Q_PROPERTY(double controlsCover READ controlsCover WRITE setControlsCover NOTIFY controlsCoverChanged)
    Q_PROPERTY(QVariantMap subtitleStyleChoices READ subtitleStyleChoices CONSTANT)
    // The statistics panel (key i): shown or not, and its rows ({label, value}), refreshed once a
    // second while it is shown.
    Q_PROPERTY(bool statisticsVisible READ statisticsVisible NOTIFY statisticsChanged)
    Q_PROPERTY(QVariantList statistics READ statistics NOTIFY statisticsChanged)
    // Pictures of the video for the timeline's hover preview (previewAt asks for one).
    Q_PROPERTY(SeekPreview *seekPreview READ seekPreview CONSTANT)
    // Whether the picture is drawn with OpenGL (else by the software renderer).
    Q_PROPERTY(bool openGLSurface READ openGLSurface NOTIFY pageChanged)
    // How the picture reaches the window: "underlay" (drawn into the window's framebuffer below
    // the scene), "framebuffer" (drawn into a framebuffer of its own that the scene draws as a
    // texture) or "software" (the software scene graph). NAVRI_PLAYER_RENDER picks one of the
    // two OpenGL paths.
    Q_PROPERTY(QString renderPath READ renderPath NOTIFY pageChanged)

public:
    struct Aspect
    {
        QString name;
        double ratio; // 0: no fixed ratio, the picture fills the area
        QString fit;  // "cover", "contain" or "fill"
    };
    static const QList<Aspect> &aspectTable();

    // Time limits; tests shorten them.
    struct Timings
    {
        int controlsMs = 4000;
        int progressMs = 10000;
        int bannerMs = 2000;
        int inactiveMs = 2000;
        int lifecycleResumeMs = 100;
        int reconnectResumeMs = 500;
        int startSeekDelayMs = 300;
        int probeTimeoutMs = 5000;
        int surfaceWaitMs = 2000;
        int nextEpisodeTickMs = 1000; // one second of the next-episode countdown
    };
    static Timings &timings();
    // The playback engine's log level (its lines reach the log redacted); tests raise it.
    static QString &engineLogLevel();

    explicit VideoPlayerPageController(QObject *parent = nullptr);
    ~VideoPlayerPageController() override;

    // Pure rules (unit-tested without a window). Opening a video (PlaybackOpening):
    static QString friendlyErrorMessage(const QString &errorText)
    {
        return PlaybackOpening::friendlyErrorMessage(errorText);
    }
    static QString formatDuration(qint64 seconds) { return PlaybackOpening::formatDuration(seconds); }
    static bool isMediaHostUrl(const QUrl &url, const QString &mediaHost)
    {
        return PlaybackOpening::isMediaHostUrl(url, mediaHost);
    }
    static std::optional<QString> withCredentials(const QString &url, const QString &user, const QString &password)
    {
        return PlaybackOpening::withCredentials(url, user, password);
    }
    static QString basicAuthorization(const QString &user, const QString &password)
    {
        return PlaybackOpening::basicAuthorization(user, password);
    }
    // The tracks menu's rules (TrackMenu).
    static QString trackLabel(const MpvPlayer::Track &track) { return TrackMenu::trackLabel(track); }
    static int nextTrack(const QList<int> &ids, int current, bool withOff)
    {
        return TrackMenu::nextTrack(ids, current, withOff);
    }
    static const QList<double> &speedSteps() { return TrackMenu::speedSteps(); }
    static double steppedSpeed(double current, int direction) { return TrackMenu::steppedSpeed(current, direction); }
    static QString speedLabel(double speed) { return TrackMenu::speedLabel(speed); }
    // What a chapter is, read from its title: an opening ("Intro", "Opening", "OP", "Title
    // sequence" …), closing credits ("Credits", "End credits", "Ending", "Outro", "ED" …) or other.
    enum class ChapterKind { Other, Intro, Credits };
    static ChapterKind chapterKind(const QString &title);
    static QString skipLabel(ChapterKind kind, bool nextEpisodeAvailable, bool nextEpisodeShown);
    // Where the chapter at `index` ends: the next chapter's start, else the duration.
    static double chapterEnd(const QList<MpvPlayer::Chapter> &chapters, int index, double duration);
    // The statistics panel's rows from the engine's figures: "decoder" (as MpvPlayer names it),
    // "codec", "videoWidth"/"videoHeight", "displayWidth"/"displayHeight", "dropped",
    // "cacheSeconds", "bytesPerSecond"; the network row only for a stream.
    static QVariantList statisticsRows(const QVariantMap &figures, bool stream);
    // Whether a save is due: at least 10 s in and at least 5 s away from the last saved position.
    static bool shouldSave(qint64 position, qint64 lastSaved) { return ProgressSaver::shouldSave(position, lastSaved); }

    QQuickItem *page() const { return m_page; }
    void setPage(QQuickItem *page);
    MpvPlayer *player() const { return m_player; }
    bool initialising() const { return m_opening.initialising(); }
    bool buffering() const { return m_buffering; }
    bool hasError() const { return m_opening.hasError(); }
    QString errorMessage() const { return m_opening.errorMessage(); }
    bool controlsVisible() const { return m_controlsVisible; }
    bool fullScreen() const { return m_fullScreen; }
    bool playing() const { return m_playing; }
    double volume() const { return m_player ? m_player->volume() : 100.0; }
    bool muted() const { return m_player && m_player->isMuted(); }
    QString aspectName() const { return m_aspect.name; }
    double aspectRatio() const { return m_aspect.ratio; }
    QString aspectFit() const { return m_aspect.fit; }
    bool networkBannerVisible() const { return m_connectivity.bannerVisible(); }
    bool networkBannerSuccess() const { return m_connectivity.bannerSuccess(); }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    int seekValue() const;
    int seekMaximum() const;
    QString positionText() const { return formatDuration(qint64(m_position)); }
    QString durationText() const { return formatDuration(qint64(m_duration)); }
    QVariantList aspectOptions() const;
    bool openGLSurface() const;
    QString renderPath() const;
    QVariantList audioTracks() const { return m_tracks.audioTracks(); }
    QVariantList subtitleTracks() const { return m_tracks.subtitleTracks(); }
    double speed() const { return m_tracks.speed(); }
    QString speedText() const { return m_tracks.speedText(); }
    QVariantList speedOptions() const { return m_tracks.speedOptions(); }
    QVariantList chapterMarks() const;
    QVariantMap subtitleStyle() const { return m_subtitleStyle.toVariant(); }
    double controlsCover() const { return m_controlsCover; }
    void setControlsCover(double share);
    QVariantMap subtitleStyleChoices() const;
    SeekPreview *seekPreview() const { return m_preview; }
    bool statisticsVisible() const { return m_statisticsVisible; }
    QVariantList statistics() const { return m_statistics; }
    QString skipText() const;
    MprisService *mediaControls() const { return m_mpris; }
    NextEpisodeCard *nextEpisode() const { return m_nextEpisode; }
    bool screenSaverInhibited() const { return m_inhibitor.isInhibited(); }
    qint64 lastSavedPosition() const { return m_progress.lastSavedPosition(); }
    bool isPausedByLifecycle() const { return m_focusPause.paused(); }
    bool isPausedForNetworkLoss() const { return m_connectivity.paused(); }
    bool isClosed() const { return m_closed; }

    // The page was shown / removed.
    Q_INVOKABLE void start();
    Q_INVOKABLE void close();
    // The top bar's back arrow and the error layer's "Go Back".
    Q_INVOKABLE void goBack();

    Q_INVOKABLE void togglePlayPause();
    Q_INVOKABLE void seekBackward();
    Q_INVOKABLE void seekForward();
    Q_INVOKABLE void seekDragStarted();
    Q_INVOKABLE void seekDragMoved(int seconds);
    Q_INVOKABLE void seekDragEnded();
    // The pointer came onto the timeline (true) or left it: the controls stay while it is there.
    Q_INVOKABLE void timelineHovered(bool hovered);
    Q_INVOKABLE void videoTapped();
    // The pointer moved over the picture (its place in the picture): a real move brings the
    // controls up, or keeps them while it goes on; they hide once it has rested a while.
    Q_INVOKABLE void pointerMoved(double x, double y);
    Q_INVOKABLE void showControlsTemporarily();
    Q_INVOKABLE void toggleFullScreen();
    Q_INVOKABLE void leaveFullScreen();
    Q_INVOKABLE void pictureInPicture();
    Q_INVOKABLE void chooseAspect(int index);
    Q_INVOKABLE void changeVolume(double delta);
    Q_INVOKABLE void setVolume(double volume);
    Q_INVOKABLE void toggleMute();
    // Tracks and speed (the tracks menu and the keys # j v [ ] Backspace).
    Q_INVOKABLE void chooseAudioTrack(int id) { m_tracks.chooseAudioTrack(id); }
    Q_INVOKABLE void chooseSubtitleTrack(int id) { m_tracks.chooseSubtitleTrack(id); }
    Q_INVOKABLE void cycleAudioTrack() { m_tracks.cycleAudioTrack(); }
    Q_INVOKABLE void cycleSubtitleTrack() { m_tracks.cycleSubtitleTrack(); }
    Q_INVOKABLE void toggleSubtitles() { m_tracks.toggleSubtitles(); }
    Q_INVOKABLE void chooseSpeed(double speed) { m_tracks.chooseSpeed(speed); }
    Q_INVOKABLE void stepSpeed(int direction) { m_tracks.stepSpeed(direction); }
    Q_INVOKABLE void resetSpeed() { m_tracks.resetSpeed(); }
    // Subtitle style (kept in the preferences, applied at once) and an external subtitle file
    // (the file dialog, or a file dropped on the player; local files only).
    Q_INVOKABLE void setSubtitleStyle(const QString &field, const QVariant &value);
    Q_INVOKABLE void loadSubtitleFile(const QUrl &url);
    Q_INVOKABLE void toggleStatistics();
    // The timeline's preview of this second (the preview engine opens the video on first use).
    Q_INVOKABLE void previewAt(double seconds);
    Q_INVOKABLE QString formatTime(double seconds) const { return formatDuration(qint64(seconds)); }
    // Chapters (PgUp/PgDn) and the skip button.
    Q_INVOKABLE void nextChapter();
    Q_INVOKABLE void previousChapter();
    Q_INVOKABLE void skip();

    // Application lifecycle: "detached", "resumed", "inactive", "hidden" or "paused".
    Q_INVOKABLE void handleLifecycleState(const QString &state);
    // Connectivity: "connected", "disconnected" or "checking".
    Q_INVOKABLE void handleConnectivity(const QString &status);

    // Saves the position now when the rules allow (the periodic timer's work). Once the video has
    // been left for the next episode it counts as watched to its end.
    QCoro::Task<> saveWatchProgress() { return m_progress.save(); }

    // The engine's playing and buffering reports (connected to the player; tests call them).
    // Playing clears buffering; buffering is stored as reported.
    void onPlayingChanged(bool playing);
    void onBufferingChanged(bool buffering);

signals:
    void argumentsChanged();
    void pageChanged();
    void playerChanged();
    void stateChanged();
    void positionChanged();
    void tracksChanged();
    void speedChanged();
    void chaptersChanged();
    void skipChanged();
    void subtitleStyleChanged();
    void controlsCoverChanged();
    void statisticsChanged();
    // Emitted once a save reached the backend and the store (tests, diagnostics).
    void progressSaved(qint64 seconds);
    void closed();

private:
    QCoro::Task<> initialise();
    // The engine for the opening, connected to this page (null when it could not start).
    MpvPlayer *createPlayer();
    QCoro::Task<> seekTo(double seconds);
    QCoro::Task<> playRequest();
    void startControlsTimer();
    void setControlsVisible(bool visible);
    void placeSubtitles(); // the lines' height: the style's, or above the controls while they show
    void applySubtitleStyle(); // every option of the style, as this engine takes them
    void followLifecycle();
    void updateLifecycleFromWindow();
    void setFullScreen(bool on);
    void pausePlayer();
    void playPlayer();
    QString currentUserId() const;
    // The video is a file on this machine (a download), not a stream.
    bool playsFromDisk() const;
    void publishMediaControls();
    void updateInhibit();
    void updateTimeline();
    void refreshStatistics();
    QCoro::Task<> lookUpNextEpisode();
    QCoro::Task<> startNextEpisode(NextEpisodeCard::Next next);

    // Arguments.
    QString m_videoUrl;
    QString m_title;
    QVariant m_contentId;
    QVariant m_contentType;
    QVariantMap m_contentData;
    QVariant m_startPosition;
    QVariantMap m_series;

    QPointer<QQuickItem> m_page;
    QPointer<MpvPlayer> m_player;
    TrackMenu m_tracks;
    ProgressSaver m_progress;
    FocusPause m_focusPause;
    PlaybackOpening m_opening;
    ConnectivityPause m_connectivity;

    bool m_started = false;
    bool m_closed = false;
    bool m_buffering = false;
    bool m_controlsVisible = true;
    bool m_fullScreen = false;
    bool m_wasMaximized = false;
    bool m_fullScreenAdopted = false;
    bool m_handingOver = false; // the next episode's page takes the window over
    bool m_playing = false;
    double m_position = 0;
    double m_duration = 0;
    int m_lastSecond = -1;
    bool m_ended = false;
    SubtitleStyle m_subtitleStyle = SubtitleStyle::load();
    bool m_engineHasBorderStyle = false; // the running engine draws the box only when told so
    double m_controlsCover = 0;
    int m_subtitlePosition = -1; // as last given to the engine
    Aspect m_aspect{QStringLiteral("16:9"), 16.0 / 9.0, QStringLiteral("contain")};
    QString m_windowLifecycleState;

    ScreenSaverInhibitor m_inhibitor{QStringLiteral("Playing a video")};
    MprisService *m_mpris = nullptr;
    NextEpisodeCard *m_nextEpisode = nullptr;

    QTimer m_controlsTimer;
    SeekPreview *m_preview = nullptr;
    bool m_timelineHovered = false;
    QPointF m_pointer{-1, -1}; // last place of the pointer over the picture; none yet
    QTimer m_statisticsTimer;
    bool m_statisticsVisible = false;
    QVariantList m_statistics;
    QList<QMetaObject::Connection> m_lifecycleConnections;
};
