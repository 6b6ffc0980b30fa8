#include "TestSupport.h"
#include "StandInSupport.h"
#include "AppWindowSupport.h"

#include <DevServer.h>

#include "app/MyApp.h"
#include "core/backend/BackendClient.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "player/PlaybackEngine.h"
#include "core/services/account/AuthService.h"
#include "core/services/device/ConnectivityService.h"
#include "core/services/watching/ContinueWatchingService.h"
#include "core/services/gateway/SupabaseService.h"

#include <QDirIterator>
#include <QProcess>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

// The whole evening, as a person lives it: signed in, a film chosen from the home row, its page,
// Play, half a minute of video, back — the position is kept at the backend and the film leads the
// continue-watching row and its full list.
class WatchFlowTest : public QObject
{
    Q_OBJECT

    navri::dev::DevServer m_server;
    QTemporaryDir m_serverDir;

    // Clicks near the top of an item (a card low in the window may run under the bottom bar).
    static void click(QQuickWindow *window, QQuickItem *item)
    {
        const QPointF point = item->mapToScene(QPointF(item->width() / 2, qMin<qreal>(30, item->height() / 2)));
        QTest::mouseClick(window, Qt::LeftButton, {}, point.toPoint());
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        PlaybackEngine::initialize();
        QString error;
        QVERIFY2(TestSupport::startStandIn(m_server, m_serverDir, &error), qPrintable(error));
        run(SupabaseService::initialize());
        run(ConnectivityService::instance()->initialize());
        run(AuthService::instance()->initialize());
        const AuthResponse signedIn = run(AuthService::instance()->signIn(m_server.demoEmail(), m_server.demoPassword()));
        QVERIFY(signedIn.user.has_value());

        // The demo clips last 30 seconds: half a minute of one would count as finished and leave
        // the continue-watching list. Every film plays a two-minute clip here instead.
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        QVERIFY(!ffmpeg.isEmpty());
        const QString clip = m_serverDir.filePath("two-minutes.mp4");
        QProcess proc;
        proc.setProcessChannelMode(QProcess::MergedChannels);
        proc.start(ffmpeg, {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                            "testsrc=size=320x180:rate=25:duration=120", "-f", "lavfi", "-i", "sine=frequency=440:duration=120",
                            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "64k",
                            "-shortest", "-movflags", "+faststart", clip});
        QVERIFY(proc.waitForFinished(120000));
        QVERIFY2(proc.exitCode() == 0, proc.readAll().constData());
        QDirIterator it(m_serverDir.filePath("media"), {"*.mp4", "*.MP4"}, QDir::Files, QDirIterator::Subdirectories);
        int replaced = 0;
        while (it.hasNext()) {
            const QString file = it.next();
            QVERIFY(QFile::remove(file));
            QVERIFY(QFile::copy(clip, file));
            ++replaced;
        }
        QVERIFY(replaced > 0);
    }

