// Rest benchmark (reports, never asserts): the app signed in against the stand-in backend (its own
// process, so its work is not counted here), each screen opened in turn and left alone once it has
// settled; then, over a sample of SECONDS, the CPU share of this process and the frames the scene
// graph drew. A window at rest should draw nothing and cost next to no CPU.
//   bench_idle [SECONDS=10]
// Screens: home (sampled just after a hero turn, so the sample falls between two turns), a
// film's details, the "More" listing of a home row, the VJ list, the player after the video ended,
// the details screen again once the player has closed, and home again with the film in its
// continue-watching row, home in a new shell whose bell has an unread badge pulsing, the search,
// downloads and profile tabs, the continue-watching, history and watchlist screens, and the
// onboarding page with its greeting twinkling.
// NAVRI_BENCH_TRACE=1 lists, before each sample, the animations that are running and the visible
// items that are animating.
// NAVRI_BENCH_BREAKDOWN=1 instead opens home in a shell whose bell pulses, the hero held still, and
// reports what a frame of it costs: CPU ms a frame over frames drawn back to back for SECONDS, with the
// page kept as one picture (as at rest), drawn directly, then drawn directly without each of its
// pieces in turn (made fully transparent, so the layout stays) and while scrolling; then the sample of
// the pulsing badge as above. With NAVRI_BENCH_SHOTS=DIR it saves the window as DIR/home.png.
// NAVRI_BENCH_BREAKDOWN=onboarding does the same for the onboarding page (each step of its twinkle
// draws such a frame), piece by piece, then samples it at rest; NAVRI_BENCH_SHOTS saves
// DIR/onboarding.png.
#include "BenchSupport.h"
#include "TestSupport.h"

#include "app/MyApp.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/services/notifications/NotificationStorageService.h"
#include "screens/home/HomeScreenController.h"
#include "widgets/InputQuiet.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::atomic<int> g_frames{0};

struct Sample
{
    double cpuPercent = -1;
    double framesPerSecond = -1;
};

// Animations that run, and busy indicators that spin, anywhere under the window.
void traceRunning(QQuickWindow *window)
{
    if (qEnvironmentVariableIntValue("NAVRI_BENCH_TRACE") != 1)
        return;
    const auto objects = window->findChildren<QObject *>();
    for (QObject *o : objects) {
        const QMetaObject *mo = o->metaObject();
        bool animation = false;
        for (const QMetaObject *m = mo; m; m = m->superClass())
            if (qstrcmp(m->className(), "QQuickAbstractAnimation") == 0)
                animation = true;
        const int running = mo->indexOfProperty("running");
        if (running < 0 || !mo->property(running).read(o).toBool())
            continue;
        auto *item = qobject_cast<QQuickItem *>(o);
        if (!animation && !(item && item->isVisible()))
            continue;
        QObject *owner = o->parent();
        QString where;
        for (QObject *p = owner; p && where.size() < 200; p = p->parent())
            if (!p->objectName().isEmpty())
                where += QLatin1Char('/') + p->objectName();
        std::printf("    running: %s%s (in %s%s)\n", mo->className(),
                    item ? (item->isVisible() ? " visible" : " hidden") : "",
                    owner ? owner->metaObject()->className() : "-", qPrintable(where));
    }
}

// What changed on screen between two frames during a sample: the items whose place, size,
// opacity, scale, rotation or visibility moved, counted per item, and the frames where none did.
struct ChangeTracer
{
    QHash<QQuickItem *, QList<qreal>> last;
    QMap<QString, int> counts;
    int quietFrames = 0;
    bool active = false;

