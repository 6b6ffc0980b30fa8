/*
 * Runs the video player page: it opens the video, mirrors the engine's state into its own members,
 * and passes what the user does on to the engine and to helper objects for tracks, progress,
 * focus, connectivity and the next episode. start() hands over to the connectivity helper, whose
 * open hook runs initialise(); the opening then makes the engine through createPlayer(). From
 * there the engine's signals update position, duration and play state, which feed the timeline,
 * the media controls and the sleep inhibitor. The helpers reach back through hooks set in the
 * constructor. close() takes effect once and sets m_closed, which handlers and resumed coroutines
 * check.
 */
#include "VideoPlayerPageController.h"

#include "core/utils/Records.h"
#include "core/AppException.h"
#include "core/backend/BackendClient.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "player/LogCategories.h"
#include "player/MprisService.h"
#include "core/services/account/AuthService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/Coro.h"
#include "player/EpisodePlay.h"

#include <QDebug>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickWindow>
#include <QRegularExpression>
#include <cmath>

namespace {

const QString tag = QStringLiteral("VideoPlayerPage -");
// Set on the window by a full-screen page that hands it to the next episode's page.
const char *const kWasMaximizedProperty = "navriPlayerWasMaximized";

std::optional<qint64> intOf(const QVariant &v)
{
    return Records::integer(v);
}

// The first picture address of the title for the desktop's media controls.
QString artworkUrl(const QVariantMap &data)
{
    // The key is the outer loop, so a better kind of picture wins over a closer source: the
    // series' thumbnail_url is taken before the video's own cover_image_url. Values that are not
    // full web addresses, such as a bare path, are passed over.
    const QVariantMap series = data.value(QStringLiteral("series_data")).toMap();
    for (const char *key : {"thumbnail_url", "cover_image_url", "series_thumbnail_url", "backdrop_path", "poster_path"}) {
        for (const QVariantMap *map : {&data, &series}) {
            const QString value = map->value(QString::fromLatin1(key)).toString();
            if (value.startsWith(QLatin1String("https://")) || value.startsWith(QLatin1String("http://")))
                return value;
        }
    }
    return QString();
}

} // namespace

// ---- Pure rules

const QList<VideoPlayerPageController::Aspect> &VideoPlayerPageController::aspectTable()
{
    // chooseAspect() takes an index into this table and aspectOptions() lists it in the same
    // order, so the two agree only while both read it. A ratio of 0 stands with the two entries
    // that name no shape.
    static const QList<Aspect> table = {
        {QStringLiteral("Fit to Screen"), 0.0, QStringLiteral("cover")},
        {QStringLiteral("16:9"), 16.0 / 9.0, QStringLiteral("contain")},
        {QStringLiteral("4:3"), 4.0 / 3.0, QStringLiteral("contain")},
        {QStringLiteral("21:9"), 21.0 / 9.0, QStringLiteral("contain")},
        {QStringLiteral("1:1"), 1.0, QStringLiteral("contain")},
        {QStringLiteral("Fill Screen"), 0.0, QStringLiteral("fill")},
    };
    return table;
}

// One shared, changeable set for every page. The next-episode tick is read in the constructor, so
// a change to it must come before the page is made; the others are read when they are used.
VideoPlayerPageController::Timings &VideoPlayerPageController::timings()
{
    static Timings t;
    return t;
}

// Read in createPlayer(), so a change counts for engines made afterwards.
QString &VideoPlayerPageController::engineLogLevel()
{
    static QString level = QStringLiteral("info");
    return level;
}

