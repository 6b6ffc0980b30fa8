// The player against the in-process stand-in backend: its media host (Basic auth, HEAD, Range),
// its REST tables and a generated two-minute video.
#include "TestSupport.h"

#include <DevServer.h>
#include <QtQml/QQmlExtensionPlugin>

#include "app/ServiceHooks.h"
#include "core/backend/BackendClient.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/platform/ConnectivityProbe.h"
#include "player/PlaybackEngine.h"
#include "core/services/device/ConnectivityService.h"
#include "core/services/watching/ContinueWatchingService.h"
#include "core/services/watching/PlaybackPositionSync.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/services/catalogue/TMDBService.h"
#include "core/services/catalogue/VideoService.h"
#include "player/VideoPlayerPageController.h"
#include "player/EpisodePlay.h"

#include <QFile>
#include <QMimeData>
#include "core/platform/PreferencesStore.h"
#ifdef NAVRI_HAVE_DBUS
#include "player/MprisService.h"
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#endif
#include <QProcess>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <mutex>
#include <thread>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;
using navri::dev::DevServer;
using Player = VideoPlayerPageController;

namespace {

const int kClipSeconds = 120;

// Every line printed while a test runs (to check that no secret reaches the log).
QStringList &printed()
{
    static QStringList lines;
    return lines;
}
QtMessageHandler previousHandler = nullptr;
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    printed().append(message);
    if (previousHandler)
        previousHandler(type, context, message);
}

// The mean difference of two pictures of one size, per colour channel (0..255).
double meanDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull())
        return 255;
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return double(sum) / (3.0 * x.width() * x.height());
}

// A clip of the counting test picture, 10 frames a second, a keyframe every `keyframeEvery` frames.
bool makeClip(const QString &path, int seconds, int keyframeEvery = 10)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                  "testsrc=size=320x180:rate=10", "-f", "lavfi", "-i", "sine=frequency=440", "-t",
                  QString::number(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-g", QString::number(keyframeEvery), "-pix_fmt",
                  "yuv420p", "-c:a", "aac", "-b:a", "32k", "-movflags", "+faststart", path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

#ifdef NAVRI_HAVE_DBUS
// A desktop's screen-saver service on the private session bus: hands out cookies and counts the
// inhibits still held.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QSet<uint> held;
    int inhibits = 0;
    QString lastReason;

public slots:
    uint Inhibit(const QString &application, const QString &reason)
    {
        Q_UNUSED(application)
        lastReason = reason;
        ++inhibits;
        held.insert(uint(1000 + inhibits));
        return uint(1000 + inhibits);
    }
    void UnInhibit(uint cookie) { held.remove(cookie); }
};

// A call over the bus from a connection of its own, waited for with the event loop running (the
// page answers on this thread).
QDBusMessage busCall(QDBusConnection bus, const QString &interface, const QString &method, const QVariantList &args = {})
{
    QDBusMessage call = QDBusMessage::createMethodCall(MprisService::serviceName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                       interface, method);
    call.setArguments(args);
    QDBusPendingCallWatcher watcher(bus.asyncCall(call));
    waitUntil([&] { return watcher.isFinished(); }, 5000);
    return watcher.reply();
}