    static void walk(QQuickItem *item, QHash<QQuickItem *, QList<qreal>> &out)
    {
        out.insert(item, {item->x(), item->y(), item->width(), item->height(), item->opacity(), item->scale(),
                          item->rotation(), qreal(item->isVisible())});
        for (QQuickItem *child : item->childItems())
            walk(child, out);
    }
    static QString name(QQuickItem *item)
    {
        QString text = QString::fromLatin1(item->metaObject()->className());
        for (QQuickItem *p = item; p; p = p->parentItem())
            if (!p->objectName().isEmpty()) {
                text += QStringLiteral(" in ") + p->objectName();
                break;
            }
        return text;
    }
    void frame(QQuickWindow *window)
    {
        QHash<QQuickItem *, QList<qreal>> now;
        walk(window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem(), now);
        if (active) {
            bool any = false;
            for (auto it = now.cbegin(); it != now.cend(); ++it) {
                const auto before = last.constFind(it.key());
                if (before != last.cend() && *before != it.value()) {
                    ++counts[name(it.key())];
                    any = true;
                }
            }
            if (!any)
                ++quietFrames;
        }
        last = now;
    }
    void begin()
    {
        counts.clear();
        quietFrames = 0;
        active = qEnvironmentVariableIntValue("NAVRI_BENCH_TRACE") == 1;
    }
    void end()
    {
        if (!active)
            return;
        active = false;
        std::printf("    frames with nothing moved: %d\n", quietFrames);
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            std::printf("    moved in %3d frames: %s\n", it.value(), qPrintable(it.key()));
    }
};
ChangeTracer g_changes;

Sample measure(QQuickWindow *window, int seconds)
{
    traceRunning(window);
    g_changes.begin();
    const int frames0 = g_frames.load();
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // The event loop runs undisturbed: one timer ends the sample, nothing else of the
    // harness wakes the thread.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    g_changes.end();
    return {(cpuSeconds() - cpu0) / elapsed * 100, (g_frames.load() - frames0) / elapsed};
}

void report(const char *screen, const Sample &s)
{
    if (s.cpuPercent < 0)
        std::printf("%-34s  not reached\n", screen);
    else if (s.framesPerSecond < 0.05)
        std::printf("%-34s  CPU %6.1f %%   frames %5.1f /s\n", screen, s.cpuPercent, s.framesPerSecond);
    else // what each frame costs, which a busy machine does not change as much as the frame rate
        std::printf("%-34s  CPU %6.1f %%   frames %5.1f /s   %5.1f ms of CPU a frame\n", screen, s.cpuPercent,
                    s.framesPerSecond, s.cpuPercent * 10 / s.framesPerSecond);
    std::fflush(stdout);
}

QQuickItem *waitForItem(QQuickWindow *window, const QString &name, int timeoutMs = 20000)
{
    QQuickItem *item = nullptr;
    waitUntil([&] { return (item = findItem(window->contentItem(), name)) != nullptr; }, timeoutMs);
    return item;
}

bool waitForScreen(const QString &screen, int timeoutMs = 10000)
{
    return waitUntil([&] { return Navigator::instance()->currentScreen() == screen; }, timeoutMs);
}

// One unread notification at least, for the bell of a shell opened from now on.
void ensureUnread()
{
    if (run(NotificationStorageService::instance()->getUnreadCount()) < 1)
        run(NotificationStorageService::instance()->addNotification(
            NotificationModel(QString::number(QDateTime::currentMSecsSinceEpoch()), QStringLiteral("Bench"),
                              QStringLiteral("Unread"), QDateTime::currentDateTime())));
}

// CPU ms a frame while the window draws frame after frame for `ms`; `eachFrame` runs before each.
double frameCost(QQuickWindow *window, int ms, const std::function<void()> &eachFrame = {})
{
    const auto next = QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, eachFrame] {
        if (eachFrame)
            eachFrame();
        window->update();
    });
    window->update();
    turnEventLoop(400);
    const int frames0 = g_frames.load();
    const double cpu0 = cpuSeconds();
    turnEventLoop(ms);
    const double cpu = cpuSeconds() - cpu0;
    const int frames = g_frames.load() - frames0;
    QObject::disconnect(next);
    turnEventLoop(200);
    return frames > 0 ? cpu * 1000 / frames : -1;
}

bool isA(const QQuickItem *item, const char *type)
{
    return QByteArray(item->metaObject()->className()).startsWith(type);
}
bool within(const QQuickItem *item, const char *type)
{
    for (const QQuickItem *p = item->parentItem(); p; p = p->parentItem())
        if (isA(p, type))
            return true;
    return false;
}
// The outermost items under `root` that `pick` takes.
void collect(QQuickItem *item, const std::function<bool(QQuickItem *)> &pick, QList<QQuickItem *> &out)
{
    if (pick(item)) {
        out << item;
        return;
    }
    for (QQuickItem *child : item->childItems())
        collect(child, pick, out);
}