    void chooseAFilmWatchItAndFindItResumable()
    {
        MyApp app;
        QVERIFY(app.start());
        auto *window = qobject_cast<QQuickWindow *>(app.engine()->rootObjects().value(0));
        window->resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        Navigator *nav = Navigator::instance();
        nav->clearAndPushNamed("/home");

        QQuickItem *row = nullptr;
        QVERIFY(waitUntil([&] { return (row = findItem(window->contentItem(), "cards_Latest Movies")) != nullptr; }, 20000));
        QQuickItem *card = nullptr;
        QVERIFY(waitUntil([&] { return (card = findItem(row, "card_0")) != nullptr; }, 10000));
        QTest::qWait(300);
        click(window, card);
        QVERIFY(waitUntil([&] { return nav->currentScreen() == "UnifiedDetailsScreen"; }));
        const QVariantMap film = nav->stack().last().props.value("content").toMap();
        const QString filmId = film.value("id").toString();
        QVERIFY(!filmId.isEmpty());

        QQuickItem *details = nullptr;
        QVERIFY(waitUntil([&] { return (details = findItem(window->contentItem(), "UnifiedDetailsScreen")) != nullptr; }));
        QObject *detailsController = details->findChild<QObject *>("detailsController");
        QVERIFY(detailsController);
        QVERIFY(waitUntil([&] { return !detailsController->property("loading").toBool(); }, 15000));
        QQuickItem *play = findItem(details, "playButton");
        QVERIFY(play);
        // The details page came in with a fade; the stack takes no input until it has ended (a
        // loaded machine can stretch it well past its 500 ms).
        QVERIFY(TestSupport::waitForStackAtRest(window, 10000));
        QTest::qWait(300);
        click(window, play);

        QVERIFY(waitUntil([&] { return nav->currentScreen() == "VideoPlayerPage"; }, 10000));
        QQuickItem *page = nullptr;
        QVERIFY(waitUntil([&] { return (page = findItem(window->contentItem(), "videoPlayerPage")) != nullptr; }));
        QObject *player = page->findChild<QObject *>("playerController");
        QVERIFY(player);
        QVERIFY(waitUntil([&] { return player->property("position").toDouble() >= 2.0; }, 20000));
        const QString shots = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(shots);
        QVERIFY(window->grabWindow().save(shots + "/watch_flow_player.png"));

        // Half a minute on (the Right key skips ten seconds), then back with the page's own back
        // button: closing saves the position once more.
        for (const double target : {11.0, 21.0, 31.0}) {
            QTest::keyClick(window, Qt::Key_Right);
            QVERIFY(waitUntil([&] { return player->property("position").toDouble() >= target; }, 15000));
        }
        QMetaObject::invokeMethod(player, "goBack");
        QVERIFY(waitUntil([&] { return nav->currentScreen() == "UnifiedDetailsScreen"; }));
        const QString userId = AuthService::instance()->currentUser()->id;
        std::optional<int> saved;
        QVERIFY(waitUntil([&] {
            saved = run(SupabaseService::getPlaybackPosition(userId, filmId));
            return saved.has_value() && *saved >= 30;
        }, 10000));
        QVERIFY(waitUntil([&] {
            const auto items = run(ContinueWatchingService::instance()->getContinueWatchingItems());
            return !items.isEmpty() && items.first().id == filmId;
        }, 10000));

        // Home: the film is the first card of the continue-watching row.
        nav->pop();
        QVERIFY(waitUntil([&] { return nav->currentScreen() == "MainNavigation" || nav->currentScreen() == "HomeScreen"; }));
        QQuickItem *section = nullptr;
        QVERIFY(waitUntil([&] { return (section = findItem(window->contentItem(), "continueWatchingSection")) != nullptr; }));
        QQuickItem *first = nullptr;
        QVERIFY(waitUntil([&] {
            first = findItem(section, "cwCard_0");
            return first && first->property("item").toMap().value("id").toString() == filmId;
        }, 10000));
        QCOMPARE(findItem(first, "cardTitle")->property("text").toString(), film.value("title").toString());
        auto *scroll = findItem(window->contentItem(), "homeScroll");
        QVERIFY(scroll);
        auto *content = scroll->property("contentItem").value<QQuickItem *>();
        QVERIFY(content);
        scroll->setProperty("contentY", qMax<qreal>(0, section->mapToItem(content, QPointF()).y() - 80));
        QTest::qWait(1000); // pictures arrive
        QVERIFY(window->grabWindow().save(shots + "/watch_flow_home_row.png"));

        // The full list page: the film heads it too.
        nav->push("ContinueWatchingFullScreen");
        QQuickItem *fullPage = nullptr;
        QVERIFY(waitUntil([&] { return (fullPage = findItem(window->contentItem(), "ContinueWatchingFullScreen")) != nullptr; }));
        QQuickItem *firstRow = nullptr;
        QVERIFY(waitUntil([&] { return (firstRow = findItem(fullPage, "cwRow_0")) != nullptr; }, 10000));
        QCOMPARE(findItem(firstRow, "compactTitle")->property("text").toString(), film.value("title").toString());
        QTest::qWait(500);
        QVERIFY(window->grabWindow().save(shots + "/watch_flow_full_list.png"));
    }
};

QTEST_MAIN(WatchFlowTest)
#include "tst_watch_flow.moc"