QVariant busProperty(QDBusConnection bus, const QString &name)
{
    const QDBusMessage reply = busCall(bus, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                       {QStringLiteral("org.mpris.MediaPlayer2.Player"), name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}
#endif

// One player page in a window of its own.
struct Page
{
    std::unique_ptr<QQuickView> view;
    Player *controller = nullptr;
    QQuickItem *root = nullptr;

    bool playing() const { return controller->playing(); }
};

} // namespace

class PlayerTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_serverDir;
    DevServer m_server;
    QString m_clipUrl;   // on the media host (needs credentials)
    QString m_movieUrl;  // movie 1's video, replaced by the long clip
    QString m_sparseUrl; // on the media host: a minute with keyframes 30 s apart

    Page open(const QVariantMap &props)
    {
        Page page;
        page.view = std::make_unique<QQuickView>();
        page.view->setResizeMode(QQuickView::SizeRootObjectToView);
        page.view->resize(960, 540);
        page.view->engine()->addImportPath(QStringLiteral("qrc:/"));
        page.view->setInitialProperties(props);
        page.view->setSource(QUrl(QStringLiteral("qrc:/Navri/player/VideoPlayerPage.qml")));
        page.root = page.view->rootObject();
        if (page.root)
            page.controller = page.root->findChild<Player *>(QStringLiteral("playerController"));
        page.view->show();
        page.view->requestActivate(); // as a window the user opened (Xvfb has no window manager)
        return page;
    }

    static bool waitPlaying(const Page &page, int ms = 15000)
    {
        if (!page.controller)
            return false;
        return waitUntil([&] { return page.controller->playing() || page.controller->hasError(); }, ms)
               && !page.controller->hasError();
    }

    static void key(const Page &page, Qt::Key k)
    {
        QTest::keyClick(page.view.get(), k);
    }

    // The episodes of demo series 1001 (two seasons of five, 30-second sample videos): the season
    // with this "order" and the episode with this number, its season and the series row.
    struct DemoEpisode
    {
        ContentRecord episode, season, series;
        QString url;
    };
    DemoEpisode demoEpisode(int seasonOrder, int number)
    {
        DemoEpisode d;
        d.series = run(VideoService::getVideoMetadata("1001", "series")).value_or(ContentRecord());
        for (const ContentRecord &season : run(VideoService::getSeriesSeasons("1001")))
            if (season.value("order").toInt() == seasonOrder)
                d.season = season;
        for (const ContentRecord &e : run(VideoService::getEpisodesBySeasonId(d.season.value("id").toString())))
            if (e.value("episode_number").toInt() == number)
                d.episode = e;
        d.url = run(VideoService::getEpisodeVideoUrl(d.episode.value("id").toString())).value_or(QString());
        return d;
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        connectServicesToWindow();
        PlaybackEngine::initialize();
        NAVRI_REQUIRE(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(),
                      QStringLiteral("ffmpeg is needed to make the test video"));
        QString error;
        QVERIFY2(m_server.start({m_serverDir.path(), 0, QStringLiteral("demo")}, &error), qPrintable(error));
        const QString ini = m_serverDir.filePath(QStringLiteral("navri.ini"));
        QVERIFY(m_server.writeAppConfig(ini));
        QVERIFY2(AppConfig::instance().loadFile(ini, &error), qPrintable(error));
        AppConfig::instance().set(QStringLiteral("connectivity.probeHost"), QStringLiteral("localhost"));
        run(SupabaseService::initialize());

        QDir(m_serverDir.path()).mkpath(QStringLiteral("media/test"));
        const QString clip = m_serverDir.filePath(QStringLiteral("media/test/long clip.mp4"));
        QVERIFY(makeClip(clip, kClipSeconds));
        m_clipUrl = m_server.baseUrl() + QStringLiteral("/media/test/long%20clip.mp4");
        QVERIFY(makeClip(m_serverDir.filePath(QStringLiteral("media/test/sparse.mp4")), 60, 300));
        m_sparseUrl = m_server.baseUrl() + QStringLiteral("/media/test/sparse.mp4");

        // Movie 1 plays the long clip too, so the continue-watching store can resume it.
        m_movieUrl = run(VideoService::getMovieVideoUrl(QStringLiteral("1"))).value_or(QString());
        QVERIFY2(m_movieUrl.startsWith(m_server.baseUrl() + QStringLiteral("/media/")), qPrintable(m_movieUrl));
        const QString moviePath = m_serverDir.filePath(QUrl(m_movieUrl).path().mid(1));
        QFile::remove(moviePath);
        QVERIFY(QFile::copy(clip, moviePath));
        QFile::copy(clip, m_serverDir.filePath(QStringLiteral("public/open.mp4")));

        ConnectivityProbe::instance()->setLinkOverrideForTesting(true);
        run(ConnectivityService::instance()->initialize());
        QVERIFY(ConnectivityService::instance()->isConnected());

        Player::timings().controlsMs = 800;
        Player::timings().startSeekDelayMs = 50;
        previousHandler = qInstallMessageHandler(collect);
    }

    void cleanupTestCase()
    {
        // The media host's password never reached the log, not even through the engine's lines.
        const QString password = AppConfig::instance().mediaPassword();
        QVERIFY(password.size() >= 8);
        for (const QString &line : std::as_const(printed()))
            QVERIFY2(!line.contains(password), qPrintable(line));
        qInstallMessageHandler(previousHandler);
    }

    // Video sources: the movie URL candidates, the TMDB fall-backs, the episode's fall-back to its
    // series' trailer, published seasons and episodes, and TMDB details of a TV-only id.
    void movieVideoUrl_data()
    {
        QTest::addColumn<QString>("movieId");
        QTest::addColumn<bool>("preferTrailer");
        QTest::addColumn<QString>("column"); // the column expected to answer, or "tmdb search", or ""
        QTest::newRow("video link before trailer") << "15" << false << "videolink_url";
        QTest::newRow("trailer preferred") << "15" << true << "trailer_url";
        QTest::newRow("only a trailer") << "60" << false << "trailer_url";
        QTest::newRow("nothing stored, no TMDB id: search by title") << "44" << false << "tmdb search";
        QTest::newRow("no such movie") << "999999" << false << "";
    }
    void movieVideoUrl()
    {
        QFETCH(QString, movieId);
        QFETCH(bool, preferTrailer);
        QFETCH(QString, column);
        m_server.resetRequestCounts();
        const auto url = run(VideoService::getMovieVideoUrl(movieId, preferTrailer));
        if (column.isEmpty()) {
            QVERIFY(!url);
            return;
        }
        const auto row = run(VideoService::getVideoMetadata(movieId, "movie"));
        QVERIFY(row);
        if (column == QLatin1String("tmdb search")) {
            QVERIFY(m_server.requestCount("/3/search/movie") == 1);
            const QVariantList hits = run(TMDBService().discover(row->value("title").toString(), "movie"));
            QVERIFY(!hits.isEmpty());
            QCOMPARE(url, run(VideoService::getTMDBTrailer(hits.first().toMap().value("id"), "movie")));
        } else {
            QCOMPARE(url.value_or(QString()), row->value(column).toString());
        }
    }

    void seriesSources()
    {
        // Series 1004 has an unpublished last season.
        const auto seasons = run(VideoService::getSeriesSeasons("1004"));
        QCOMPARE(seasons.size(), 1);
        QVERIFY(seasons.first().value("published").toBool());
        const auto episodes = run(VideoService::getEpisodesBySeasonId(seasons.first().value("id").toString()));
        QVERIFY(!episodes.isEmpty());
        for (qsizetype i = 0; i < episodes.size(); ++i) {
            QVERIFY(episodes[i].value("published").toBool());
            if (i > 0)
                QVERIFY(episodes[i - 1].value("episode_number").toInt() > episodes[i].value("episode_number").toInt());
        }
        QVERIFY(run(VideoService::getSeriesSeasons("no-such-series")).isEmpty());

        // An episode without a video stands in with its series' trailer.
        const auto missing = run(BackendClient::instance()->from("episodes")
                                     .select("id, seasons!inner(series_id)").isNull("video_url").records());
        QVERIFY(!missing.isEmpty());
        const QString seriesId = missing.first().value("seasons").toMap().value("series_id").toString();
        const auto trailer = run(VideoService::getEpisodeVideoUrl(missing.first().value("id").toString()));
        QVERIFY(trailer);
        QCOMPARE(trailer, run(VideoService::getSeriesTrailerUrl(seriesId)));

        // TMDB details of an id known only as a TV show come from the TV endpoint.
        m_server.resetRequestCounts();
        const auto details = run(TMDBService().fetchMovieDetails(820001));
        QVERIFY(details);
        QCOMPARE(details->value("id").toLongLong(), 820001);
        QCOMPARE(m_server.requestCount("/3/movie/"), 1);
        QCOMPARE(m_server.requestCount("/3/tv/"), 1);
    }

    void init()
    {
        Messenger::instance()->clearHistory();
        Player::timings().progressMs = 10000;
    }

    // Opens a media-host URL (probe, then credentials in the URL), plays, reports position and
    // duration, answers the desktop keys and hides its controls after a while.
    void playsReportsAndAnswersKeys()
    {
        m_server.resetRequestCounts();
        Page page = open({{"videoUrl", m_clipUrl}, {"title", "Long clip"}});
        QVERIFY(page.controller);
        QQuickItem *surface = findItem(page.root, QStringLiteral("videoSurface"));
        QVERIFY(surface);
        qInfo() << "surface" << surface->metaObject()->className() << page.controller->openGLSurface();
        QVERIFY(waitPlaying(page));
        QVERIFY(m_server.requestCount(QStringLiteral("/media/test/")) >= 2); // the probe, then the engine
        QVERIFY(waitUntil([&] { return page.controller->position() > 0.5; }));
        QVERIFY(qAbs(page.controller->duration() - kClipSeconds) < 1.0);
        QCOMPARE(page.controller->durationText(), QStringLiteral("02:00"));
        QVERIFY(!Messenger::instance()->lastSnackBar()); // no start position, no message

        // Controls hide while playing, and come back on a tap.
        QVERIFY(waitUntil([&] { return !page.controller->controlsVisible(); }, 3000));
        page.controller->videoTapped();
        QVERIFY(page.controller->controlsVisible());
        // A pointer moving over the picture keeps them past their time; one that rests (a tremor
        // of a pixel or two is no move) lets them go their usual time later.
        const int controlsMs = Player::timings().controlsMs;
        const QPoint over(page.root->width() / 2, page.root->height() / 3);
        QElapsedTimer moving;
        moving.start();
        for (int step = 0; moving.elapsed() < 3 * controlsMs; ++step) {
            QTest::mouseMove(page.view.get(), over + QPoint(step % 2 ? 12 : 0, 0));
            QTest::qWait(controlsMs / 4);
            QVERIFY2(page.controller->controlsVisible(), qPrintable(QStringLiteral("hidden after %1 ms of moving").arg(moving.elapsed())));
        }
        QElapsedTimer resting;
        resting.start();
        for (int step = 0; page.controller->controlsVisible() && resting.elapsed() < controlsMs + 2000; ++step) {
            QTest::mouseMove(page.view.get(), over + QPoint(step % 2 ? 2 : 0, 0));
            QTest::qWait(50);
        }
        QVERIFY2(!page.controller->controlsVisible(), "the controls stay while the pointer rests");
        page.controller->videoTapped();
        QVERIFY(page.controller->controlsVisible());

        key(page, Qt::Key_Space);
        QVERIFY(waitUntil([&] { return !page.playing(); }));
        QVERIFY(page.controller->controlsVisible()); // a pause keeps the controls up
        key(page, Qt::Key_K);
        QVERIFY(waitUntil([&] { return page.playing(); }));
        const double before = page.controller->position();
        key(page, Qt::Key_Right);
        QVERIFY(waitUntil([&] { return page.controller->position() >= before + 9; }));
        const double volume = page.controller->volume();
        key(page, Qt::Key_Down);
        QVERIFY(waitUntil([&] { return page.controller->volume() < volume; }));
        key(page, Qt::Key_M);
        QVERIFY(waitUntil([&] { return page.controller->muted(); }));
        key(page, Qt::Key_F);
        QVERIFY(page.controller->fullScreen());
        QVERIFY(waitUntil([&] { return page.view->visibility() == QWindow::FullScreen; }, 2000));
        key(page, Qt::Key_Escape);
        QVERIFY(!page.controller->fullScreen());

        // The aspect sheet's choices: a fixed ratio is centred, "Fit to Screen" fills the page.
        QQuickItem *frame = findItem(page.root, QStringLiteral("videoFrame"));
        page.controller->chooseAspect(2); // 4:3
        QCOMPARE(Messenger::instance()->lastSnackBar()->text, QStringLiteral("Aspect Ratio: 4:3"));
        QVERIFY(qAbs(frame->width() / frame->height() - 4.0 / 3.0) < 0.01);
        page.controller->chooseAspect(0);
        QCOMPARE(page.controller->aspectFit(), QStringLiteral("cover"));
        QCOMPARE(frame->size(), page.root->size());
        page.controller->pictureInPicture();
        QCOMPARE(Messenger::instance()->lastSnackBar()->text, QStringLiteral("PiP not supported on this platform."));
    }

    // Hardware decoding is asked for by default (player.hwdec, auto-safe); this machine has no
    // hardware decoder, so the video plays decoded in software and the log says why. The setting
    // reaches the engine as given.
    void hardwareDecodingFallsBack_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("logged");
        QTest::newRow("default") << "" << "Video decoding of h264: software - no hardware decoder fits (hwdec=auto-safe), falling back";
        QTest::newRow("a named decoder") << "vaapi" << "Video decoding of h264: software - no hardware decoder fits (hwdec=vaapi), falling back";
        QTest::newRow("switched off") << "no" << "Video decoding of h264: software (hardware decoding is off)";
    }
    void hardwareDecodingFallsBack()
    {
        QFETCH(QString, setting);
        QFETCH(QString, logged);
        AppConfig::instance().set(QStringLiteral("player.hwdec"), setting);
        auto restore = qScopeGuard([] { AppConfig::instance().set(QStringLiteral("player.hwdec"), QString()); });
        const qsizetype seen = printed().size();
        Page page = open({{"videoUrl", QUrl::fromLocalFile(m_serverDir.filePath("media/test/long clip.mp4")).toString()},
                          {"title", "Long clip"}});
        QVERIFY(waitPlaying(page));
        QCOMPARE(page.controller->player()->hwdecRequested(), setting.isEmpty() ? QStringLiteral("auto-safe") : setting);
        QVERIFY(waitUntil([&] { return !page.controller->player()->decoder().isEmpty(); }));
        QCOMPARE(page.controller->player()->decoder(), QStringLiteral("software"));
        QVERIFY(waitUntil([&] { return page.controller->position() > 1.0; })); // no hitch: it plays on
        const QStringList lines = printed().mid(seen).filter(QStringLiteral("Video decoding"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(logged), qPrintable(lines.first()));
    }

    void resumeAndSeekLimits_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QString>("snackBar");
        QTest::newRow("resume at 95, forward 10") << 95 << true << 105.0 << "Resumed from 01:35";
        QTest::newRow("back 10 in the first 10 s") << 4 << false << 0.0 << "Resumed from 00:04";
        QTest::newRow("forward 10 in the last 10 s") << 115 << true << double(kClipSeconds) << "Resumed from 01:55";
    }
    void resumeAndSeekLimits()
    {
        QFETCH(int, start);
        QFETCH(bool, forward);
        QFETCH(double, expected);
        QFETCH(QString, snackBar);
        Page page = open({{"videoUrl", m_clipUrl}, {"title", "Long clip"}, {"startPosition", start}});
        QVERIFY(waitPlaying(page));
        QVERIFY(Messenger::instance()->lastSnackBar());
        QCOMPARE(Messenger::instance()->lastSnackBar()->text, snackBar);
        QVERIFY(page.controller->position() >= start - 0.5);
        key(page, Qt::Key_Space); // pause, so the position stays where the seek put it
        QVERIFY(waitUntil([&] { return !page.playing(); }));
        forward ? page.controller->seekForward() : page.controller->seekBackward();
        QVERIFY2(waitUntil([&] { return qAbs(page.controller->position() - expected) < 0.6; }),
                 qPrintable(QString::number(page.controller->position())));
        QVERIFY(page.controller->seekValue() <= page.controller->seekMaximum());
    }

    // Credentials only for the media host: a failed probe shows the access message; the same
    // file asked for under another host name goes out without credentials (and is refused); an
    // open host plays.
    void credentialsRule_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::newRow("probe answered 401")
            << m_clipUrl << "wrong"
            << "Unable to access video. The server may be temporarily unavailable or authentication failed. Please try again later.";
        QTest::newRow("another host gets no credentials")
            << QString(m_clipUrl).replace("127.0.0.1", "localhost") << ""
            << "Access denied. Authentication failed. Please contact support.";
        QTest::newRow("missing file on another host")
            << QString(m_server.baseUrl() + "/public/none.mp4").replace("127.0.0.1", "localhost") << ""
            << "Video not available. The content may have been moved or removed.";
        QTest::newRow("open host plays") << QString(m_server.baseUrl() + "/public/open.mp4").replace("127.0.0.1", "localhost")
                                         << "" << "";
    }
    void credentialsRule()
    {
        QFETCH(QString, url);
        QFETCH(QString, password);
        QFETCH(QString, message);
        const QString saved = AppConfig::instance().mediaPassword();
        if (!password.isEmpty())
            AppConfig::instance().set(QStringLiteral("media.password"), password);
        m_server.resetRequestCounts();
        Page page = open({{"videoUrl", url}, {"title", "Clip"}});
        const bool ok = waitUntil([&] { return page.controller->hasError() || page.playing(); }, 15000);
        AppConfig::instance().set(QStringLiteral("media.password"), saved);
        QVERIFY(ok);
        QCOMPARE(page.controller->errorMessage(), message);
        QCOMPARE(page.controller->hasError(), !message.isEmpty());
        if (!password.isEmpty())
            QCOMPARE(m_server.requestCount(QStringLiteral("/media/")), 1); // the probe only: nothing opened
        if (!message.isEmpty()) {
            QQuickItem *layer = findItem(page.root, QStringLiteral("errorLayer"));
            QVERIFY(layer && layer->isVisible());
        }
    }

    // Saving: nothing under 10 s; then the periodic save upserts the backend row and updates the
    // store, never twice within 5 s of playback.
    void periodicSave()
    {
        const AuthResponse r = run(SupabaseService::signIn(m_server.demoEmail(), m_server.demoPassword()));
        QVERIFY(r.session);
        const QString user = r.session->user.id;
        run(ContinueWatchingService::instance()->clearAll());
        Player::timings().progressMs = 300;

        const QVariantMap data{{"title", "Amber Harbor"}, {"poster_path", "/poster_m1.jpg"}, {"vjs", QVariantMap{{"name", "VJ Zarino"}}}};
        Page page = open({{"videoUrl", m_movieUrl}, {"title", "Amber Harbor"}, {"contentId", "1"},
                          {"contentType", "movie"}, {"contentData", data}});
        QSignalSpy saves(page.controller, &Player::progressSaved);
        QVERIFY(waitPlaying(page));
        QTest::qWait(1200);
        QCOMPARE(saves.count(), 0); // under 10 s

        page.controller->seekDragMoved(31); // the store keeps titles from 30 s on
        QVERIFY(saves.wait(5000));
        const qint64 first = saves.at(0).at(0).toLongLong();
        QVERIFY(first >= 31);
        QTest::qWait(1500); // ticks keep coming, but the position moved less than 5 s
        QCOMPARE(saves.count(), 1);
        QCOMPARE(run(SupabaseService::getPlaybackPosition(user, QStringLiteral("1"))).value_or(-1), int(first));
        const auto item = run(ContinueWatchingService::instance()->getItemProgress("1", "movie"));
        QVERIFY(item);
        QCOMPARE(item->currentPosition, first);
        QCOMPARE(item->title, QStringLiteral("Amber Harbor"));
        QCOMPARE(item->vjName.value_or(QString()), QStringLiteral("VJ Zarino"));
        QCOMPARE(item->totalDuration, qint64(kClipSeconds));

        // Closing saves once more.
        page.controller->seekForward();
        QVERIFY(waitUntil([&] { return page.controller->position() >= first + 9; }));
        page.view.reset();
        QVERIFY(waitUntil([&] {
            return run(SupabaseService::getPlaybackPosition(user, QStringLiteral("1"))).value_or(0) >= first + 9;
        }));
    }

    // A downloaded film watched offline: the backend refuses every save, yet the continue-watching
    // entry keeps the viewer's place (on disk, so also after a restart), and the position waiting
    // for the backend reaches it once the connection is back.
    void offlineWatchKeepsItsPlace()
    {
        const AuthResponse r = run(SupabaseService::signIn(m_server.demoEmail(), m_server.demoPassword()));
        QVERIFY(r.session);
        const QString user = r.session->user.id;
        auto *store = ContinueWatchingService::instance();
        run(store->clearAll());
        Player::timings().progressMs = 300;
        QTemporaryDir downloads;
        const QString film = downloads.filePath(QStringLiteral("Amber Harbor.mp4"));
        QVERIFY(QFile::copy(m_serverDir.filePath(QUrl(m_movieUrl).path().mid(1)), film));
        m_server.addFault(QStringLiteral("/rest/v1/playback_positions"), 1000, 503, 0, false, false);
        ConnectivityProbe::instance()->setLinkOverrideForTesting(false);
        run(ConnectivityService::instance()->initialize());
        auto back = qScopeGuard([&] {
            m_server.clearFaults();
            ConnectivityProbe::instance()->setLinkOverrideForTesting(true);
            run(ConnectivityService::instance()->initialize());
        });

        const QVariantMap data{{"title", "Amber Harbor"}, {"poster_path", "/poster_m1.jpg"}};
        Page page = open({{"videoUrl", QUrl::fromLocalFile(film).toString()}, {"title", "Amber Harbor"},
                          {"contentId", "1"}, {"contentType", "movie"}, {"contentData", data}});
        QVERIFY(waitPlaying(page));
        page.controller->seekDragMoved(31);
        QVERIFY(waitUntil([&] {
            const auto item = run(store->getItemProgress("1", "movie"));
            return item && item->currentPosition >= 31;
        }, 8000));
        page.view.reset();
        const qint64 kept = run(store->getItemProgress("1", "movie"))->currentPosition;
        QCOMPARE(PlaybackPositionSync::instance()->pendingCount(), 1);
        PreferencesStore::instance().sync();
        const QString stored = QSettings(PreferencesStore::instance().path(), QSettings::IniFormat)
                                   .value(QStringLiteral("continue_watching_items"))
                                   .toStringList()
                                   .join(QLatin1Char('\n'));
        QVERIFY2(stored.contains(QStringLiteral("\"currentPosition\":%1").arg(kept)), qPrintable(stored));

        m_server.clearFaults();
        ConnectivityProbe::instance()->setLinkOverrideForTesting(true);
        run(ConnectivityService::instance()->initialize());
        QVERIFY(waitUntil([&] { return PlaybackPositionSync::instance()->pendingCount() == 0; }, 10000));
        QCOMPARE(run(SupabaseService::getPlaybackPosition(user, QStringLiteral("1"))).value_or(-1), int(kept));
    }

    // The way back in: a stored item resumes at its saved second, and the player's saves move it.
    void resumeFromContinueWatching()
    {
        const AuthResponse r = run(SupabaseService::signIn(m_server.demoEmail(), m_server.demoPassword()));
        QVERIFY(r.session);
        auto *store = ContinueWatchingService::instance();
        run(store->clearAll());
        ContinueWatchingService::WatchProgress p;
        p.id = "1";
        p.type = "movie";
        p.title = "Amber Harbor";
        p.currentPosition = 40;
        p.totalDuration = kClipSeconds;
        run(store->updateWatchProgress(p));
        Player::timings().progressMs = 300;

        Navigator::instance()->resetForTesting();
        Navigator::instance()->push(QStringLiteral("MainNavigation"));
        QSignalSpy pushed(Navigator::instance(), &Navigator::pushRequested);
        run(store->playWithResume(*run(store->getItemProgress("1", "movie"))));
        QCOMPARE(pushed.count(), 1);
        QVERIFY(pushed.at(0).at(1).toString().endsWith(QStringLiteral("player/VideoPlayerPage.qml")));
        const QVariantMap props = pushed.at(0).at(2).toMap();
        QCOMPARE(props.value("videoUrl").toString(), m_movieUrl);
        QCOMPARE(props.value("startPosition").toLongLong(), 40);
        QCOMPARE(props.value("contentData").toMap(), QVariantMap());

        Page page = open(props);
        QVERIFY(waitPlaying(page));
        QVERIFY(page.controller->position() >= 39.5);
        QCOMPARE(Messenger::instance()->lastSnackBar()->text, QStringLiteral("Resumed from 00:40"));
        page.controller->seekForward();
        QVERIFY(waitUntil([&] { return run(store->getItemProgress("1", "movie"))->currentPosition >= 49; }, 8000));

        // "Start Over" opens the same title without a start position.
        pushed.clear();
        run(store->playWithResume(*run(store->getItemProgress("1", "movie")), true));
        QVERIFY(!pushed.at(0).at(2).toMap().contains("startPosition"));
    }

    void lifecycleAndConnectivity()
    {
        Player::timings().inactiveMs = 400;
        Page page = open({{"videoUrl", m_clipUrl}, {"title", "Long clip"}});
        QVERIFY(waitPlaying(page));
        Player *c = page.controller;
        c->handleLifecycleState("resumed");

        // A short focus change keeps playing; a long one pauses, and activation resumes.
        c->handleLifecycleState("inactive");
        QTest::qWait(150);
        c->handleLifecycleState("resumed");
        QTest::qWait(500);
        QVERIFY(c->playing());
        c->handleLifecycleState("inactive");
        QVERIFY(waitUntil([&] { return !c->playing(); }, 2000));
        QVERIFY(c->isPausedByLifecycle());
        c->handleLifecycleState("resumed");
        QVERIFY(waitUntil([&] { return c->playing(); }, 2000));
        QVERIFY(!c->isPausedByLifecycle());

        // Losing the connection pauses and shows the banner; its return resumes.
        ConnectivityProbe::instance()->setLinkOverrideForTesting(false);
        QVERIFY(waitUntil([&] { return c->networkBannerVisible() && !c->playing(); }, 3000));
        QVERIFY(findItem(page.root, QStringLiteral("networkBanner"))->isVisible());
        ConnectivityProbe::instance()->setLinkOverrideForTesting(true);
        QVERIFY(waitUntil([&] { return c->playing() && c->networkBannerSuccess(); }, 8000));
        QVERIFY(waitUntil([&] { return !c->networkBannerVisible(); }, 4000));
        QVERIFY(!c->hasError());
    }

    // The core of a player ends neither on the thread that lets it go last (with OpenGL that is
    // the scene graph's render thread, where libmpv allows only render calls) nor on the UI
    // thread: a worker ends it, and letting go does not wait for it.
    void coreEndsOnAWorker()
    {
        std::mutex mutex;
        std::optional<std::thread::id> endedOn;
        const MpvHandle *watched = nullptr;
        // Only this test's core counts: cores of earlier tests may still be ending meanwhile.
        MpvHandle::setEndObserverForTesting([&](const MpvHandle *ended) {
            std::lock_guard lock(mutex);
            if (ended == watched)
                endedOn = std::this_thread::get_id();
        });
        auto resetObserver = qScopeGuard([] { MpvHandle::setEndObserverForTesting({}); });
        auto player = std::make_unique<MpvPlayer>(MpvPlayer::Options{});
        QVERIFY(player->isValid());
        std::shared_ptr<MpvHandle> lastOwner = player->handle();
        {
            std::lock_guard lock(mutex);
            watched = lastOwner.get();
        }
        player->dispose();
        player.reset();
        {
            std::lock_guard lock(mutex);
            QVERIFY(!endedOn); // a surface still holds the core
        }
        // The stand-in for the render thread: frees its render context, then lets the core go.
        std::thread renderThread([owner = std::move(lastOwner)]() mutable { owner.reset(); });
        const std::thread::id renderThreadId = renderThread.get_id();
        renderThread.join();
        MpvHandle::waitForEndedCores();
        std::lock_guard lock(mutex);
        QVERIFY(endedOn.has_value());
        QVERIFY(*endedOn != renderThreadId);
        QVERIFY(*endedOn != std::this_thread::get_id());
    }

    // The stand-in's sample clip (two audio tracks, one subtitle track) opened as a local file:
    // the tracks menu lists them, choices and the keys # j v change the engine's selection, the
    // speed steps with [ ] and Backspace; a picture of the menu.
    void tracksAndSpeed()
    {
        const QString sample = m_serverDir.filePath(QStringLiteral("samples/clip1.mp4"));
        QVERIFY2(QFile::exists(sample), qPrintable(sample));
        Page page = open({{"videoUrl", QUrl::fromLocalFile(sample).toString()}, {"title", "Sample clip"}});
        QVERIFY(waitPlaying(page));
        MpvPlayer *player = page.controller->player();
        QVERIFY(waitUntil([&] { return page.controller->audioTracks().size() == 2; }));
        auto labels = [](const QVariantList &list) {
            QStringList out;
            for (const QVariant &v : list)
                out << v.toMap().value("label").toString();
            return out;
        };
        auto selectedIds = [](const QVariantList &list) {
            QList<int> out;
            for (const QVariant &v : list)
                if (v.toMap().value("selected").toBool())
                    out << v.toMap().value("id").toInt();
            return out;
        };
        QCOMPARE(labels(page.controller->audioTracks()), (QStringList{"English · AAC", "Ganda · AAC"}));
        QCOMPARE(labels(page.controller->subtitleTracks()), (QStringList{"Off", "English · Timed text"}));
        QCOMPARE(player->audioTrack(), 1);

        key(page, Qt::Key_NumberSign);
        QVERIFY(waitUntil([&] { return player->audioTrack() == 2; }));
        QCOMPARE(selectedIds(page.controller->audioTracks()), QList<int>{2});
        key(page, Qt::Key_NumberSign);
        QVERIFY(waitUntil([&] { return player->audioTrack() == 1; }));
        page.controller->chooseAudioTrack(2);
        QVERIFY(waitUntil([&] { return player->audioTrack() == 2; }));

        page.controller->chooseSubtitleTrack(0);
        QVERIFY(waitUntil([&] { return player->subtitleTrack() == 0; }));
        QCOMPARE(selectedIds(page.controller->subtitleTracks()), QList<int>{0});
        key(page, Qt::Key_J); // Off -> the first subtitle track
        QVERIFY(waitUntil([&] { return player->subtitleTrack() == 1; }));
        QCOMPARE(selectedIds(page.controller->subtitleTracks()), QList<int>{1});
        key(page, Qt::Key_V); // hidden: the menu shows "Off"
        QVERIFY(waitUntil([&] { return !player->subtitlesVisible(); }));
        QCOMPARE(selectedIds(page.controller->subtitleTracks()), QList<int>{0});
        key(page, Qt::Key_V);
        QVERIFY(waitUntil([&] { return player->subtitlesVisible(); }));
        key(page, Qt::Key_J); // the last track -> Off
        QVERIFY(waitUntil([&] { return player->subtitleTrack() == 0; }));
        page.controller->chooseSubtitleTrack(1);
        QVERIFY(waitUntil([&] { return player->subtitleTrack() == 1; }));

        QCOMPARE(page.controller->speedText(), QString());
        key(page, Qt::Key_BracketRight);
        QVERIFY(waitUntil([&] { return qFuzzyCompare(player->speed(), 1.25); }));
        QCOMPARE(page.controller->speedText(), QStringLiteral("1.25×"));
        QCOMPARE(findItem(page.root, QStringLiteral("speedText"))->property("text").toString(), QStringLiteral("1.25×"));
        key(page, Qt::Key_BracketLeft);
        QVERIFY(waitUntil([&] { return qFuzzyCompare(player->speed(), 1.0); }));
        key(page, Qt::Key_BracketLeft);
        QVERIFY(waitUntil([&] { return qFuzzyCompare(player->speed(), 0.75); }));
        key(page, Qt::Key_Backspace);
        QVERIFY(waitUntil([&] { return qFuzzyCompare(player->speed(), 1.0); }));
        QCOMPARE(page.controller->speedText(), QString());
        page.controller->chooseSpeed(1.5);
        QVERIFY(waitUntil([&] { return qFuzzyCompare(player->speed(), 1.5); }));

        // The menu, opened from the top bar's button, for a person to look at.
        key(page, Qt::Key_Space);
        QVERIFY(waitUntil([&] { return !page.playing(); }));
        QQuickItem *button = findItem(page.root, QStringLiteral("tracksButton"));
        QVERIFY(button);
        QTest::mouseClick(page.view.get(), Qt::LeftButton, {}, button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QObject *sheet = page.root->findChild<QObject *>(QStringLiteral("tracksSheet"));
        QVERIFY(sheet);
        QVERIFY(waitUntil([&] { return sheet->property("opened").toBool(); }, 3000));
        QTest::qWait(100);
        const QImage image = page.view->grabWindow();
        const QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(image.save(dir + QStringLiteral("/video_player_tracks.png")));
        qInfo() << "screenshot:" << dir + QStringLiteral("/video_player_tracks.png");
    }

    // The subtitle style chosen in the menu reaches the engine at once and is kept for the next
    // video; an external subtitle file loads from the dialog's choice or a drop on the player and
    // is shown; an address that is not a file on this machine is refused.
    void subtitleStyleAndFiles()
    {
        PreferencesStore::instance().clear();
        const QString sample = QUrl::fromLocalFile(m_serverDir.filePath(QStringLiteral("samples/clip1.mp4"))).toString();
        {
            Page page = open({{"videoUrl", sample}, {"title", "Sample clip"}});
            QVERIFY(waitPlaying(page));
            MpvPlayer *player = page.controller->player();
            QCOMPARE(player->property("sub-font-size").toDouble(), 32.0);
            QVERIFY(page.root->findChild<QObject *>(QStringLiteral("tracksSheet")));
            page.controller->setSubtitleStyle("size", 42);
            page.controller->setSubtitleStyle("background", "solid");
            page.controller->setSubtitleStyle("color", "#FFEB3B");
            page.controller->setSubtitleStyle("overrideStyled", true);
            page.controller->setSubtitleStyle("size", 1000); // not offered: ignored
            QVERIFY(waitUntil([&] { return player->property("sub-font-size").toDouble() == 42; }));
            QVERIFY(waitUntil([&] { return player->property("sub-ass-override").toString() == "force"; }));
            QCOMPARE(player->property("sub-back-color").toString(), QStringLiteral("#FF000000"));
            QCOMPARE(player->property("sub-color").toString(), QStringLiteral("#FFFFEB3B"));
            // The border style is set exactly when the running engine has the option.
            QVERIFY(player->knowsOption("sub-back-color"));
            QVERIFY(!player->knowsOption("sub-no-such-option"));
            if (player->knowsOption("sub-border-style"))
                QCOMPARE(player->property("sub-border-style").toString(), QStringLiteral("background-box"));
            else
                QVERIFY(!player->property("sub-border-style").isValid());
        }
        Page page = open({{"videoUrl", sample}, {"title", "Sample clip"}});
        QVERIFY(waitPlaying(page));
        MpvPlayer *player = page.controller->player();
        QCOMPARE(player->property("sub-font-size").toDouble(), 42.0); // kept, applied from the start
        QCOMPARE(page.controller->subtitleStyle().value("background").toString(), QStringLiteral("solid"));

        // While the controls show (paused), the lines sit above them, out of their shade; when
        // they hide, the lines go back to the chosen place; a place high enough already stays.
        auto subPos = [&] { return player->property("sub-pos").toInt(); };
        page.controller->togglePlayPause();
        QVERIFY(waitUntil([&] { return !page.playing() && page.controller->controlsVisible(); }));
        const double cover = page.controller->controlsCover();
        QVERIFY2(cover > 0.1 && cover < 0.5, qPrintable(QString::number(cover)));
        QVERIFY(waitUntil([&] { return subPos() < 100 && subPos() <= 100 * (1 - cover); }));
        page.controller->togglePlayPause();
        QVERIFY(waitUntil([&] { return !page.controller->controlsVisible() && subPos() == 100; }, 5000));
        page.controller->setSubtitleStyle("position", 75);
        page.controller->showControlsTemporarily();
        QTest::qWait(100);
        QCOMPARE(subPos(), 75);
        page.controller->setSubtitleStyle("position", 100);

        // A file from the dialog, then one dropped on the player: each becomes the shown track.
        QTemporaryDir dir;
        auto writeSrt = [&](const QString &name, const QByteArray &line) {
            QFile f(dir.filePath(name));
            f.open(QIODevice::WriteOnly);
            f.write("1\n00:00:00,000 --> 00:00:30,000\n" + line + "\n");
            return QUrl::fromLocalFile(f.fileName());
        };
        const int before = int(page.controller->subtitleTracks().size());
        page.controller->loadSubtitleFile(writeSrt("first.srt", "From the dialog"));
        QVERIFY(waitUntil([&] { return page.controller->subtitleTracks().size() == before + 1; }));
        QVERIFY(waitUntil([&] { return Messenger::instance()->lastSnackBar()
                                       && Messenger::instance()->lastSnackBar()->text == "Subtitles loaded: first.srt"; }));
        auto selectedExternal = [&] {
            for (const MpvPlayer::Track &t : player->tracks())
                if (t.type == "sub" && t.id == player->subtitleTrack())
                    return t.external ? t.title : QString();
            return QString();
        };
        QVERIFY(waitUntil([&] { return selectedExternal() == QStringLiteral("first.srt"); }));

        const QUrl dropped = writeSrt("dropped.srt", "Dropped on the player");
        QMimeData mime;
        mime.setUrls({dropped});
        const QPointF centre(page.root->width() / 2, page.root->height() / 2);
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page.view.get(), &enter);
        QDragMoveEvent move(centre.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page.view.get(), &move);
        QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(page.view.get(), &drop);
        QVERIFY(waitUntil([&] { return selectedExternal() == QStringLiteral("dropped.srt"); }));

        const int count = int(page.controller->subtitleTracks().size());
        page.controller->loadSubtitleFile(QUrl(m_server.baseUrl() + QStringLiteral("/public/subs.srt")));
        QCOMPARE(Messenger::instance()->lastSnackBar()->text,
                 QStringLiteral("Subtitles can only be loaded from a file on this computer."));
        QTest::qWait(300);
        QCOMPARE(page.controller->subtitleTracks().size(), count);
        PreferencesStore::instance().clear();
    }

    // Hovering the timeline shows a picture of that moment: a second, muted core opens the same
    // stream (the media host's credentials included) and renders the asked second; a second
    // already seen comes from the cache at once; the video plays on meanwhile.
    void seekPreviews()
    {
        Page page = open({{"videoUrl", m_clipUrl}, {"title", "Long clip"}});
        QVERIFY(waitPlaying(page));
        SeekPreview *preview = page.controller->seekPreview();
        QSignalSpy ready(preview, &SeekPreview::previewReady);
        page.controller->previewAt(60.4);
        QVERIFY(waitUntil([&] { return preview->second() == 60; }, 15000));
        QCOMPARE(preview->image().width(), SeekPreview::kWidth);
        QCOMPARE(preview->image().height(), SeekPreview::kWidth * 180 / 320);
        const QImage at60 = preview->image();
        // An opaque picture: each pixel's fourth byte is 0xFF, as its format wants (the engine
        // leaves that byte undefined, and a picture read as transparent draws as nothing).
        QImage raw = at60;
        QVERIFY(raw.reinterpretAsFormat(QImage::Format_ARGB32));
        int transparent = 0;
        for (int y = 0; y < raw.height(); ++y)
            for (int x = 0; x < raw.width(); ++x)
                transparent += qAlpha(raw.pixel(x, y)) != 255;
        QCOMPARE(transparent, 0);
        page.controller->previewAt(5);
        QVERIFY(waitUntil([&] { return preview->second() == 5; }, 15000));
        QVERIFY(preview->image() != at60); // the test picture counts the time: another moment
        ready.clear();
        page.controller->previewAt(60);
        QCOMPARE(ready.count(), 1);
        QCOMPARE(ready.at(0).at(1).toDouble(), 0.0); // from the cache
        QCOMPARE(preview->image(), at60);
        QVERIFY(page.playing());

        // The pointer over the timeline brings the picture up above it.
        page.controller->showControlsTemporarily();
        QQuickItem *bar = findItem(page.root, QStringLiteral("seekBar"));
        QQuickItem *box = findItem(page.root, QStringLiteral("seekPreview"));
        QVERIFY(bar && box && !box->isVisible());
        QTest::mouseMove(page.view.get(), bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2)).toPoint());
        QVERIFY(waitUntil([&] { return box->isVisible() && qAbs(preview->second() - kClipSeconds / 2) <= 2; }, 15000));
        // ... and the window shows that picture in the box, pixel for pixel (not the empty box).
        QQuickItem *picture = findItem(page.root, QStringLiteral("seekPreviewPicture"));
        QVERIFY(picture);
        auto shown = [&] {
            const QRect at = picture->mapRectToScene(picture->boundingRect()).toRect();
            if (at.size() != preview->image().size())
                return false;
            return meanDifference(page.view->grabWindow().copy(at), preview->image()) < 12;
        };
        QVERIFY2(waitUntil(shown, 5000), "the preview box does not show the preview's picture");
        // The controls, and with them the picture, stay while the pointer is on the timeline ...
        QTest::qWait(Player::timings().controlsMs + 400);
        QVERIFY(page.controller->controlsVisible() && box->isVisible());
        // ... and go their usual time after it leaves.
        QTest::mouseMove(page.view.get(), QPoint(page.root->width() / 2, page.root->height() / 3));
        QVERIFY(waitUntil([&] { return !page.controller->controlsVisible(); }, Player::timings().controlsMs + 2000));
    }

    // A pointer that keeps moving still gets pictures: a render under way finishes and shows, of
    // the requests made meanwhile only the newest runs next, and the picture shown stays until a
    // newer one is ready. Another video drops the pictures of the last one.
    void seekPreviewsWhilePointerMoves()
    {
        Page page = open({{"videoUrl", m_clipUrl}, {"title", "Long clip"}});
        QVERIFY(waitPlaying(page));
        SeekPreview *preview = page.controller->seekPreview();
        page.controller->previewAt(100);
        QVERIFY(waitUntil([&] { return preview->second() == 100; }, 15000));

        // A new second every 5 ms, none of them seen before, while each render takes 60 ms.
        SeekPreview::setRenderDelayForTesting(60);
        const auto fast = qScopeGuard([] { SeekPreview::setRenderDelayForTesting(0); });
        QSignalSpy rendered(preview, &SeekPreview::previewReady);
        QList<int> shownWhileMoving;
        connect(preview, &SeekPreview::imageChanged, this, [&] { shownWhileMoving.append(preview->second()); });
        bool emptied = false;
        int next = 0;
        QTimer pointer;
        connect(&pointer, &QTimer::timeout, this, [&] {
            page.controller->previewAt(next++);
            emptied = emptied || preview->image().isNull();
        });
        pointer.start(5);
        QVERIFY(waitUntil([&] { return next >= 90; }, 10000));
        pointer.stop();
        const int last = next - 1;
        QVERIFY2(shownWhileMoving.size() >= 2, qPrintable(QString::number(shownWhileMoving.size())));
        QVERIFY(!emptied);
        QVERIFY(std::is_sorted(shownWhileMoving.cbegin(), shownWhileMoving.cend())); // newer requests only
        QVERIFY(waitUntil([&] { return preview->second() == last; }, 15000));
        QVERIFY2(rendered.count() < last / 2, qPrintable(QString::number(rendered.count()))); // skipped, not queued

        preview->open(m_server.baseUrl() + QStringLiteral("/public/open.mp4"), {});
        QCOMPARE(preview->second(), -1);
        QVERIFY(preview->image().isNull());
        QCOMPARE(preview->cachedCount(), 0);
    }

    // A far jump shows the picture of the nearest keyframe (one frame to decode), a short step the
    // exact moment; once an exact seek of the video has been slow, short steps go to keyframes too.
    void seekPreviewSeeks()
    {
        Page page = open({{"videoUrl", m_sparseUrl}, {"title", "Sparse keyframes"}});
        QVERIFY(waitPlaying(page));
        SeekPreview *preview = page.controller->seekPreview();
        auto pictureAt = [&](int second) {
            page.controller->previewAt(second);
            return waitUntil([&] { return preview->second() == second; }, 15000) ? preview->image() : QImage();
        };
        const QImage keyframe = pictureAt(30); // keyframes at 0 and 30
        QVERIFY(!keyframe.isNull());
        QCOMPARE(pictureAt(45), keyframe);
        const QImage exact = pictureAt(47);
        QVERIFY(!exact.isNull() && exact != keyframe);
        {
            SeekPreview::setRenderDelayForTesting(SeekPreview::kExactBudgetMs + 50);
            const auto fast = qScopeGuard([] { SeekPreview::setRenderDelayForTesting(0); });
            const QImage slow = pictureAt(48);
            QVERIFY(!slow.isNull() && slow != keyframe && slow != exact);
        }
        QCOMPARE(pictureAt(50), keyframe);
        QCOMPARE(pictureAt(60), keyframe); // the end of the timeline
    }

    // Key i shows the statistics panel (decoder, sizes, dropped frames, cache, network speed for
    // a stream), refreshed while shown; hidden again, it no longer changes.
    void statisticsPanel()
    {
        Page page = open({{"videoUrl", m_clipUrl}, {"title", "Long clip"}});
        QVERIFY(waitPlaying(page));
        QQuickItem *panel = findItem(page.root, QStringLiteral("statisticsPanel"));
        QVERIFY(panel && !panel->isVisible());
        key(page, Qt::Key_I);
        QVERIFY(page.controller->statisticsVisible() && panel->isVisible());
        auto values = [&] {
            QVariantMap out;
            for (const QVariant &r : page.controller->statistics())
                out.insert(r.toMap().value("label").toString(), r.toMap().value("value"));
            return out;
        };
        QVERIFY(waitUntil([&] { return values().value("Decoder").toString() == QStringLiteral("software, h264"); }));
        QCOMPARE(values().value("Video").toString(), QStringLiteral("320×180"));
        QVERIFY(waitUntil([&] { return values().value("Display").toString() == QStringLiteral("960×540"); }));
        QVERIFY(values().value("Cache ahead").toString().endsWith(" s"));
        QVERIFY(values().contains("Network"));
        QVERIFY(values().contains("Dropped frames"));
        QCOMPARE(findItem(page.root, QStringLiteral("statistic_Video"))->property("text").toString(), QStringLiteral("320×180"));

        key(page, Qt::Key_I);
        QVERIFY(!panel->isVisible());
        QSignalSpy changes(page.controller, &Player::statisticsChanged);
        QTest::qWait(2200);
        QCOMPARE(changes.count(), 0);
    }

