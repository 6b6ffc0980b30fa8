#include "AppWindowSupport.h"
#include "BenchSupport.h"
#include "StandInSupport.h"

#include <DevServer.h>

#include "app/MyApp.h"
#include "core/backend/BackendClient.h"
#include "core/cache/ProfessionalCacheManager.h"
#include "core/cache/UnifiedCacheManager.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/platform/ConnectivityProbe.h"
#include "core/platform/Folders.h"
#include "core/services/account/AuthService.h"
#include "core/services/catalogue/TMDBService.h"
#include "core/services/catalogue/VideoService.h"
#include "core/services/device/ConnectivityService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/services/notifications/NotificationStorageService.h"
#include "core/services/watching/ContinueWatchingService.h"
#include "core/images/PersistentCachedImageProvider.h"
#include "player/PlaybackEngine.h"
#include "player/VideoPlayerPageController.h"

#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

// A static QML plugin needs a reference from the program, or the linker may leave it out and its
// QML module cannot be imported.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;
using navri::dev::DevServer;

// Lets player_data() use a list of rules as a table column, since QTest::addColumn() takes only
// types known to the meta-type system.
Q_DECLARE_METATYPE(QList<DevServer::FaultRule>)

namespace {

// Longer than this without the event loop turning is a frozen window.
constexpr qint64 kFreezeMs = 2000;
// The time limit the clients are given here, so that a reply that never comes ends quickly.
constexpr int kTimeLimitMs = 1500;

// Travels through the test table as an int and is cast back in screens().
enum class Fault { Status500, NoReply, DroppedMidBody, BrokenJson, Empty200 };

struct FaultKind
{
    const char *name;
    Fault fault;
};
// The name becomes the end of the row's tag, as in "home, HTTP 500", so it must be unique here.
const FaultKind kFaults[] = {{"HTTP 500", Fault::Status500},
                             {"no reply", Fault::NoReply},
                             {"dropped mid-body", Fault::DroppedMidBody},
                             {"broken JSON", Fault::BrokenJson},
                             {"empty 200", Fault::Empty200}};

// Sets one failure field and leaves the others at their defaults, so a case shows the effect of a
// single kind of fault.
DevServer::FaultRule specOf(Fault fault)
{
    DevServer::FaultRule rule;
    rule.count = 100000; // every request while the case runs
    switch (fault) {
    case Fault::Status500: rule.status = 500; break;
    // Two minutes is far beyond both the 1500 ms client limit and the 20 s that screens() waits,
    // so the client's own timeout has to end the request.
    case Fault::NoReply: rule.delayMs = 120000; break;
    case Fault::DroppedMidBody: rule.dropMidBody = true; break;
    case Fault::BrokenJson: rule.brokenJson = true; break;
    case Fault::Empty200: rule.emptyBody = true; break;
    }
    return rule;
}

// Every text drawn by a visible item under `root`. A part of a page scrolled out of view is not
// drawn (it says so in "scrolledAway") but is shown once scrolled to, so its texts count.
void collectTexts(QQuickItem *root, QStringList &texts)
{
    if (!root || !root->isVisible() || (root->opacity() <= 0.0 && !root->property("scrolledAway").toBool()))
        return;
    const QVariant text = root->property("text");
    if (text.isValid() && text.metaType().id() == QMetaType::QString && !text.toString().isEmpty())
        texts << text.toString();
    for (QQuickItem *child : root->childItems())
        collectTexts(child, texts);
}

} // namespace

// Every screen that loads data, against each way its source can fail: a 500, a reply that never
// comes, a connection dropped halfway through the body, broken JSON and an empty 200. The screen
// asks its source (the stand-in counts the requests), ends in its fall-back (a message, an empty
// state, or what it can show without that source) and keeps it once every answer is in, the
// window keeps turning meanwhile, and nothing crashes. The local inbox asks no server at all.
// Then the player against a media host that answers 401 or 404, never answers, or drops the
// stream halfway.
class FaultMatrixTest : public QObject
{
    Q_OBJECT

    DevServer m_server;
    QTemporaryDir m_serverDir;
    std::unique_ptr<MyApp> m_app;
    QQuickWindow *m_window = nullptr;
    QVariantMap m_film;
    QString m_movieUrl;
    QStringList m_stalls;