// With NAVRI_BENCH_SHOTS=DIR, the window saved as DIR/`file`.
void saveShot(QQuickWindow *window, const QString &file)
{
    if (const QString dir = qEnvironmentVariable("NAVRI_BENCH_SHOTS"); !dir.isEmpty())
        window->grabWindow().save(QDir(dir).filePath(file));
}

// A piece of a screen: the outermost items `pick` takes.
struct Piece
{
    const char *label;
    std::function<bool(QQuickItem *)> pick;
};

std::function<bool(QQuickItem *)> named(const char *name)
{
    return [name](QQuickItem *i) { return i->objectName() == QLatin1String(name); };
}

// CPU ms a frame without each piece in turn, made fully transparent (so the layout stays).
// (Putting an opacity back ends its binding: the run ends after this.)
void framesWithout(QQuickWindow *window, int ms, const QList<Piece> &pieces)
{
    for (const Piece &piece : pieces) {
        QList<QQuickItem *> items;
        collect(window->contentItem(), piece.pick, items);
        QList<qreal> opacities;
        for (QQuickItem *item : std::as_const(items)) {
            opacities << item->opacity();
            item->setOpacity(0);
        }
        std::printf("    without %-36s %6.1f  (%lld items)\n", piece.label, frameCost(window, ms), qlonglong(items.size()));
        for (qsizetype i = 0; i < items.size(); ++i)
            items.at(i)->setOpacity(opacities.at(i));
        std::fflush(stdout);
    }
}

// Where a frame of the onboarding page goes: each step of the twinkle draws one.
void onboardingBreakdown(QQuickWindow *window, int ms)
{
    QQuickItem *root = window->contentItem();
    QQuickItem *page = findItem(root, QStringLiteral("OnboardingScreen"));
    if (!page) {
        std::printf("onboarding not reached\n");
        return;
    }
    saveShot(window, QStringLiteral("onboarding.png"));
    std::printf("a frame of onboarding, CPU ms (frames back to back for %d ms)\n", ms);
    std::printf("  %-44s %6.1f\n", "all of it", frameCost(window, ms));
    framesWithout(window, ms, {
        {"everything (an empty window)", [root](QQuickItem *i) { return i->parentItem() == root; }},
        {"all of the page", [page](QQuickItem *i) { return i == page; }},
        {"its backdrop", named("onboardingBackdrop")},
        {"its content", named("onboardingContent")},
        {"  the logo", named("onboardingLogo")},
        {"  the greeting", named("greeting")},
        {"    its glows", named("greetingGlow")},
        {"  the button's glow", named("getStartedGlow")},
        {"  the button", named("getStartedButton")},
    });
    std::printf("  %-44s %6.1f\n", "all pieces back", frameCost(window, ms));
}