#ifdef NAVRI_HAVE_DBUS
    // While a video plays the screen saver is inhibited, and released on pause and on close; the
    // page is an MPRIS player on the session bus while it is open (title, length, position,
    // play/pause, seek), gone after.
    void screenSaverAndMediaControls()
    {
        NAVRI_REQUIRE(QDBusConnection::sessionBus().isConnected(), QStringLiteral("no session bus"));
        QDBusConnection saverBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-screensaver");
        QDBusConnection desktop = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "desktop-widget");
        auto cleanup = qScopeGuard([] {
            QDBusConnection::disconnectFromBus("fake-screensaver");
            QDBusConnection::disconnectFromBus("desktop-widget");
        });
        FakeScreenSaver saver;
        QVERIFY(saverBus.registerObject("/org/freedesktop/ScreenSaver", &saver, QDBusConnection::ExportAllSlots));
        QVERIFY(saverBus.registerService("org.freedesktop.ScreenSaver"));
        auto published = [&] { return desktop.interface()->isServiceRegistered(MprisService::serviceName).value(); };

        {
            Page page = open({{"videoUrl", m_clipUrl}, {"title", "Long clip"}, {"startPosition", 30}});
            QVERIFY(waitPlaying(page));
            QVERIFY(waitUntil([&] { return saver.held.size() == 1; }));
            QCOMPARE(saver.lastReason, QStringLiteral("Playing a video"));
            QVERIFY(published());

            QCOMPARE(busProperty(desktop, "PlaybackStatus").toString(), QStringLiteral("Playing"));
            QVariantMap metadata;
            busProperty(desktop, "Metadata").value<QDBusArgument>() >> metadata;
            QCOMPARE(metadata.value("xesam:title").toString(), QStringLiteral("Long clip"));
            QVERIFY(qAbs(metadata.value("mpris:length").toLongLong() - kClipSeconds * 1000000LL) < 1000000);
            QVERIFY(busProperty(desktop, "Position").toLongLong() >= 29000000);
            QCOMPARE(busProperty(desktop, "CanSeek").toBool(), true);

            // Pause from the desktop: the inhibit goes.
            QCOMPARE(busCall(desktop, "org.mpris.MediaPlayer2.Player", "Pause").type(), QDBusMessage::ReplyMessage);
            QVERIFY(waitUntil([&] { return !page.playing(); }));
            QVERIFY(waitUntil([&] { return saver.held.isEmpty(); }));
            QCOMPARE(busProperty(desktop, "PlaybackStatus").toString(), QStringLiteral("Paused"));

            // Seek to a position, then play again: the inhibit comes back.
            const QVariant trackId = metadata.value("mpris:trackid");
            busCall(desktop, "org.mpris.MediaPlayer2.Player", "SetPosition", {trackId, qlonglong(80000000)});
            QVERIFY(waitUntil([&] { return qAbs(page.controller->position() - 80) < 1; }));
            busCall(desktop, "org.mpris.MediaPlayer2.Player", "Seek", {qlonglong(-20000000)});
            QVERIFY(waitUntil([&] { return qAbs(page.controller->position() - 60) < 1; }));
            busCall(desktop, "org.mpris.MediaPlayer2.Player", "PlayPause");
            QVERIFY(waitUntil([&] { return page.playing(); }));
            QVERIFY(waitUntil([&] { return saver.held.size() == 1; }));
            QCOMPARE(saver.inhibits, 2);

            // Closing while playing releases it and leaves the bus.
            page.controller->close();
            QVERIFY(waitUntil([&] { return saver.held.isEmpty(); }));
            QVERIFY(waitUntil([&] { return !published(); }));
        }

        // A failed open takes no inhibit.
        Page broken = open({{"videoUrl", QUrl::fromLocalFile(m_serverDir.filePath("no-such.mp4")).toString()},
                            {"title", "Missing"}});
        QVERIFY(waitUntil([&] { return broken.controller->hasError(); }));
        QTest::qWait(200);
        QCOMPARE(saver.inhibits, 2);
        QVERIFY(saver.held.isEmpty());
    }