    // Screens as the user reaches them; each names the item that is its root.
    struct Screen
    {
        QString path;                       // the requests that fail; the screen must ask them
        QString root;                       // object name of the screen's root item
        // Shown whichever way the source fails (an empty 200 is no list of rows either).
        QString fallback;
        std::function<bool()> open;         // false when the screen could not be reached
        bool local = false;                 // reads only what is stored here: asks no server
    };
    // Filled in initTestCase(), because some fall-back texts come from the signed-in account and
    // the chosen film. Qt Test runs that before screens_data(), which reads the keys.
    QMap<QString, Screen> m_screens;

    QQuickItem *top() const { return findItem(m_window->contentItem(), Navigator::instance()->currentScreen()); }

    QStringList textsOf(const QString &root) const
    {
        QStringList texts;
        QQuickItem *item = top();
        // The wanted root may be the top screen itself or an item inside it, such as a tab's page.
        // While neither exists yet the result is an empty list, and the caller's polling goes on.
        collectTexts(item && item->objectName() != root ? findItem(item, root) : item, texts);
        return texts;
    }

    // Clicks the centre in scene coordinates: an item of 100 by 40 is hit at its local point (50,
    // 20). The item must have its final place, so wait for the stack to rest first.
    void clickItem(QQuickItem *item)
    {
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    // Every request the stand-in holds has been answered, or given up by the app at its time
    // limit; then a few turns of the event loop let the app take in the last answers.
    bool answersAllIn()
    {
        if (!waitUntil([this] { return m_server.responsesUnderWay() == 0; }, 20000))
            return false;
        for (int i = 0; i < 3; ++i)
            turnEventLoop(10);
        return true;
    }

    // Back to a screen that loads nothing, with no fault left, no request under way and every
    // cache empty, so each case meets its fault on a fresh load.
    void settle()
    {
        Navigator::instance()->clearAndPushNamed(QStringLiteral("/accessibility"));
        QVERIFY(waitForStackAtRest(m_window));
        m_server.clearFaults();
        QVERIFY2(answersAllIn(), "requests of the last case are still under way");
        m_server.resetRequestCounts();
        UnifiedCacheManager::resetForTesting();
        ProfessionalCacheManager::resetForTesting();
        QDir(UnifiedCacheManager::cacheFolder()).removeRecursively();
        for (const QString &name : QDir(Folders::documentsDir()).entryList({QStringLiteral("boxes.sqlite*")}, QDir::Files))
            QFile::remove(QDir(Folders::documentsDir()).filePath(name));
        PersistentCachedImageProvider::clearMemoryCache();
        QDir(PersistentCachedImageProvider::cacheDir()).removeRecursively();
        run(UnifiedCacheManager::initialize());
        run(ProfessionalCacheManager::initialize());
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        PlaybackEngine::initialize();
        QString error;
        QVERIFY2(TestSupport::startStandIn(m_server, m_serverDir, &error), qPrintable(error));
        AppConfig::instance().set(QStringLiteral("connectivity.probeHost"), QStringLiteral("localhost"));
        ConnectivityProbe::instance()->setLinkOverrideForTesting(true);
        run(SupabaseService::initialize());
        run(ConnectivityService::instance()->initialize());
        run(AuthService::instance()->initialize());
        const AuthResponse signedIn = run(AuthService::instance()->signIn(m_server.demoEmail(), m_server.demoPassword()));
        QVERIFY(signedIn.user.has_value());
        BackendClient::instance()->setTimeoutMs(kTimeLimitMs);
        TMDBService::setTimeoutMs(kTimeLimitMs);
        PersistentCachedImageProvider::setTimeoutMs(kTimeLimitMs);
        VideoPlayerPageController::timings().probeTimeoutMs = kTimeLimitMs;

        // A VJ film with a TMDB id, watched, saved and half-way through; a notification in the inbox.
        for (const QVariant &row : run(SupabaseService::client()->from("movies").select("*, vjs(name)").limit(20).list())) {
            const QVariantMap film = row.toMap();
            if (!film.value("vj_id").isNull() && !film.value("tmdb_id").isNull() && m_film.isEmpty())
                m_film = film;
        }
        QVERIFY(!m_film.isEmpty());
        run(SupabaseService::addToHistory(signedIn.user->id, m_film));
        run(SupabaseService::addToWatchlist(signedIn.user->id, m_film));
        run(ContinueWatchingService::instance()->updateMovieProgress(
            m_film.value("id").toString(), QStringLiteral("Saved film"), QStringLiteral("/saved-film.jpg"), std::nullopt,
            std::nullopt, std::nullopt, 600, 5400, std::nullopt));
        run(NotificationStorageService::instance()->addNotification(
            NotificationModel(QStringLiteral("1"), QStringLiteral("Stored notice"), QStringLiteral("Kept on this computer"),
                              QDateTime::currentDateTime(), false, QStringLiteral("info"))));
        m_movieUrl = run(VideoService::getMovieVideoUrl(QStringLiteral("1"))).value_or(QString());
        QVERIFY2(m_movieUrl.contains(QStringLiteral("/media/")), qPrintable(m_movieUrl));

        m_app = std::make_unique<MyApp>();
        QVERIFY(m_app->start());
        m_window = qobject_cast<QQuickWindow *>(m_app->engine()->rootObjects().value(0));
        m_window->resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));

