#include "TestSupport.h"

#include <DevServer.h>

#include "app/MyApp.h"
#include "core/backend/BackendClient.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/platform/PlaybackEngine.h"
#include "core/services/AuthService.h"
#include "core/services/ConnectivityService.h"
#include "core/services/SupabaseService.h"

#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

// The whole evening, as a person lives it: signed in, a film chosen from the home row, its page,
// Play, some seconds of video, back — and the position is kept at the backend.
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
        QVERIFY2(m_server.start({m_serverDir.path(), 0, "demo", 0, 3600}, &error), qPrintable(error));
        const QString ini = m_serverDir.filePath("navri.ini");
        QVERIFY(m_server.writeAppConfig(ini));
        QVERIFY2(AppConfig::instance().loadFile(ini, &error), qPrintable(error));
        run(SupabaseService::initialize());
        run(ConnectivityService::instance()->initialize());
        run(AuthService::instance()->initialize());
        const AuthResponse signedIn = run(AuthService::instance()->signIn(m_server.demoEmail(), m_server.demoPassword()));
        QVERIFY(signedIn.user.has_value());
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

        // Ten seconds on (the Right key), then back with the page's own back button: closing
        // saves the position once more.
        QTest::keyClick(window, Qt::Key_Right);
        QVERIFY(waitUntil([&] { return player->property("position").toDouble() >= 12.0; }, 10000));
        QMetaObject::invokeMethod(player, "goBack");
        QVERIFY(waitUntil([&] { return nav->currentScreen() == "UnifiedDetailsScreen"; }));
        const QString userId = AuthService::instance()->currentUser()->id;
        std::optional<int> saved;
        QVERIFY(waitUntil([&] {
            saved = run(SupabaseService::getPlaybackPosition(userId, filmId));
            return saved.has_value() && *saved >= 1;
        }, 10000));
    }
};

QTEST_MAIN(WatchFlowTest)
#include "tst_watch_flow.moc"