#endif

    // Near the end of an episode the card counts down and the episode that follows replaces the
    // player by the details page's episode play: the next of the season, else the next season's
    // first; the finished one is saved as finished. Cancel, or nothing after it: nothing happens.
    // The desktop's Next media key starts the next episode at once.
    void nextEpisode_data()
    {
        QTest::addColumn<int>("season");
        QTest::addColumn<int>("episode");
        QTest::addColumn<QString>("action"); // "countdown", "cancel" or "media key"
        QTest::addColumn<int>("nextSeason"); // 0: nothing follows
        QTest::addColumn<int>("nextEpisode");
        QTest::addColumn<bool>("fromDetails"); // opened with the details page's series argument
        QTest::newRow("same season") << 1 << 2 << "countdown" << 1 << 3 << true;
        QTest::newRow("next season's first") << 1 << 5 << "countdown" << 2 << 1 << false;
        QTest::newRow("cancelled") << 1 << 2 << "cancel" << 0 << 0 << true;
        QTest::newRow("last of the series") << 2 << 5 << "countdown" << 0 << 0 << false;
        QTest::newRow("media key Next") << 1 << 1 << "media key" << 1 << 2 << false;
    }
    void nextEpisode()
    {
        QFETCH(int, season);
        QFETCH(int, episode);
        QFETCH(QString, action);
        QFETCH(int, nextSeason);
        QFETCH(int, nextEpisode);
        QFETCH(bool, fromDetails);
        const AuthResponse r = run(SupabaseService::signIn(m_server.demoEmail(), m_server.demoPassword()));
        QVERIFY(r.session);
        Player::timings().nextEpisodeTickMs = 60;
        const DemoEpisode current = demoEpisode(season, episode);
        QVERIFY2(!current.url.isEmpty(), "the demo series has sample media");
        const QString id = current.episode.value("id").toString();

        // A continue-watching item of the episode, which its finish takes away.
        auto *store = ContinueWatchingService::instance();
        ContinueWatchingService::WatchProgress p;
        p.id = id;
        p.type = "episode";
        p.title = "Episode";
        p.currentPosition = 40;
        p.totalDuration = 100;
        run(store->updateWatchProgress(p));

        Navigator::instance()->resetForTesting();
        Navigator::instance()->push("MainNavigation");
        Navigator::instance()->push("UnifiedDetailsScreen");
        Navigator::instance()->push("VideoPlayerPage");
        QSignalSpy replaced(Navigator::instance(), &Navigator::replaceRequested);
        QSignalSpy pushed(Navigator::instance(), &Navigator::pushRequested);

        const EpisodePlay::Series series{current.series, current.series};
        QVariantMap props{{"videoUrl", current.url}, {"title", "Series - Episode"}, {"contentId", id},
                          {"contentType", "episode"}};
        if (fromDetails) {
            props.insert("contentData", EpisodePlay::playerContentData(series, current.episode, current.season));
            props.insert("series", series.toVariant());
        }
        Page page = open(props);
        QVERIFY(waitPlaying(page));
        NextEpisodeCard *card = page.controller->nextEpisode();
        const bool follows = nextSeason > 0 || action == QLatin1String("cancel");
        if (follows)
            QVERIFY(waitUntil([&] { return card->available(); }));
        else
            QTest::qWait(1000);
        QCOMPARE(page.controller->mediaControls()->canGoNext(), follows);

        if (action == QLatin1String("media key")) {
            page.controller->toggleFullScreen(); // kept for the next episode's page
            QVERIFY(waitUntil([&] { return page.view->visibility() == QWindow::FullScreen; }));
            emit page.controller->mediaControls()->nextRequested();
        } else {
            page.controller->seekDragMoved(int(page.controller->duration()) - 6);
            if (follows) {
                QVERIFY(waitUntil([&] { return card->shown(); }));
                QCOMPARE(findItem(page.root, "nextEpisodeCard")->isVisible(), true);
            }
            if (action == QLatin1String("cancel")) {
                QQuickItem *cancel = findItem(page.root, "nextEpisodeCancel");
                QVERIFY(cancel);
                const QPointF centre = cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2));
                QTest::mouseClick(page.view.get(), Qt::LeftButton, {}, centre.toPoint());
                QVERIFY(waitUntil([&] { return !card->shown(); }, 2000));
            }
        }

        if (!nextSeason) {
            // Played to its end and a countdown's worth more: nothing opens.
            QVERIFY(waitUntil([&] { return !page.playing(); }, 15000));
            QTest::qWait(1500);
            QVERIFY(!card->shown());
            QCOMPARE(replaced.count() + pushed.count(), 0);
            return;
        }
        QVERIFY(waitUntil([&] { return replaced.count() == 1; }, 15000));
        QCOMPARE(pushed.count(), 0);
        const DemoEpisode next = demoEpisode(nextSeason, nextEpisode);
        const QVariantMap nextProps = replaced.at(0).at(2).toMap();
        QCOMPARE(nextProps.value("contentId").toString(), next.episode.value("id").toString());
        QCOMPARE(nextProps.value("contentType").toString(), QStringLiteral("episode"));
        QCOMPARE(nextProps.value("videoUrl").toString(), next.url);
        QCOMPARE(nextProps.value("title").toString(),
                 current.series.value("title").toString() + " - " + next.episode.value("title").toString());
        const QVariantMap data = nextProps.value("contentData").toMap();
        QCOMPARE(data.value("season_data").toMap().value("id"), next.season.value("id"));
        QCOMPARE(data.value("series_id").toString(), QStringLiteral("1001"));
        QCOMPARE(EpisodePlay::Series::fromVariant(nextProps.value("series")).content.value("id").toString(),
                 QStringLiteral("1001"));
        QCOMPARE(Navigator::instance()->screens(),
                 (QStringList{"MainNavigation", "UnifiedDetailsScreen", "VideoPlayerPage"}));

        if (action == QLatin1String("media key")) {
            // The bus name is free for the next page (the media controls come back only if it fails).
            QVERIFY(!page.controller->mediaControls()->isPublished());
            page.controller->close(); // as the navigator's replace does
            QCOMPARE(page.view->visibility(), QWindow::FullScreen);
        }

        // The finished episode counts as watched to its end (off the continue-watching list).
        QVERIFY(waitUntil([&] { return !run(store->getItemProgress(id, "episode")); }));
        if (action == QLatin1String("countdown"))
            QCOMPARE(run(SupabaseService::getPlaybackPosition(r.session->user.id, id)).value_or(-1),
                     int(page.controller->duration()));
    }

    // The demo's episodes carry chapters (Opening 0-6 s, Episode 6-16 s, End credits 16-30 s):
    // marks on the timeline, "Skip intro" jumps past the opening, PgDn/PgUp move between
    // chapters, "Skip credits" brings the next-episode card up early. A file without chapters
    // shows none of it.
    void chaptersAndSkips()
    {
        QVERIFY(run(SupabaseService::signIn(m_server.demoEmail(), m_server.demoPassword())).session);
        const DemoEpisode current = demoEpisode(1, 2);
        Page page = open({{"videoUrl", current.url}, {"title", "Lantern River - Episode 2"},
                          {"contentId", current.episode.value("id").toString()}, {"contentType", "episode"}});
        QVERIFY(waitPlaying(page));
        Player *c = page.controller;
        QVERIFY(waitUntil([&] { return c->chapterMarks().size() == 3; }));
        QList<double> fractions;
        for (const QVariant &mark : c->chapterMarks())
            fractions << std::round(mark.toMap().value("fraction").toDouble() * 100) / 100;
        QCOMPARE(fractions, (QList<double>{0, 0.2, 0.53}));
        QVERIFY(waitUntil([&] { return c->skipText() == QStringLiteral("Skip intro"); }));
        QQuickItem *skip = findItem(page.root, QStringLiteral("skipButton"));
        QVERIFY(skip && skip->isVisible());
        QTest::mouseClick(page.view.get(), Qt::LeftButton, {},
                          skip->mapToScene(QPointF(skip->width() / 2, skip->height() / 2)).toPoint());
        QVERIFY(waitUntil([&] { return c->position() >= 6 && c->skipText().isEmpty(); }));
        QVERIFY(c->position() < 9);

        key(page, Qt::Key_PageDown); // to the credits
        QVERIFY(waitUntil([&] { return c->position() >= 16; }));
        key(page, Qt::Key_Space);
        QVERIFY(waitUntil([&] { return !page.playing(); }));
        QVERIFY(waitUntil([&] { return c->skipText() == QStringLiteral("Skip credits"); }));
        QVERIFY(!c->nextEpisode()->shown());
        c->skip();
        QVERIFY(c->nextEpisode()->shown());
        QCOMPARE(c->skipText(), QString());
        key(page, Qt::Key_PageUp); // back to the story: the card goes
        QVERIFY(waitUntil([&] { return c->position() < 10 && !c->nextEpisode()->shown(); }));
        QVERIFY(c->position() >= 5.5);

        Page plain = open({{"videoUrl", m_clipUrl}, {"title", "Long clip"}});
        QVERIFY(waitPlaying(plain));
        QTest::qWait(300);
        QVERIFY(plain.controller->chapterMarks().isEmpty());
        QCOMPARE(plain.controller->skipText(), QString());
        key(plain, Qt::Key_PageDown);
        QTest::qWait(300);
        QVERIFY(plain.controller->position() < 5);
        QVERIFY(!findItem(plain.root, QStringLiteral("skipButton"))->isVisible());
    }

    // A picture of the next-episode card over the end of an episode, for a person to look at.
    void nextEpisodeScreenshot()
    {
        const DemoEpisode current = demoEpisode(1, 2);
        Page page = open({{"videoUrl", current.url}, {"title", "Lantern River - Episode 2"},
                          {"contentId", current.episode.value("id").toString()}, {"contentType", "episode"},
                          {"startPosition", 22}});
        QVERIFY(waitPlaying(page));
        NextEpisodeCard *card = page.controller->nextEpisode();
        QVERIFY(waitUntil([&] { return card->shown(); }));
        key(page, Qt::Key_Space); // paused: the countdown holds
        QVERIFY(waitUntil([&] { return !page.playing(); }));
        QTest::qWait(400);
        const QImage image = page.view->grabWindow();
        const QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(image.save(dir + QStringLiteral("/video_player_next_episode.png")));
        qInfo() << "screenshot:" << dir + QStringLiteral("/video_player_next_episode.png");
    }

    // A picture of an episode with its chapter marks, "Skip intro", the statistics panel, styled
    // subtitles and the timeline's preview, for a person to look at.
    void featuresScreenshot()
    {
        PreferencesStore::instance().clear();
        const DemoEpisode current = demoEpisode(1, 2);
        Page page = open({{"videoUrl", current.url}, {"title", "Lantern River - Episode 2"}, {"startPosition", 2}});
        QVERIFY(waitPlaying(page));
        page.controller->setSubtitleStyle("size", 42);
        page.controller->setSubtitleStyle("color", "#FFEB3B");
        page.controller->setSubtitleStyle("background", "solid");
        key(page, Qt::Key_I);
        key(page, Qt::Key_Space);
        QVERIFY(waitUntil([&] { return !page.playing(); }));
        QVERIFY(waitUntil([&] { return page.controller->chapterMarks().size() == 3 && !page.controller->skipText().isEmpty(); }));
        QQuickItem *bar = findItem(page.root, QStringLiteral("seekBar"));
        QTest::mouseMove(page.view.get(), bar->mapToScene(QPointF(bar->width() * 0.7, bar->height() / 2)).toPoint());
        QVERIFY(waitUntil([&] { return findItem(page.root, QStringLiteral("seekPreview"))->isVisible(); }, 15000));
        QTest::qWait(400);
        const QImage image = page.view->grabWindow();
        const QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(image.save(dir + QStringLiteral("/video_player_features.png")));
        qInfo() << "screenshot:" << dir + QStringLiteral("/video_player_features.png");
        PreferencesStore::instance().clear();
    }

    // A picture of the player with its controls over a frame of video, for a person to look at.
    void screenshot()
    {
        Page page = open({{"videoUrl", m_clipUrl}, {"title", "Amber Harbor — The Long Night of the Lantern River"},
                          {"startPosition", 47}});
        QVERIFY(waitPlaying(page));
        QVERIFY(waitUntil([&] { return page.controller->player()->hasRenderedFrame(); }));
        key(page, Qt::Key_Space);
        QVERIFY(waitUntil([&] { return !page.playing(); }));
        QTest::qWait(400);
        QVERIFY(page.controller->controlsVisible());
        const QImage image = page.view->grabWindow();
        // The video frame shows through: the middle of the picture is not flat black.
        const QColor a = image.pixelColor(image.width() / 4, image.height() / 2);
        const QColor b = image.pixelColor(image.width() * 3 / 4, image.height() / 3);
        QVERIFY(a != b || a.value() > 20);
        const QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(image.save(dir + QStringLiteral("/video_player.png")));
        qInfo() << "screenshot:" << dir + QStringLiteral("/video_player.png");
    }
};

QTEST_MAIN(PlayerTest)
#include "tst_player.moc"