// Where a frame of home goes (see the head of the file).
void breakdown(QQuickWindow *window, int ms)
{
    QQuickItem *root = window->contentItem();
    QQuickItem *home = findItem(root, QStringLiteral("HomeScreen"));
    QQuickItem *scroll = findItem(root, QStringLiteral("homeScroll"));
    auto *input = home ? home->findChild<InputQuiet *>() : nullptr;
    if (!scroll || !input) {
        std::printf("home not reached\n");
        return;
    }
    saveShot(window, QStringLiteral("home.png"));
    std::printf("a frame of home, CPU ms (frames back to back for %d ms)\n", ms);
    std::printf("  %-44s %6.1f\n", "at rest: the page kept as one picture", frameCost(window, ms));
    // Input stops the page being kept as one picture; a long quiet time keeps it so.
    const int quietMs = input->interval();
    input->setInterval(24 * 3600 * 1000);
    QTest::mouseMove(window, QPoint(window->width() / 2, 20));
    turnEventLoop(300);
    std::printf("  %-44s %6.1f\n", "drawn directly", frameCost(window, ms));
    const qreal top = scroll->property("contentY").toReal();
    std::printf("  %-44s %6.1f\n", "scrolling (3 px a frame)", frameCost(window, ms, [scroll] {
        scroll->setProperty("contentY", std::fmod(scroll->property("contentY").toReal() + 3, 900));
    }));
    scroll->setProperty("contentY", top);
    auto inView = [scroll](QQuickItem *i) {
        const QRectF r = i->mapRectToItem(scroll, i->boundingRect());
        return r.bottom() > 0 && r.top() < scroll->height();
    };
    const QList<Piece> pieces = {
        {"everything (an empty window)", [root](QQuickItem *i) { return i->parentItem() == root; }},
        {"all of home", [home](QQuickItem *i) { return i == home; }},
        {"the hero", named("heroCarousel")},
        {"  its picture", named("heroPicture")},
        {"  its shade from the left", named("heroShade")},
        {"  its blend at the bottom", named("heroBlend")},
        {"  its text and buttons", named("heroText")},
        {"the rows in view", [=](QQuickItem *i) { return i->objectName().startsWith(QLatin1String("homeRow_")) && inView(i); }},
        {"  their cards' pictures", [](QQuickItem *i) { return isA(i, "PersistentCachedImage") && within(i, "MovieCardWidget"); }},
        {"  their cards' corner masks", [](QQuickItem *i) { return isA(i, "RoundedCornerMask"); }},
        {"the title bar", [](QQuickItem *i) { return isA(i, "HomeTitleBar"); }},
        {"  its bell", named("titleBarBell")},
        {"the tab bar", named("tabBar")},
    };
    framesWithout(window, ms, pieces);
    std::printf("  %-44s %6.1f\n", "drawn directly, all pieces back", frameCost(window, ms));
    input->setInterval(quietMs);
    QTest::mouseMove(window, QPoint(window->width() / 2, 24));
    turnEventLoop(quietMs + 1000);
    const QObject *layer = scroll->property("layer").value<QObject *>();
    std::printf("the page is %skept as one picture now\n", layer && layer->property("enabled").toBool() ? "" : "not ");
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 && QByteArray(argv[1]).toInt() > 0 ? QByteArray(argv[1]).toInt() : 10;
    const int settleMs = 6000; // pictures arrive, a focused field's caret comes to rest
    useTemporaryDataRoot();
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type >= QtWarningMsg && qEnvironmentVariableIntValue("NAVRI_BENCH_TRACE") == 1)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });

    QTemporaryDir serverDir;
    QProcess server;
    if (!BenchSupport::startSignedInDemo(QStringLiteral(NAVRI_DEVSERVER_BIN), serverDir.path(), server))
        return 1;

    MyApp navri;
    if (!navri.start())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(navri.engine()->rootObjects().value(0));
    window->resize(1280, 800);
    if (!QTest::qWaitForWindowExposed(window))
        std::fprintf(stderr, "the window was never exposed; frame counts will read 0\n");
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [] { ++g_frames; }, Qt::DirectConnection);
    if (qEnvironmentVariableIntValue("NAVRI_BENCH_TRACE") == 1)
        QObject::connect(window, &QQuickWindow::afterAnimating, window, [window] { g_changes.frame(window); });
    std::printf("platform %s, scene graph %s, sample %d s after %d ms to settle\n",
                qPrintable(QGuiApplication::platformName()),
                window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software" : "hardware",
                seconds, settleMs);
    // The way a signed-in user arrives: the splash starts the services and hands over to home.
    Navigator *nav = Navigator::instance();
    if (!waitForScreen(QStringLiteral("MainNavigation"), 30000)) {
        std::printf("the splash did not hand over to home; opening it directly\n");
        nav->clearAndPushNamed(QStringLiteral("/home"));
    }

    // Home: loaded, settled, then sampled right after a hero turn.
    HomeScreenController *home = nullptr;
    waitUntil([&] {
        QQuickItem *screen = findItem(window->contentItem(), QStringLiteral("HomeScreen"));
        home = screen ? screen->findChild<HomeScreenController *>() : nullptr;
        return home && home->loadFinished();
    }, 60000);
    if (qgetenv("NAVRI_BENCH_BREAKDOWN") == "onboarding") {
        nav->clearAndPushNamed(QStringLiteral("/onboarding"));
        if (waitForScreen(QStringLiteral("OnboardingScreen")))
            QTest::qWait(settleMs);
        onboardingBreakdown(window, seconds * 1000);
        report("onboarding (greeting twinkling)", measure(window, seconds));
        server.terminate();
        server.waitForFinished(5000);
        return 0;
    }
    if (home && qEnvironmentVariableIntValue("NAVRI_BENCH_BREAKDOWN") == 1) {
        ensureUnread();
        HomeScreenController::setHeroIntervalForTesting(24 * 3600 * 1000);
        nav->clearAndPushNamed(QStringLiteral("/home"));
        QTest::qWait(settleMs + 2000);
        breakdown(window, seconds * 1000);
        report("home, unread badge pulsing", measure(window, seconds));
        server.terminate();
        server.waitForFinished(5000);
        return 0;
    }
    Sample homeSample;
    if (home) {
        QTest::qWait(settleMs);
        const int index = home->property("currentHeroIndex").toInt();
        if (waitUntil([&] { return home->property("currentHeroIndex").toInt() != index; }, 20000))
            QTest::qWait(1200); // the turn's own 800 ms animation
        homeSample = measure(window, seconds);
    }
    report("home (between hero turns)", homeSample);

    // Details of the first film of the first row.
    Sample detailsSample;
    QObject *details = nullptr;
    if (home) {
        QQuickItem *row = waitForItem(window, QStringLiteral("homeRow_Latest Movies"));
        if (row && waitForItem(window, QStringLiteral("cards_Latest Movies")))
            QMetaObject::invokeMethod(home, "openCard", Q_ARG(QString, row->property("rowKey").toString()), Q_ARG(int, 0));
        if (waitForScreen(QStringLiteral("UnifiedDetailsScreen"))) {
            QQuickItem *screen = waitForItem(window, QStringLiteral("UnifiedDetailsScreen"));
            details = screen ? screen->findChild<QObject *>(QStringLiteral("detailsController")) : nullptr;
            if (details && waitUntil([&] { return !details->property("loading").toBool(); }, 20000)) {
                QTest::qWait(settleMs);
                detailsSample = measure(window, seconds);
            }
        }
    }
    report("details", detailsSample);

    // The player, played to the end of the clip.
    Sample endedSample;
    QObject *player = nullptr;
    if (details) {
        QMetaObject::invokeMethod(details, "play");
        if (waitForScreen(QStringLiteral("VideoPlayerPage"), 15000)) {
            QQuickItem *page = waitForItem(window, QStringLiteral("videoPlayerPage"));
            player = page ? page->findChild<QObject *>(QStringLiteral("playerController")) : nullptr;
        }
        if (player && waitUntil([&] { return player->property("playing").toBool(); }, 30000)) {
            const double duration = player->property("duration").toDouble();
            QMetaObject::invokeMethod(player, "seekDragMoved", Q_ARG(int, qMax(0, int(duration) - 2)));
            if (waitUntil([&] { return !player->property("playing").toBool(); }, 20000)) {
                QTest::qWait(settleMs);
                endedSample = measure(window, seconds);
            }
        }
    }
    report("player, video ended", endedSample);

    // Back on the details screen after the player closed.
    Sample afterPlayerSample;
    if (player) {
        QMetaObject::invokeMethod(player, "goBack");
        if (waitForScreen(QStringLiteral("UnifiedDetailsScreen"))) {
            QTest::qWait(settleMs);
            afterPlayerSample = measure(window, seconds);
        }
    }
    report("details, after the player closed", afterPlayerSample);

    // Home again, now with the film in its continue-watching row.
    Sample homeAgainSample;
    if (home && nav->pop() && waitForScreen(QStringLiteral("MainNavigation"))) {
        QTest::qWait(settleMs);
        const int index = home->property("currentHeroIndex").toInt();
        if (waitUntil([&] { return home->property("currentHeroIndex").toInt() != index; }, 20000))
            QTest::qWait(1200);
        homeAgainSample = measure(window, seconds);
    }
    report("home, after watching", homeAgainSample);

    // Listing screens: the "More" page of the first home row, and the VJ list.
    Sample moreSample;
    if (home && nav->currentScreen() == QLatin1String("MainNavigation")) {
        QQuickItem *row = waitForItem(window, QStringLiteral("homeRow_Latest Movies"));
        const QString rowKey = row ? row->property("rowKey").toString() : QString();
        QMetaObject::invokeMethod(home, "openMore", Q_ARG(QString, rowKey));
        if (waitForScreen(QStringLiteral("MoreMoviesScreen")) && waitForItem(window, QStringLiteral("moreGrid"))) {
            QTest::qWait(settleMs);
            moreSample = measure(window, seconds);
        }
    }
    report("listing (More Movies)", moreSample);

    Sample vjsSample;
    nav->pushNamed(QStringLiteral("/vjs"));
    if (waitForScreen(QStringLiteral("VJsScreen")) && waitForItem(window, QStringLiteral("vjList"))) {
        QTest::qWait(settleMs + 2000);
        vjsSample = measure(window, seconds);
    }
    report("listing (VJs)", vjsSample);

    // A new shell, whose bell reads one unread notification (the welcome one, or one added here)
    // and pulses its badge; sampled between hero turns like home above. Then the other tabs of the
    // shell, chosen by a click on the bottom bar, then the user's own lists.
    ensureUnread();
    nav->clearAndPushNamed(QStringLiteral("/home"));
    Sample badgeSample;
    const bool shell = waitForScreen(QStringLiteral("MainNavigation"));
    if (shell) {
        QTest::qWait(settleMs); // the new shell's transition takes no input while it runs
        QQuickItem *badge = waitForItem(window, QStringLiteral("notificationBadge"));
        if (badge && badge->isVisible()) {
            QQuickItem *screen = findItem(window->contentItem(), QStringLiteral("HomeScreen"));
            HomeScreenController *again = screen ? screen->findChild<HomeScreenController *>() : nullptr;
            const int index = again ? again->property("currentHeroIndex").toInt() : 0;
            if (again && waitUntil([&] { return again->property("currentHeroIndex").toInt() != index; }, 20000))
                QTest::qWait(1200);
            badgeSample = measure(window, seconds);
        }
    }
    report("home, unread badge pulsing", badgeSample);
    if (shell) {
        const struct { const char *button; const char *item; const char *label; } tabs[] = {
            {"tab_Search", "SearchScreen", "search tab"},
            {"tab_Downloads", "downloadsScreen", "downloads tab"},
            {"tab_Profile", "ProfileScreen", "profile tab"},
        };
        for (const auto &tab : tabs) {
            Sample sample;
            if (QQuickItem *button = waitForItem(window, QString::fromLatin1(tab.button))) {
                QTest::mouseClick(window, Qt::LeftButton, {},
                                  button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
                if (waitForItem(window, QString::fromLatin1(tab.item))) {
                    QTest::qWait(settleMs);
                    sample = measure(window, seconds);
                }
            }
            report(tab.label, sample);
        }
    }
    const struct { const char *route; const char *screen; const char *label; } lists[] = {
        {"/continueWatching", "ContinueWatchingScreen", "continue watching"},
        {"/history", "HistoryScreen", "watch history"},
        {"/watchlist", "WatchlistScreen", "watchlist"},
    };
    for (const auto &list : lists) {
        Sample sample;
        if (nav->pushNamed(QString::fromLatin1(list.route)) && waitForScreen(QString::fromLatin1(list.screen))) {
            QTest::qWait(settleMs);
            sample = measure(window, seconds);
            nav->pop();
        }
        report(list.label, sample);
    }

    // The onboarding page, its greeting twinkling.
    Sample onboardingSample;
    nav->clearAndPushNamed(QStringLiteral("/onboarding"));
    if (waitForScreen(QStringLiteral("OnboardingScreen")) && waitForItem(window, QStringLiteral("greeting"))) {
        QTest::qWait(settleMs);
        onboardingSample = measure(window, seconds);
    }
    report("onboarding (greeting twinkling)", onboardingSample);

    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