// Sorts a chapter by its title alone: "OP 2" and "Main title" are intros, "ED" and "Outro" are
// credits, and "Part 3" is neither.
VideoPlayerPageController::ChapterKind VideoPlayerPageController::chapterKind(const QString &title)
{
    // Whole words, so "Operation" or "Edwin" are neither; the short forms only as the whole title.
    static const QRegularExpression intro(
        QStringLiteral("\\b(intro|introduction|opening|title sequence|main titles?|theme song)\\b|^op\\s*\\d*$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression credits(
        QStringLiteral("\\b(credits|end titles|ending|outro|closing)\\b|^ed\\s*\\d*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString t = title.trimmed();
    // "Opening credits" open the video: the opening words are read first.
    if (intro.match(t).hasMatch())
        return ChapterKind::Intro;
    if (credits.match(t).hasMatch())
        return ChapterKind::Credits;
    return ChapterKind::Other;
}

// Skipping the credits means bringing up the next-episode card, so the label needs a next episode
// and goes away once the card shows. An empty text means there is nothing to skip.
QString VideoPlayerPageController::skipLabel(ChapterKind kind, bool nextEpisodeAvailable, bool nextEpisodeShown)
{
    if (kind == ChapterKind::Intro)
        return QStringLiteral("Skip intro");
    if (kind == ChapterKind::Credits && nextEpisodeAvailable && !nextEpisodeShown)
        return QStringLiteral("Skip credits");
    return QString();
}

// A chapter ends where the next one starts. With chapters at 0, 60 and 150 seconds, index 1 ends
// at 150 and index 2 at the duration. An index out of range gives the duration too.
double VideoPlayerPageController::chapterEnd(const QList<MpvPlayer::Chapter> &chapters, int index, double duration)
{
    if (index >= 0 && index + 1 < chapters.size())
        return chapters.at(index + 1).time;
    return duration;
}

// Turns raw engine figures into label and text pairs. Missing figures are expected, as nothing may
// be decoded yet: sizes, decoder and cache then show a dash, and dropped frames show 0.
QVariantList VideoPlayerPageController::statisticsRows(const QVariantMap &figures, bool stream)
{
    auto row = [](const QString &label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    auto size = [&](const char *w, const char *h) {
        const int width = figures.value(QString::fromLatin1(w)).toInt();
        const int height = figures.value(QString::fromLatin1(h)).toInt();
        return width > 0 && height > 0 ? QStringLiteral("%1×%2").arg(width).arg(height) : QStringLiteral("–");
    };
    QString decoder = figures.value(QStringLiteral("decoder")).toString();
    const QString codec = figures.value(QStringLiteral("codec")).toString();
    if (decoder.isEmpty())
        decoder = QStringLiteral("–");
    else if (!codec.isEmpty())
        decoder += QStringLiteral(", ") + codec;
    QVariantList rows{row(QStringLiteral("Decoder"), decoder), row(QStringLiteral("Video"), size("videoWidth", "videoHeight")),
                      row(QStringLiteral("Display"), size("displayWidth", "displayHeight")),
                      row(QStringLiteral("Dropped frames"), QString::number(figures.value(QStringLiteral("dropped")).toLongLong()))};
    const QVariant cache = figures.value(QStringLiteral("cacheSeconds"));
    rows.append(row(QStringLiteral("Cache ahead"),
                    cache.isValid() ? QStringLiteral("%1 s").arg(cache.toDouble(), 0, 'f', 1) : QStringLiteral("–")));
    if (stream) {
        const double bytes = figures.value(QStringLiteral("bytesPerSecond")).toDouble();
        // Uses decimal units: 2,500,000 bytes give "2.5 MB/s", 42,000 give "42 kB/s", and anything
        // below 1000 is shown in whole bytes.
        const QString speed = bytes >= 1e6   ? QStringLiteral("%1 MB/s").arg(bytes / 1e6, 0, 'f', 1)
                              : bytes >= 1e3 ? QStringLiteral("%1 kB/s").arg(bytes / 1e3, 0, 'f', 0)
                                             : QStringLiteral("%1 B/s").arg(qint64(bytes));
        rows.append(row(QStringLiteral("Network"), speed));
    }
    return rows;
}

// ---- The page

VideoPlayerPageController::VideoPlayerPageController(QObject *parent)
    : QObject(parent), m_tracks(this), m_progress(this), m_focusPause(this), m_opening(this), m_connectivity(this)
{
    // Using the track menu counts as activity, so the controls stay up for another full period.
    connect(&m_tracks, &TrackMenu::used, this, &VideoPlayerPageController::showControlsTemporarily);
    m_nextEpisode = new NextEpisodeCard(this);
    m_preview = new SeekPreview(this);
    // The skip button's text depends on both the card's state and the current chapter, so either
    // change has to announce it.
    connect(m_nextEpisode, &NextEpisodeCard::changed, this, &VideoPlayerPageController::skipChanged);
    connect(this, &VideoPlayerPageController::chaptersChanged, this, &VideoPlayerPageController::skipChanged);
    m_nextEpisode->setTickMs(timings().nextEpisodeTickMs);
    m_nextEpisode->setStart([this](NextEpisodeCard::Next next) { return startNextEpisode(std::move(next)); });
    m_controlsTimer.setSingleShot(true);
    // State may have changed while the timer ran, so it is checked again here: paused or closed
    // pages keep their controls as they are.
    connect(&m_controlsTimer, &QTimer::timeout, this, [this] {
        if (!m_closed && m_controlsVisible && m_playing)
            setControlsVisible(false);
    });
    // The saver calls this to get its figures, so it sees the user, position and duration of that
    // moment and not those from when it was set up.
    m_progress.setSource([this] {
        return ProgressSaver::Source{currentUserId(), m_contentId, m_contentType, m_contentData, m_position, m_duration};
    });
    connect(&m_progress, &ProgressSaver::saved, this, &VideoPlayerPageController::progressSaved);
    connect(&m_statisticsTimer, &QTimer::timeout, this, &VideoPlayerPageController::refreshStatistics);
    const PlayerHooks player{.playing = [this] { return m_playing; },
                             .pause = [this] { pausePlayer(); },
                             .play = [this] { playPlayer(); }};
    m_focusPause.setHooks({.player = player, .save = [this] { Coro::detach(saveWatchProgress(), "lifecycle save"); }});
    // errorsHeld is true while the focus pause has stopped playback, letting the opening tell a
    // deliberate pause from a video that does not start.
    m_opening.setHooks({.createPlayer = [this] { return createPlayer(); },
                        .errorsHeld = [this] { return !m_playing && m_focusPause.paused(); }});
    connect(&m_opening, &PlaybackOpening::changed, this, &VideoPlayerPageController::stateChanged);
    // The opening has its error set by now, so updateInhibit() lets the screen sleep again.
    connect(&m_opening, &PlaybackOpening::failed, this, [this] {
        m_nextEpisode->cancel();
        updateInhibit();
    });
    // Takes over the start position at once, so the timeline does not wait for the engine's next
    // position report.
    connect(&m_opening, &PlaybackOpening::seekedToStart, this, [this](qint64 seconds) {
        m_position = double(seconds);
        emit positionChanged();
    });
    // Without a content id there is nothing to save progress under or to look up. The next episode
    // is looked up only for content of type "episode".
    connect(&m_opening, &PlaybackOpening::startedPlaying, this, [this] {
        if (!Records::isAbsent(m_contentId))
            m_progress.startPeriodic(timings().progressMs);
        startControlsTimer();
        if (!Records::isAbsent(m_contentId) && m_contentType.toString() == QLatin1String("episode"))
            Coro::detach(lookUpNextEpisode(), "next episode lookup");
    });
    m_connectivity.setHooks({.player = player, .open = [this] { Coro::detach(initialise(), "player initialisation"); }});
    connect(&m_connectivity, &ConnectivityPause::changed, this, &VideoPlayerPageController::stateChanged);
}

// Covers a page destroyed without goBack(). If close() has already run, this call returns at once.
VideoPlayerPageController::~VideoPlayerPageController()
{
    close();
}

void VideoPlayerPageController::setPage(QQuickItem *page)
{
    if (m_page == page)
        return;
    m_page = page;
    emit pageChanged();
    // Before start() there is nothing to follow yet; start() does it itself with whatever page is
    // set by then.
    if (m_started)
        followLifecycle();
}

bool VideoPlayerPageController::openGLSurface() const
{
    // Decided from what the scene graph was asked to use, so the answer is the same before and
    // after the page has a window.
    const QString backend = QQuickWindow::sceneGraphBackend().isEmpty()
                                ? qEnvironmentVariable("QT_QUICK_BACKEND")
                                : QQuickWindow::sceneGraphBackend();
    if (backend == QLatin1String("software") || backend == QLatin1String("softwarecontext"))
        return false;
    // Once the scene graph is running, what it really uses counts more than what was asked for,
    // since Qt can end up with another graphics API than the one requested.
    if (QQuickWindow *window = m_page ? m_page->window() : nullptr)
        if (window->rendererInterface() && window->isSceneGraphInitialized())
            return window->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
    return QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL;
}

// Without an OpenGL surface the environment variable is not even read, as both other paths need
// one. Unknown values get the default.
QString VideoPlayerPageController::renderPath() const
{
    if (!openGLSurface())
        return QStringLiteral("software");
    const QString asked = qEnvironmentVariable("NAVRI_PLAYER_RENDER");
    if (asked == QLatin1String("framebuffer") || asked == QLatin1String("underlay"))
        return asked;
    // The underlay is the default: drawn straight into the window it costs about what the engine
    // costs in a window of its own, while the framebuffer path's second full-frame pass (the
    // framebuffer drawn again as a texture of the scene) costs about half as much CPU again
    // (bench_player with NAVRI_PLAYER_RENDER=underlay and =framebuffer, software OpenGL). The
    // framebuffer path stays for what the underlay cannot do (a picture that must be transformed
    // or covered by the scene like any item); NAVRI_PLAYER_RENDER=framebuffer picks it.
    return QStringLiteral("underlay");
}

// Never below 1, so the slider keeps a usable range while the duration is unknown or under a
// second, and the clamps that use it have valid bounds.
int VideoPlayerPageController::seekMaximum() const
{
    const int max = int(m_duration);
    return max > 0 ? max : 1;
}

int VideoPlayerPageController::seekValue() const
{
    // The engine's position can run slightly past the duration, and whole seconds are cut off:
    // 1400.9 in a video of 1400.2 seconds gives 1400.
    return std::clamp(int(m_position), 0, seekMaximum());
}

QVariantList VideoPlayerPageController::aspectOptions() const
{
    QVariantList out;
    for (const Aspect &a : aspectTable())
        out.append(QVariantMap{{QStringLiteral("name"), a.name},
                               {QStringLiteral("ratio"), a.ratio},
                               {QStringLiteral("fit"), a.fit}});
    return out;
}

QVariantList VideoPlayerPageController::chapterMarks() const
{
    QVariantList out;
    // The fraction below divides by the duration, so marks have to wait until it is known;
    // durationChanged therefore also announces chaptersChanged.
    if (!m_player || m_duration <= 0)
        return out;
    for (const MpvPlayer::Chapter &c : m_player->chapters())
        if (c.time >= 0 && c.time <= m_duration)
            out.append(QVariantMap{{QStringLiteral("time"), c.time},
                                   {QStringLiteral("fraction"), c.time / m_duration},
                                   {QStringLiteral("title"), c.title}});
    return out;
}

QString VideoPlayerPageController::skipText() const
{
    if (!m_player || m_opening.hasError())
        return QString();
    const int index = m_player->chapter();
    // The engine's chapter index and the list are read separately, so the index is checked against
    // the list before it is used. A negative index means no current chapter.
    if (index < 0 || index >= m_player->chapters().size())
        return QString();
    return skipLabel(chapterKind(m_player->chapters().at(index).title), m_nextEpisode->available(),
                     m_nextEpisode->shown());
}

// Asks the backend client's sign-in first and the other account service second. An empty id in the
// first is treated as nobody signed in there; an empty result means no user at all.
QString VideoPlayerPageController::currentUserId() const
{
    if (auto *client = BackendClient::instance(); client && client->auth()) {
        if (const auto user = client->auth()->currentUser(); user && !user->id.isEmpty())
            return user->id;
    }
    if (const auto user = AuthService::instance()->currentUser())
        return user->id;
    return QString();
}

// Tells the connectivity pause whether the video depends on the network, and keeps the "Network"
// row out of the statistics for local files.
bool VideoPlayerPageController::playsFromDisk() const
{
    return QUrl(m_videoUrl).isLocalFile();
}

void VideoPlayerPageController::start()
{
    if (m_started || m_closed)
        return;
    // Set before followLifecycle(), so that a second start() returns at once and a later setPage()
    // reconnects to the new page's window.
    m_started = true;
    followLifecycle();
    m_connectivity.setDelays({.resumeMs = timings().reconnectResumeMs, .bannerMs = timings().bannerMs});
    m_connectivity.start(playsFromDisk());
}

QCoro::Task<> VideoPlayerPageController::initialise()
{
    // The delays are handed over before open(), so the opening works with the current timings from
    // its first wait.
    m_opening.setDelays({.surfaceWaitMs = timings().surfaceWaitMs,
                         .probeTimeoutMs = timings().probeTimeoutMs,
                         .startSeekDelayMs = timings().startSeekDelayMs});
    return m_opening.open(m_videoUrl, intOf(m_startPosition));
}

// Makes the engine and wires it to the page; the opening calls it through its hook. Null means
// that no engine could be made, and m_player is then left untouched. The connections are in place
// before the player is returned.
MpvPlayer *VideoPlayerPageController::createPlayer()
{
    MpvPlayer::Options options;
    options.mediaTitle = m_title;
    options.logLevel = engineLogLevel();
    options.hwdec = AppConfig::instance().value(QStringLiteral("player.hwdec"));
    options.extraOptions = m_subtitleStyle.engineOptions();
    // Records the sub-pos that the options above carry. placeSubtitles() compares against this
    // value, so it must match what the engine holds.
    m_subtitlePosition = m_subtitleStyle.position;
    auto *player = new MpvPlayer(options, this);
    if (!player->isValid()) {
        delete player;
        return nullptr;
    }
    m_player = player;
    // An engine that knows border styles gets the whole style again (before the video opens).
    m_engineHasBorderStyle = player->knowsOption("sub-border-style");
    // The options above were built before there was an engine to ask, so they lack the border
    // style.
    if (m_engineHasBorderStyle)
        applySubtitleStyle();
    connect(player, &MpvPlayer::positionChanged, this, [this](double seconds) {
        m_position = seconds;
        // A seek back from the end takes the ended mark away. The half second allows for late
        // position reports near the end: at 1400 seconds, 1399.8 keeps the mark and 1399.4 clears
        // it.
        if (m_ended && seconds < m_duration - 0.5)
            m_ended = false;
        updateTimeline();
        if (m_mpris)
            m_mpris->setPosition(seconds);
        // The engine can report many times a second, while the page shows whole seconds, so
        // bindings are updated only when the second changes.
        if (int(seconds) != m_lastSecond) {
            m_lastSecond = int(seconds);
            emit positionChanged();
        }
    });
    connect(player, &MpvPlayer::durationChanged, this, [this](double seconds) {
        m_duration = seconds;
        updateTimeline();
        // The marks' places are fractions of the duration, so they move when it changes.
        emit chaptersChanged();
        if (m_mpris)
            m_mpris->setMetadata(m_title, artworkUrl(m_contentData), seconds);
        emit positionChanged();
    });
    connect(player, &MpvPlayer::endReached, this, [this] {
        m_ended = true;
        updateTimeline();
    });
    connect(player, &MpvPlayer::playingChanged, this, &VideoPlayerPageController::onPlayingChanged);
    connect(player, &MpvPlayer::bufferingChanged, this, &VideoPlayerPageController::onBufferingChanged);
    connect(player, &MpvPlayer::volumeChanged, this, &VideoPlayerPageController::stateChanged);
    connect(player, &MpvPlayer::mutedChanged, this, &VideoPlayerPageController::stateChanged);
    m_tracks.setPlayer(player);
    connect(player, &MpvPlayer::tracksChanged, this, &VideoPlayerPageController::tracksChanged);
    connect(player, &MpvPlayer::speedChanged, this, &VideoPlayerPageController::speedChanged);
    connect(player, &MpvPlayer::chaptersChanged, this, &VideoPlayerPageController::chaptersChanged);
    publishMediaControls();
    // An aspect chosen before the engine existed is applied here.
    player->setFit(m_aspect.fit);
    // The controls may already be showing, while the engine still holds the style's plain
    // position.
    placeSubtitles();
    emit playerChanged();
    return player;
}

// Offers the page to the desktop's media controls. Play and pause arrive as separate requests but
// go through togglePlayPause(), so each first checks the state; a "play" during playback would
// otherwise pause it.
void VideoPlayerPageController::publishMediaControls()
{
    m_mpris = new MprisService(this);
    connect(m_mpris, &MprisService::playPauseRequested, this, &VideoPlayerPageController::togglePlayPause);
    connect(m_mpris, &MprisService::playRequested, this, [this] {
        if (!m_playing)
            togglePlayPause();
    });
    auto pause = [this] {
        if (m_playing)
            togglePlayPause();
    };
    connect(m_mpris, &MprisService::pauseRequested, this, pause);
    // Stop only pauses, so the page and the position stay.
    connect(m_mpris, &MprisService::stopRequested, this, pause);
    connect(m_mpris, &MprisService::nextRequested, m_nextEpisode, &NextEpisodeCard::playNow);
    connect(m_mpris, &MprisService::seekRequested, this, [this](double seconds) {
        // With an unknown duration there is no upper limit to apply; taking the minimum with 0
        // would send every seek to the start.
        const double target = m_duration > 0 ? std::min(seconds, m_duration) : seconds;
        Coro::detach(seekTo(target), "media controls seek");
    });
    // The length is 0 here and is sent again with the real value on durationChanged.
    m_mpris->setMetadata(m_title, artworkUrl(m_contentData), 0);
    m_mpris->publish();
}

void VideoPlayerPageController::updateInhibit()
{
    // Computed afresh from the state on each call, so whoever changes one of these three
    // conditions has to call this method afterwards, as the failure handler, onPlayingChanged()
    // and close() do.
    m_inhibitor.setInhibited(m_playing && !m_closed && !m_opening.hasError());
}

void VideoPlayerPageController::onBufferingChanged(bool buffering)
{
    m_buffering = buffering;
    emit stateChanged();
}

// The one place where a play or pause takes effect in the page, whoever asked for it. m_playing is
// set first because the inhibitor, the timeline and the controls timer below all read it.
void VideoPlayerPageController::onPlayingChanged(bool playing)
{
    m_playing = playing;
    if (playing)
        m_ended = false;
    updateTimeline();
    updateInhibit();
    if (m_mpris)
        m_mpris->setPlaying(playing);
    if (playing) {
        // Playback that runs has ended any wait, including the one togglePlayPause() announced.
        m_buffering = false;
        if (m_controlsVisible)
            startControlsTimer();
        m_focusPause.playbackStarted();
    }
    emit stateChanged();
}

// Does not wait for the engine, so m_playing still holds the old value afterwards and changes with
// the playingChanged signal.
void VideoPlayerPageController::pausePlayer()
{
    if (m_player)
        Coro::detach(m_player->pause(), "pause");
}

void VideoPlayerPageController::playPlayer()
{
    if (m_player)
        Coro::detach(m_player->play(), "play");
}

// ---- Controls

void VideoPlayerPageController::startControlsTimer()
{
    m_controlsTimer.stop();
    // While paused, or with the pointer on the timeline, the timer stays stopped and the controls
    // remain. Stopping it first makes each call begin a full period.
    if (m_playing && !m_timelineHovered)
        m_controlsTimer.start(timings().controlsMs);
}

void VideoPlayerPageController::setControlsVisible(bool visible)
{
    if (m_controlsVisible == visible)
        return;
    m_controlsVisible = visible;
    placeSubtitles();
    emit stateChanged();
}

void VideoPlayerPageController::setControlsCover(double share)
{
    // qFuzzyCompare does not work against zero, and 0 is a normal value here, so both sides are
    // moved up by 1.
    if (qFuzzyCompare(m_controlsCover + 1, share + 1))
        return;
    m_controlsCover = share;
    placeSubtitles();
    emit controlsCoverChanged();
}

void VideoPlayerPageController::placeSubtitles()
{
    // Under the controls' shade the lines read dim; while the controls show they sit above them.
    const int position = m_subtitleStyle.positionClearOf(m_controlsVisible ? m_controlsCover : 0);
    // Only a change is sent. With a position of 100 and a quarter of the picture covered, showing
    // the controls sends 75 and hiding them sends 100. Before there is an engine nothing is
    // recorded, and createPlayer() calls this again.
    if (!m_player || position == m_subtitlePosition)
        return;
    m_subtitlePosition = position;
    m_player->setOption("sub-pos", QByteArray::number(position));
}

void VideoPlayerPageController::showControlsTemporarily()
{
    setControlsVisible(true);
    startControlsTimer();
}

void VideoPlayerPageController::pointerMoved(double x, double y)
{
    // The first report (the pointer entering, or the picture appearing under a still pointer)
    // and a tremor of a few pixels are no move.
    constexpr double kMinMove = 3;
    const QPointF at(x, y);
    // A negative x stands for no earlier position. A move from 100 to 102 does not count, and one
    // from 100 to 104 does.
    const bool moved = m_pointer.x() >= 0
        && (std::abs(at.x() - m_pointer.x()) > kMinMove || std::abs(at.y() - m_pointer.y()) > kMinMove);
    // Stored for small moves too, so the distance is measured from the last report and not from
    // where the pointer last rested.
    m_pointer = at;
    if (moved)
        showControlsTemporarily();
}

void VideoPlayerPageController::videoTapped()
{
    if (m_controlsVisible) {
        // Stopped because the controls are hidden by hand, leaving the timer nothing to do.
        m_controlsTimer.stop();
        setControlsVisible(false);
    } else {
        showControlsTemporarily();
    }
}

void VideoPlayerPageController::togglePlayPause()
{
    if (!m_player || m_opening.hasError())
        return;
    if (m_playing) {
        pausePlayer();
        // A paused video keeps its controls until it plays again or the user taps them away.
        m_controlsTimer.stop();
        setControlsVisible(true);
    } else {
        // Shows the wait at once, since the engine may need a while before it plays. Either
        // onPlayingChanged() or the check after play() clears it.
        m_buffering = true;
        emit stateChanged();
        QPointer<VideoPlayerPageController> self(this);
        // The pointers are passed as parameters because a coroutine keeps its parameters, while
        // captures would end with the temporary lambda. Both are guarded, as the page or the
        // engine can go away during the wait.
        Coro::detach(
            [](QPointer<VideoPlayerPageController> self, QPointer<MpvPlayer> player) -> QCoro::Task<> {
                // A failed play() is swallowed so that the check below still runs; otherwise the
                // page would go on showing a wait that never ends.
                try {
                    if (player)
                        co_await player->play();
                } catch (...) {
                }
                // play() has returned without playback having started, so the guess made above is
                // replaced by what the engine itself says.
                if (self && !self->m_playing && self->m_buffering) {
                    self->m_buffering = self->m_player && self->m_player->isBuffering();
                    emit self->stateChanged();
                }
            }(self, m_player),
            "play");
        showControlsTemporarily();
    }
}

QCoro::Task<> VideoPlayerPageController::seekTo(double seconds)
{
    if (!m_player)
        co_return;
    // Set before the engine has moved, so quick key presses add up: two steps forward from 100 ask
    // for 110 and then 120.
    m_position = seconds;
    // Going back to before the countdown at the end means the video is being watched again, so it
    // no longer counts as finished.
    if (seconds < m_duration - NextEpisodeCard::kCountdownSeconds)
        m_progress.setFinished(false);
    emit positionChanged();
    if (m_mpris)
        m_mpris->announceSeek(seconds);
    co_await m_player->seek(seconds);
}

void VideoPlayerPageController::seekBackward()
{
    // Near the start this stops at 0, so from 4 seconds it goes to the beginning.
    Coro::detach(seekTo(std::max(0.0, m_position - 10.0)), "seek back");
    showControlsTemporarily();
}

void VideoPlayerPageController::seekForward()
{
    // Stops at the end when the duration is known: from 1395 of 1400 seconds the target is 1400,
    // not 1405.
    const double target = m_duration > 0 ? std::min(m_position + 10.0, m_duration) : m_position + 10.0;
    Coro::detach(seekTo(target), "seek forward");
    showControlsTemporarily();
}

void VideoPlayerPageController::seekDragStarted()
{
    // Keeps the controls from hiding under a drag; seekDragEnded() starts the timer again.
    m_controlsTimer.stop();
}

void VideoPlayerPageController::seekDragMoved(int seconds)
{
    // Each move of the handle seeks at once, so the picture follows the drag.
    Coro::detach(seekTo(double(std::clamp(seconds, 0, seekMaximum()))), "seek");
}

void VideoPlayerPageController::seekDragEnded()
{
    showControlsTemporarily();
}

void VideoPlayerPageController::timelineHovered(bool hovered)
{
    if (m_timelineHovered == hovered)
        return;
    // Set before startControlsTimer(), which would refuse to start while the flag still says
    // hovered.
    m_timelineHovered = hovered;
    if (hovered)
        m_controlsTimer.stop();
    else
        startControlsTimer();
}

void VideoPlayerPageController::toggleFullScreen()
{
    setFullScreen(!m_fullScreen);
    showControlsTemporarily();
}

void VideoPlayerPageController::leaveFullScreen()
{
    if (m_fullScreen) {
        setFullScreen(false);
        showControlsTemporarily();
    }
}

// The flag changes even when there is no window. Leaving full screen brings back a maximized
// window as maximized and any other as a normal one.
void VideoPlayerPageController::setFullScreen(bool on)
{
    m_fullScreen = on;
    if (QQuickWindow *window = m_page ? m_page->window() : nullptr) {
        if (on) {
            // Read before showFullScreen(), which replaces the visibility that has to be
            // remembered.
            m_wasMaximized = window->visibility() == QWindow::Maximized;
            window->showFullScreen();
        } else if (m_wasMaximized) {
            window->showMaximized();
        } else {
            window->showNormal();
        }
    }
    emit stateChanged();
}

void VideoPlayerPageController::pictureInPicture()
{
    Messenger::instance()->showSnackBar(QStringLiteral("PiP not supported on this platform."), Messenger::neutral(),
                                        4000);
    showControlsTemporarily();
}

void VideoPlayerPageController::chooseAspect(int index)
{
    if (index < 0 || index >= aspectTable().size())
        return;
    // The engine gets only the fit. The choice is kept in m_aspect, so it also works before the
    // engine exists.
    m_aspect = aspectTable().at(index);
    if (m_player)
        m_player->setFit(m_aspect.fit);
    emit stateChanged();
    Messenger::instance()->showSnackBar(QStringLiteral("Aspect Ratio: ") + m_aspect.name, QColor(0xFFFF6A00), 1000);
    showControlsTemporarily();
}

void VideoPlayerPageController::changeVolume(double delta)
{
    setVolume(volume() + delta);
}

void VideoPlayerPageController::setVolume(double value)
{
    if (!m_player)
        return;
    m_player->setVolume(std::clamp(value, 0.0, 100.0));
    // Turning the volume up while muted would otherwise stay silent. Setting it to 0 leaves the
    // mute as it is.
    if (m_player->isMuted() && value > 0)
        m_player->setMuted(false);
    showControlsTemporarily();
}

void VideoPlayerPageController::toggleMute()
{
    if (!m_player)
        return;
    m_player->setMuted(!m_player->isMuted());
    showControlsTemporarily();
}

// ---- Subtitles

QVariantMap VideoPlayerPageController::subtitleStyleChoices() const
{
    QVariantMap out;
    // The on/off fields, outline and overrideStyled, have no choices to list.
    for (const char *field : {"size", "color", "background", "position"})
        out.insert(QString::fromLatin1(field), SubtitleStyle::choices(QString::fromLatin1(field)));
    return out;
}

void VideoPlayerPageController::setSubtitleStyle(const QString &field, const QVariant &value)
{
    // Tried on a copy, so a refused value leaves the style untouched, and choosing what is already
    // set neither saves nor redraws.
    SubtitleStyle style = m_subtitleStyle;
    if (!style.set(field, value) || style == m_subtitleStyle)
        return;
    m_subtitleStyle = style;
    m_subtitleStyle.save();
    if (m_player) {
        applySubtitleStyle();
        // applySubtitleStyle() has just sent the style's plain position. Recording that lets
        // placeSubtitles() see the difference and lift the lines again while the controls show;
        // without it, an unchanged lifted position would be skipped and the lines would stay under
        // the controls.
        m_subtitlePosition = m_subtitleStyle.position;
        placeSubtitles();
    }
    emit subtitleStyleChanged();
}

// Needs an engine: both callers make sure that m_player is set. Sends every option, since one
// field can affect several of them.
void VideoPlayerPageController::applySubtitleStyle()
{
    for (const auto &[name, option] : m_subtitleStyle.engineOptions(m_engineHasBorderStyle))
        m_player->setOption(name.constData(), option);
}

void VideoPlayerPageController::loadSubtitleFile(const QUrl &url)
{
    if (!m_player)
        return;
    // Only a file on this machine: an address would make the engine fetch whatever it names.
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    const QString name = QFileInfo(path).fileName();
    // The path is empty for anything but a local file address, and isFile() also refuses folders
    // and files that do not exist.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        Messenger::instance()->showSnackBar(QStringLiteral("Subtitles can only be loaded from a file on this computer."),
                                            Messenger::failure(), 3000);
        return;
    }
    QPointer<VideoPlayerPageController> self(this);
    Coro::detach(
        [](QPointer<VideoPlayerPageController> self, QPointer<MpvPlayer> player, QString path,
           QString name) -> QCoro::Task<> {
            // The page may close while the file loads. A failure is still logged then, but
            // messages are shown only while the page exists.
            try {
                if (player)
                    co_await player->addSubtitleFile(path);
                if (self)
                    Messenger::instance()->showSnackBar(QStringLiteral("Subtitles loaded: ") + name,
                                                        Messenger::success(), 2000);
            } catch (...) {
                qCWarning(lcPlayer).noquote() << tag << "Could not load subtitles" << name << errorText(std::current_exception());
                if (self)
                    Messenger::instance()->showSnackBar(QStringLiteral("Could not load subtitles: ") + name,
                                                        Messenger::failure(), 3000);
            }
        }(self, m_player, path, name),
        "subtitle file");
    showControlsTemporarily();
}

// ---- Statistics

void VideoPlayerPageController::toggleStatistics()
{
    m_statisticsVisible = !m_statisticsVisible;
    // Refreshed only while shown; a hidden panel costs nothing.
    if (m_statisticsVisible) {
        // Filled in at once, as the timer's first tick comes only after a second.
        refreshStatistics();
        m_statisticsTimer.start(1000);
    } else {
        m_statisticsTimer.stop();
    }
    emit statisticsChanged();
}

void VideoPlayerPageController::refreshStatistics()
{
    // Without an engine the figures stay empty, and statisticsRows() turns them into dashes and
    // zeros.
    QVariantMap figures;
    if (m_player) {
        figures = {{QStringLiteral("decoder"), m_player->decoder()},
                   {QStringLiteral("codec"), m_player->property("video-format")},
                   {QStringLiteral("videoWidth"), m_player->property("video-params/w")},
                   {QStringLiteral("videoHeight"), m_player->property("video-params/h")},
                   {QStringLiteral("displayWidth"), m_player->property("osd-width")},
                   {QStringLiteral("displayHeight"), m_player->property("osd-height")},
                   {QStringLiteral("dropped"), m_player->property("frame-drop-count").toLongLong()
                                                   + m_player->property("decoder-frame-drop-count").toLongLong()},
                   {QStringLiteral("cacheSeconds"), m_player->property("demuxer-cache-duration")},
                   {QStringLiteral("bytesPerSecond"), m_player->property("cache-speed")}};
    }
    const QVariantList rows = statisticsRows(figures, !playsFromDisk());
    // Most figures stand still from one second to the next, and an unchanged list would only make
    // the panel rebuild its rows.
    if (rows != m_statistics) {
        m_statistics = rows;
        emit statisticsChanged();
    }
}

void VideoPlayerPageController::previewAt(double seconds)
{
    // Until the opening has settled on an address there is nothing to preview. The opened address
    // and headers are used, not m_videoUrl, so the preview reads the same media as the player.
    if (m_opening.openedUrl().isEmpty() || m_closed)
        return;
    m_preview->open(m_opening.openedUrl(), m_opening.openedHeaders());
    m_preview->request(m_duration > 0 ? std::clamp(seconds, 0.0, m_duration) : std::max(0.0, seconds));
}

// ---- Chapters

void VideoPlayerPageController::nextChapter()
{
    // A key press in a video without chapters does nothing and does not bring up the controls.
    if (!m_player || m_player->chapters().isEmpty())
        return;
    m_player->stepChapter(1);
    showControlsTemporarily();
}

void VideoPlayerPageController::previousChapter()
{
    if (!m_player || m_player->chapters().isEmpty())
        return;
    m_player->stepChapter(-1);
    showControlsTemporarily();
}

void VideoPlayerPageController::skip()
{
    if (!m_player)
        return;
    const int index = m_player->chapter();
    // The button can be pressed just as the chapter changes, so the index is checked again here
    // and not taken from skipText().
    if (index < 0 || index >= m_player->chapters().size())
        return;
    const ChapterKind kind = chapterKind(m_player->chapters().at(index).title);
    if (kind == ChapterKind::Intro) {
        // Goes to the start of the next chapter: an intro from 60 to 150 seconds seeks to 150.
        Coro::detach(seekTo(chapterEnd(m_player->chapters(), index, m_duration)), "skip intro");
    } else if (kind == ChapterKind::Credits) {
        // The next-episode card takes over: its countdown starts now.
        m_nextEpisode->showNow();
    }
}

// ---- Lifecycle and connectivity

void VideoPlayerPageController::followLifecycle()
{
    // This runs again whenever the page moves to another window. Dropping the old connections
    // first keeps signals from arriving twice or from a window the page has left.
    for (const auto &c : std::as_const(m_lifecycleConnections))
        disconnect(c);
    m_lifecycleConnections.clear();
    if (m_closed)
        return;
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        m_lifecycleConnections << connect(app, &QGuiApplication::applicationStateChanged, this,
                                          &VideoPlayerPageController::updateLifecycleFromWindow);
    if (m_page) {
        m_lifecycleConnections << connect(m_page, &QQuickItem::windowChanged, this,
                                          &VideoPlayerPageController::followLifecycle);
        if (QQuickWindow *window = m_page->window()) {
            // The page of the next episode keeps the full screen its predecessor handed over.
            if (!m_fullScreenAdopted) {
                // Done for the first window only, so that a later window change does not override
                // what the user has chosen since.
                m_fullScreenAdopted = true;
                if (window->visibility() == QWindow::FullScreen) {
                    m_fullScreen = true;
                    // The window is already full screen, so its earlier state can only come from
                    // the property that the previous page set in close().
                    m_wasMaximized = window->property(kWasMaximizedProperty).toBool();
                    emit stateChanged();
                }
            }
            m_lifecycleConnections << connect(window, &QWindow::visibilityChanged, this,
                                              &VideoPlayerPageController::updateLifecycleFromWindow);
            m_lifecycleConnections << connect(window, &QWindow::activeChanged, this,
                                              &VideoPlayerPageController::updateLifecycleFromWindow);
        }
    }
    // Takes in the present state as well, since the signals only tell of later changes.
    updateLifecycleFromWindow();
}

// Reduces window and application state to one name. A minimized or hidden window counts as
// "hidden" even while the application itself is still active.
void VideoPlayerPageController::updateLifecycleFromWindow()
{
    QString state;
    QQuickWindow *window = m_page ? m_page->window() : nullptr;
    if (window && (window->visibility() == QWindow::Minimized || window->visibility() == QWindow::Hidden)) {
        state = QStringLiteral("hidden");
    } else {
        switch (QGuiApplication::applicationState()) {
        case Qt::ApplicationActive:
            state = QStringLiteral("resumed");
            break;
        case Qt::ApplicationInactive:
            state = QStringLiteral("inactive");
            break;
        case Qt::ApplicationHidden:
            state = QStringLiteral("hidden");
            break;
        case Qt::ApplicationSuspended:
            state = QStringLiteral("paused");
            break;
        }
    }
    // One change can arrive through several signals, such as the window's activity and the
    // application's state; only a different result is passed on.
    if (state == m_windowLifecycleState)
        return;
    m_windowLifecycleState = state;
    handleLifecycleState(state);
}

void VideoPlayerPageController::handleLifecycleState(const QString &state)
{
    if (m_closed)
        return;
    // Handed over with each state, so changed timings apply from the next one.
    m_focusPause.setDelays(timings().inactiveMs, timings().lifecycleResumeMs);
    m_focusPause.handle(state);
}

void VideoPlayerPageController::handleConnectivity(const QString &status)
{
    if (m_closed)
        return;
    m_connectivity.handle(status);
}

// ---- Next episode

void VideoPlayerPageController::updateTimeline()
{
    // The card gets all four values together, so this has to be called after any of them changes;
    // a seek reaches it with the engine's next position report.
    m_nextEpisode->setTimeline(m_position, m_duration, m_playing, m_ended);
}

QCoro::Task<> VideoPlayerPageController::lookUpNextEpisode()
{
    QPointer<VideoPlayerPageController> self(this);
    auto next = co_await Episodes::findNext(m_contentId.toString());
    // self is tested first because m_closed belongs to the page, which may have been destroyed
    // during the lookup.
    if (!self || m_closed)
        co_return;
    m_nextEpisode->setNext(std::move(next));
    if (m_mpris)
        m_mpris->setCanGoNext(m_nextEpisode->available());
}

QCoro::Task<> VideoPlayerPageController::startNextEpisode(NextEpisodeCard::Next next)
{
    QPointer<VideoPlayerPageController> self(this);
    // Set before the save, so that the saved progress already counts the episode as finished. The
    // save is awaited, so it is over before the next episode opens.
    m_progress.setFinished(true);
    co_await saveWatchProgress();
    if (!self || m_closed)
        co_return;
    // The details page handed its series along; a video opened elsewhere (a resumed episode) has
    // the series row the lookup found.
    const EpisodePlay::Series series =
        m_series.isEmpty() ? EpisodePlay::Series{next.series, next.series} : EpisodePlay::Series::fromVariant(m_series);
    // The next page takes over the media controls' bus name and the sound: this one steps back
    // first, and comes back when the next episode does not open.
    m_handingOver = true;
    // Remembered because pausePlayer() will change m_playing, and only a video that was playing
    // should go on if the next one does not open.
    const bool wasPlaying = m_playing;
    if (wasPlaying)
        pausePlayer();
    if (m_mpris)
        m_mpris->withdraw();
    const bool opened =
        co_await EpisodePlay::playEpisode(series, next.episode, next.season, this, EpisodePlay::Open::ReplacePlayer);
    // When the next page has opened, m_handingOver stays set, and close() then leaves the window
    // in full screen for it.
    if (!self || opened || m_closed)
        co_return;
    m_handingOver = false;
    if (m_mpris)
        m_mpris->publish();
    if (wasPlaying)
        playPlayer();
}

// ---- Closing

void VideoPlayerPageController::goBack()
{
    close();
    // close() can have other effects through its closed signal, so pop() runs only if this page is
    // still the one on top; otherwise it would remove another page.
    if (Navigator::instance()->currentScreen() == QLatin1String("VideoPlayerPage"))
        Navigator::instance()->pop();
}

void VideoPlayerPageController::close()
{
    if (m_closed)
        return;
    // One last save, started before anything is torn down and not waited for.
    Coro::detach(saveWatchProgress(), "closing progress save");
    // Set early so that whatever the steps below trigger finds the page closed, and so that
    // updateInhibit() releases the screen.
    m_closed = true;
    for (const auto &c : std::as_const(m_lifecycleConnections))
        disconnect(c);
    m_lifecycleConnections.clear();
    m_controlsTimer.stop();
    m_progress.stop();
    m_opening.stop();
    m_connectivity.stop();
    m_focusPause.stop();
    m_statisticsTimer.stop();
    // The preview has an engine of its own on the same media, which would otherwise outlive the
    // page's use of it.
    m_preview->close();
    m_nextEpisode->cancel();
    updateInhibit();
    delete m_mpris; // gone from the bus with the page
    // Other methods test m_mpris before using it, so it must not keep pointing at the deleted
    // object.
    m_mpris = nullptr;
    if (m_fullScreen) {
        QQuickWindow *window = m_page ? m_page->window() : nullptr;
        // While handing over, the window stays full screen and carries the maximized state along
        // for followLifecycle() of the next page. In all other cases the window goes back to how
        // it was.
        if (m_handingOver && window)
            window->setProperty(kWasMaximizedProperty, m_wasMaximized);
        else
            setFullScreen(false);
    }
    if (m_player) {
        // Disconnected first, so that signals sent during dispose() no longer reach a page being
        // torn down. deleteLater() waits for the event loop, so engine code still running further
        // up the call stack can finish.
        disconnect(m_player, nullptr, this, nullptr);
        m_player->dispose();
        m_player->deleteLater();
    }
    emit closed();
}