        Navigator *nav = Navigator::instance();
        auto route = [nav](const QString &name) { return [nav, name] { return nav->clearAndPushNamed(name); }; };
        const QString title = m_film.value("title").toString();
        const QString emailName = m_server.demoEmail().section(QLatin1Char('@'), 0, 0);
        m_screens = {
            {"home", {"/rest/v1/movies", "HomeScreen", "Error loading Latest Movies", route("/home")}},
            {"VJ list", {"/rest/v1/vjs", "VJsScreen", "Error loading VJs", route("/vjs")}},
            {"recommendations",
             {"/rest/v1/movies", "RecommendationsScreen", "Oops! Something went wrong", route("/recommendations")}},
            {"details, TMDB", {"/3/", "UnifiedDetailsScreen", title, [nav, this] {
                                   return nav->clearAndPushNamed("/home") && nav->pushNamed("/movieDetails", m_film);
                               }}},
            {"details, backend", {"/rest/v1/", "UnifiedDetailsScreen", title, [nav, this] {
                                      return nav->clearAndPushNamed("/login") && nav->pushNamed("/movieDetails", m_film);
                                  }}},
            {"search",
             {"/rest/v1/movies", "SearchScreen", "Search failed. Please check your connection.",
              [nav, this] {
                  nav->clearAndPushNamed("/search");
                  QQuickItem *input = nullptr;
                  if (!waitUntil([&] { return (input = findItem(m_window->contentItem(), "searchInput")) && input->isVisible(); })
                      || !waitForStackAtRest(m_window))
                      return false;
                  input->forceActiveFocus();
                  typeText(m_window, QStringLiteral("the"));
                  QTest::keyClick(m_window, Qt::Key_Return);
                  return true;
              }}},
            // The saved film's picture fails; its card still shows.
            {"continue watching", {"/t/p/", "ContinueWatchingScreen", "Saved film", route("/continueWatching")}},
            {"history", {"/rest/v1/history", "HistoryScreen", "Couldn't load your watch history", route("/history")}},
            {"watchlist", {"/rest/v1/watchlist", "WatchlistScreen", "Couldn't load your watchlist", route("/watchlist")}},
            {"notifications", {"/", "NotificationsScreen", "Stored notice", route("/notifications"), true}},
            {"profile", {"/rest/v1/profiles", "ProfileScreen", emailName, [nav, this] {
                             nav->clearAndPushNamed("/home");
                             QQuickItem *tab = nullptr;
                             if (!waitUntil([&] { return (tab = findItem(m_window->contentItem(), "tab_Profile")) && tab->isVisible(); })
                                 || !waitForStackAtRest(m_window))
                                 return false;
                             clickItem(tab);
                             return true;
                         }}},
        };
    }

    void cleanupTestCase()
    {
        qInfo().noquote() << "longest stalls:\n" + m_stalls.join(QLatin1Char('\n'));
        m_app.reset();
    }

    void screens_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<int>("fault");
        for (const QString &screen : m_screens.keys())
            for (const FaultKind &f : kFaults)
                QTest::newRow(qPrintable(screen + ", " + f.name)) << screen << int(f.fault);
    }
    void screens()
    {
        QFETCH(QString, screen);
        QFETCH(int, fault);
        settle();
        if (QTest::currentTestFailed())
            return;
        const Screen &s = m_screens[screen];
        m_server.addFault(s.path, specOf(Fault(fault)));
        const QString expected = s.fallback;

        BenchSupport::StallMeter meter;
        meter.start();
        QVERIFY2(s.open(), "the screen could not be reached");
        QStringList texts;
        const bool shown = waitUntil([&] {
            texts = textsOf(s.root);
            return texts.contains(expected);
        }, 20000);
        // Until every answer is in: a late one must not knock the fall-back over. The server has sent
        // them all once answersAllIn() holds, but the screen may still be handling the last one: home
        // starts its rows' sources once more after a failed load and spins until that try fails too.
        // The fall-back is what the screen must settle on.
        const bool allIn = answersAllIn();
        const bool settled = waitUntil([&] {
            texts = textsOf(s.root);
            return texts.contains(expected);
        }, 5000);
        turnEventLoop(100);
        meter.stop();
        texts = textsOf(s.root);
        m_stalls << QStringLiteral("%1: %2 ms").arg(QString::fromLatin1(QTest::currentDataTag())).arg(meter.longest);
        QVERIFY2(shown && settled && texts.contains(expected),
                 qPrintable(QStringLiteral("\"%1\" not shown; shown: %2").arg(expected, texts.join(QStringLiteral(" | ")))));
        QVERIFY2(allIn, "requests are still under way");
        if (s.local)
            QCOMPARE(m_server.requestCount(QStringLiteral("/")), 0);
        else
            QVERIFY2(m_server.requestCount(s.path) > 0, qPrintable(QStringLiteral("nothing asked of %1").arg(s.path)));
        QVERIFY2(meter.longest < kFreezeMs, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(meter.longest)));
        if (screen.startsWith(QLatin1String("details"))) {
            auto *details = top()->findChild<QObject *>(QStringLiteral("detailsController"));
            QVERIFY(details && !details->property("loading").toBool());
        }
    }

    // The player against a media host that refuses, has no such file, or drops the stream: the
    // error layer with the message for it, and a way back.
    void player_data()
    {
        QTest::addColumn<QList<DevServer::FaultRule>>("faults");
        QTest::addColumn<QString>("message");
        DevServer::FaultRule unauthorized;
        unauthorized.count = 1000;
        unauthorized.status = 401;
        DevServer::FaultRule missing = unauthorized;
        missing.status = 404;
        DevServer::FaultRule passes; // the probe goes through
        DevServer::FaultRule cut;
        cut.dropMidBody = true;
        DevServer::FaultRule gone;
        gone.count = 1000;
        gone.drop = true;
        const QString access = QStringLiteral("Unable to access video. The server may be temporarily unavailable or "
                                              "authentication failed. Please try again later.");
        QTest::newRow("401") << QList<DevServer::FaultRule>{unauthorized} << access;
        QTest::newRow("404") << QList<DevServer::FaultRule>{missing} << access;
        DevServer::FaultRule silent; // past the probe's time limit
        silent.count = 1000;
        silent.delayMs = 120000;
        QTest::newRow("no reply") << QList<DevServer::FaultRule>{silent} << access;
        QTest::newRow("dropped mid-stream")
            << QList<DevServer::FaultRule>{passes, cut, gone}
            << QStringLiteral("Network connection issue. The video server may be unreachable. Please check your internet and try again.");
    }
    void player()
    {
        QFETCH(QList<DevServer::FaultRule>, faults);
        QFETCH(QString, message);
        settle();
        if (QTest::currentTestFailed())
            return;
        for (const DevServer::FaultRule &rule : faults)
            m_server.addFault(QUrl(m_movieUrl).path(), rule);
        BenchSupport::StallMeter meter;
        meter.start();
        Navigator::instance()->push(QStringLiteral("VideoPlayerPage"),
                                    {{"videoUrl", m_movieUrl}, {"title", "Faulty"}, {"contentId", "1"}, {"contentType", "movie"}});
        VideoPlayerPageController *player = nullptr;
        QQuickItem *page = nullptr;
        QVERIFY(waitUntil([&] {
            page = findItem(m_window->contentItem(), QStringLiteral("videoPlayerPage"));
            player = page ? page->findChild<VideoPlayerPageController *>(QStringLiteral("playerController")) : nullptr;
            return player && player->hasError();
        }, 30000));
        meter.stop();
        m_stalls << QStringLiteral("player, %1: %2 ms").arg(QString::fromLatin1(QTest::currentDataTag())).arg(meter.longest);
        QCOMPARE(player->errorMessage(), message);
        QStringList texts;
        QVERIFY(waitUntil([&] {
            texts.clear();
            collectTexts(page, texts);
            return texts.contains(message);
        }));
        QVERIFY2(meter.longest < kFreezeMs, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(meter.longest)));
        QQuickItem *back = findItem(page, QStringLiteral("goBackButton"));
        QVERIFY(back && back->isVisible());
        QVERIFY(m_server.requestCount(QUrl(m_movieUrl).path()) > 0);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included here,
// after the class.
QTEST_MAIN(FaultMatrixTest)
#include "tst_fault_matrix.moc"
