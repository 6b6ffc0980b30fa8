// Soak benchmark (reports, never asserts): what an evening of use does, many times over, in the
// real window signed in against the stand-in backend (its own process, so its memory is not
// counted here). An evening is ten rounds; each round opens and closes 20 details pages (through
// home's cards and the navigator's pop, as Back does), plays and closes 2 titles for a few seconds
// each (a local file, as a download plays, and a film of the stand-in's media host, from its
// details page), scrolls every home row to its end and back, and switches the tabs 10 times (a
// click on the bottom bar). At the start (home after sign-in), after the first film, after each
// round and at the end it prints, with home shown and settled (the JavaScript heap collected and
// objects deleted later deleted first):
//   RSS (VmRSS; anonymous and file-backed), the malloc heap in use and held free (mallinfo2), threads
//   (/proc/self/task), open descriptors (/proc/self/fd), live QObjects in the process (counted by
//   Qt's object hooks), QObjects under the window and the items of its scene.
// Then the growth after the first round, the counts against the start, and the classes that have
// more live objects at the end than at the start (what a leak is made of).
//   bench_soak [EVENINGS=1]     e.g. 0.1 for one round, 2 for twenty, 0 for home after sign-in only
// Best under Xvfb with OpenGL (Mesa's llvmpipe) inside the test keyring:
//   scripts/with-keyring.sh xvfb-run -a -s "-screen 0 1280x800x24" bench_soak
// NAVRI_BENCH_TRACE=1 prints the grown classes at every checkpoint, and the app's warnings;
// NAVRI_BENCH_SMAPS=DIR saves the process's memory map (/proc/self/smaps) at each checkpoint there;
// NAVRI_BENCH_TRIM=1 also prints, under each checkpoint, the RSS once the C library has given back
// what it holds free (malloc_trim), and the checkpoints after it start from there;
// NAVRI_BENCH_QUICK_EXIT=1 ends the process at the end without tearing anything down, so that a heap
// profiler (heaptrack) lists what was alive then as never freed. The local sample (1280x720 H.264, made with ffmpeg) is kept in the temporary folder
// (navri-bench-soak/).
#include "AppWindowSupport.h"
#include "BenchSupport.h"
#include "TestSupport.h"

#include "app/MyApp.h"
#include "core/platform/MemoryPolicy.h"
#include "core/utils/Records.h"
#include "core/navigation/Navigator.h"
#include "screens/home/HomeScreenController.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtQml/QQmlExtensionPlugin>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <unordered_set>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

// Qt's object hooks (QtCore's private qhooks_p.h, not installed here): slots 3 and 4 are called
// as each QObject is constructed and destroyed.
extern Q_DECL_IMPORT quintptr qtHookData[];

using namespace TestSupport;

namespace {

// ---- Live QObjects, through the hooks.

constexpr int kAddQObject = 3;
constexpr int kRemoveQObject = 4;

std::mutex g_liveLock;
std::unordered_set<QObject *> *g_live = nullptr;

void objectAdded(QObject *o)
{
    std::lock_guard lock(g_liveLock);
    g_live->insert(o);
}
void objectRemoved(QObject *o)
{
    std::lock_guard lock(g_liveLock);
    g_live->erase(o);
}
void installObjectHooks()
{
    g_live = new std::unordered_set<QObject *>;
    g_live->reserve(1 << 18);
    qtHookData[kAddQObject] = reinterpret_cast<quintptr>(&objectAdded);
    qtHookData[kRemoveQObject] = reinterpret_cast<quintptr>(&objectRemoved);
}
qsizetype liveCount()
{
    std::lock_guard lock(g_liveLock);
    return qsizetype(g_live->size());
}

// ---- The process, from /proc and malloc.

struct Figures
{
    double rssMb = 0, anonMb = 0, fileMb = 0, heapMb = 0, heapFreeMb = 0;
    int threads = 0, fds = 0;
    qsizetype objects = 0, windowObjects = 0, items = 0;
    double seconds = 0;
};

double statusKb(const QByteArray &status, const char *key)
{
    const qsizetype at = status.indexOf(key);
    if (at < 0)
        return 0;
    return status.mid(at + qstrlen(key)).trimmed().split(' ').first().toDouble();
}

int entries(const char *dir)
{
    return int(QDir(QString::fromLatin1(dir)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

qsizetype itemsUnder(QQuickItem *item)
{
    qsizetype n = 1;
    for (QQuickItem *child : item->childItems())
        n += itemsUnder(child);
    return n;
}

Figures measure(QQuickWindow *window, double seconds)
{
    Figures f;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        const QByteArray text = status.readAll();
        f.rssMb = statusKb(text, "VmRSS:") / 1024;
        f.anonMb = statusKb(text, "RssAnon:") / 1024;
        f.fileMb = (statusKb(text, "RssFile:") + statusKb(text, "RssShmem:")) / 1024;
    }
    const struct mallinfo2 heap = mallinfo2();
    f.heapMb = double(heap.uordblks + heap.hblkhd) / (1024 * 1024);
    f.heapFreeMb = double(heap.fordblks) / (1024 * 1024);
    f.threads = entries("/proc/self/task");
    f.fds = entries("/proc/self/fd") - 1; // less the one listing it
    f.objects = liveCount();
    f.windowObjects = window->findChildren<QObject *>().size();
    f.items = itemsUnder(window->contentItem());
    f.seconds = seconds;
    if (const QString dir = qEnvironmentVariable("NAVRI_BENCH_SMAPS"); !dir.isEmpty()) {
        static int checkpoint = 0;
        QFile map(QStringLiteral("/proc/self/smaps")); // its size reads 0: copied by reading
        QFile copy(QDir(dir).filePath(QStringLiteral("smaps.%1").arg(checkpoint++)));
        if (map.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly))
            copy.write(map.readAll());
    }
    return f;
}

void printHeader()
{
    std::printf("%-26s %8s %7s %7s %8s %7s %7s %5s %9s %8s %7s %7s\n", "checkpoint", "RSS MB", "anon", "file", "heap MB", "free",
                "threads", "fds", "QObjects", "window", "items", "time s");
}
void print(const char *label, const Figures &f)
{
    std::printf("%-26s %8.1f %7.1f %7.1f %8.1f %7.1f %7d %5d %9lld %8lld %7lld %7.0f\n", label, f.rssMb, f.anonMb,
                f.fileMb, f.heapMb, f.heapFreeMb, f.threads, f.fds, qlonglong(f.objects), qlonglong(f.windowObjects), qlonglong(f.items),
                f.seconds);
    std::fflush(stdout);
}

using ClassCounts = QHash<QByteArray, int>;

// Live QObjects by class.
ClassCounts classCounts()
{
    ClassCounts counts;
    std::lock_guard lock(g_liveLock);
    for (QObject *o : *g_live)
        ++counts[o->metaObject()->className()];
    return counts;
}

// The classes with more live objects now than at `baseline`, most grown first.
void printGrownClasses(const ClassCounts &baseline, int top)
{
    const ClassCounts now = classCounts();
    QList<std::pair<int, QByteArray>> grown;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (const int more = it.value() - baseline.value(it.key()); more > 0)
            grown.append({more, it.key()});
    std::sort(grown.begin(), grown.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    std::printf("  classes with more live objects than at the start: %lld\n", qlonglong(grown.size()));
    for (qsizetype i = 0; i < grown.size() && i < top; ++i)
        std::printf("    %+6d  %s\n", grown.at(i).first, grown.at(i).second.constData());
    std::fflush(stdout);
}

// ---- Driving the window.

Navigator *nav()
{
    return Navigator::instance();
}

bool waitForScreen(const QString &screen, int timeoutMs = 15000)
{
    return waitUntil([&] { return nav()->currentScreen() == screen; }, timeoutMs);
}

QQuickItem *waitForItem(QQuickWindow *window, const QString &name, int timeoutMs = 20000)
{
    QQuickItem *item = nullptr;
    waitUntil([&] { return (item = findItem(window->contentItem(), name)) != nullptr; }, timeoutMs);
    return item;
}

void click(QQuickWindow *window, QQuickItem *item)
{
    QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// The tab's screen is built between frames; it counts as open once its loader is ready.
bool selectTab(QQuickWindow *window, const char *label)
{
    QQuickItem *button = waitForItem(window, QStringLiteral("tab_") + QLatin1String(label), 5000);
    QQuickItem *loader = findItem(window->contentItem(), QStringLiteral("tabLoader"));
    if (!button || !loader)
        return false;
    if (!button->property("selected").toBool())
        click(window, button);
    return waitUntil([&] { return button->property("selected").toBool() && loader->property("status").toInt() == 1; },
                     15000);
}

HomeScreenController *homeController(QQuickWindow *window)
{
    QQuickItem *screen = findItem(window->contentItem(), QStringLiteral("HomeScreen"));
    return screen ? screen->findChild<HomeScreenController *>() : nullptr;
}

// Back to home: the root stack popped down to the shell, its home tab selected and loaded.
HomeScreenController *goHome(QQuickWindow *window)
{
    while (nav()->stack().size() > 1 && nav()->currentScreen() != QLatin1String("MainNavigation")) {
        nav()->pop();
        waitForStackAtRest(window);
    }
    if (nav()->currentScreen() != QLatin1String("MainNavigation")) {
        nav()->clearAndPushNamed(QStringLiteral("/home"));
        waitForScreen(QStringLiteral("MainNavigation"));
    }
    waitForStackAtRest(window);
    selectTab(window, "Home");
    HomeScreenController *home = nullptr;
    waitUntil([&] { return (home = homeController(window)) && home->loadFinished(); }, 60000);
    return home;
}

struct Row
{
    QString title;
    QString key;
    int cards = 0;
};

// Home's rows that show cards, in page order.
QList<Row> homeRows(QQuickWindow *window, HomeScreenController *home)
{
    QList<Row> rows;
    for (const QString &title : home->rowTitles()) {
        QQuickItem *row = findItem(window->contentItem(), QStringLiteral("homeRow_") + title);
        QQuickItem *cards = waitForItem(window, QStringLiteral("cards_") + title, 3000);
        if (row && cards && cards->property("count").toInt() > 0)
            rows.append({title, row->property("rowKey").toString(), cards->property("count").toInt()});
    }
    return rows;
}

// Opens a card of a home row through home's controller (as its tap does) and waits for its details
// to load.
QObject *openDetails(QQuickWindow *window, HomeScreenController *home, const Row &row, int index)
{
    QMetaObject::invokeMethod(home, "openCard", Q_ARG(QString, row.key), Q_ARG(int, index % row.cards));
    if (!waitForScreen(QStringLiteral("UnifiedDetailsScreen")) || !waitForStackAtRest(window))
        return nullptr;
    QQuickItem *screen = waitForItem(window, QStringLiteral("UnifiedDetailsScreen"));
    QObject *details = screen ? screen->findChild<QObject *>(QStringLiteral("detailsController")) : nullptr;
    if (!details || !waitUntil([&] { return !details->property("loading").toBool(); }, 20000))
        return nullptr;
    return details;
}

bool closeDetails(QQuickWindow *window)
{
    nav()->pop();
    return waitForScreen(QStringLiteral("MainNavigation")) && waitForStackAtRest(window);
}

// Plays for `playMs` once the page plays, then leaves it as its back button does.
bool playAndClose(QQuickWindow *window, int playMs)
{
    if (!waitForScreen(QStringLiteral("VideoPlayerPage")))
        return false;
    QQuickItem *page = waitForItem(window, QStringLiteral("videoPlayerPage"));
    QObject *player = page ? page->findChild<QObject *>(QStringLiteral("playerController")) : nullptr;
    if (!player || !waitUntil([&] { return player->property("playing").toBool(); }, 30000))
        return false;
    turnEventLoop(playMs);
    QMetaObject::invokeMethod(player, "goBack");
    return waitUntil([] { return nav()->currentScreen() != QLatin1String("VideoPlayerPage"); }, 15000)
           && waitForStackAtRest(window);
}

// Steps a flickable's content position to its far end and back, a frame or two between steps,
// as a scroll would move it (delegates come and go, pictures load).
void sweep(QQuickItem *view, const char *position, qreal origin, qreal extent, qreal step)
{
    const qreal start = view->property(position).toReal();
    for (qreal at = origin; at < extent; at += step) {
        view->setProperty(position, at);
        turnEventLoop(40);
    }
    view->setProperty(position, qMax(origin, extent));
    turnEventLoop(200);
    view->setProperty(position, start);
    turnEventLoop(40);
}

// Every row of home scrolled into view, then along to its last card and back.
int scrollRows(QQuickWindow *window)
{
    QQuickItem *page = findItem(window->contentItem(), QStringLiteral("homeScroll"));
    HomeScreenController *home = homeController(window);
    if (!page || !home)
        return 0;
    int scrolled = 0;
    for (const QString &title : home->rowTitles()) {
        QQuickItem *row = findItem(window->contentItem(), QStringLiteral("homeRow_") + title);
        if (!row)
            continue;
        const qreal top = row->mapToItem(page->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y();
        const qreal maxY = qMax(0.0, page->property("contentHeight").toReal() - page->height());
        page->setProperty("contentY", qMin(maxY, qMax(0.0, top - page->height() / 3)));
        turnEventLoop(150);
        QQuickItem *cards = findItem(row, QStringLiteral("cards_") + title);
        if (!cards)
            continue;
        const qreal origin = cards->property("originX").toReal() - cards->property("leftMargin").toReal();
        const qreal end = cards->property("originX").toReal() + cards->property("contentWidth").toReal()
                          + cards->property("rightMargin").toReal() - cards->width();
        sweep(cards, "contentX", origin, end, cards->width() * 0.5);
        ++scrolled;
    }
    page->setProperty("contentY", 0);
    turnEventLoop(200);
    return scrolled;
}

bool makeSample(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25", "-f",
                  "lavfi", "-i", "sine=frequency=440", "-t", "20", "-c:v", "libx264", "-preset", "veryfast", "-crf", "26",
                  "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart", path + QStringLiteral(".part.mp4")});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg: %s\n", ffmpeg.readAll().constData());
        return false;
    }
    return QFile::rename(path + QStringLiteral(".part.mp4"), path);
}

} // namespace

int main(int argc, char **argv)
{
    MemoryPolicy::apply(); // as the program's entry does
    installObjectHooks();
    QGuiApplication app(argc, argv);
    const double evenings = argc > 1 && QByteArray(argv[1]).toDouble() >= 0 ? QByteArray(argv[1]).toDouble() : 1.0;
    const int rounds = evenings > 0 ? qMax(1, int(std::lround(evenings * 10))) : 0;
    const int detailsPerRound = 20, playsPerRound = 2, tabSwitchesPerRound = 10;
    const int playMs = 4000;
    const bool trace = qEnvironmentVariableIntValue("NAVRI_BENCH_TRACE") == 1;
    const bool trim = qEnvironmentVariableIntValue("NAVRI_BENCH_TRIM") == 1;
    useTemporaryDataRoot();
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type >= QtWarningMsg && qEnvironmentVariableIntValue("NAVRI_BENCH_TRACE") == 1)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });

    const QString sample = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                               .filePath(QStringLiteral("navri-bench-soak/sample720.mp4"));
    if (!makeSample(sample))
        return 1;
    QTemporaryDir serverDir;
    QProcess server;
    if (!BenchSupport::startSignedInDemo(QStringLiteral(NAVRI_DEVSERVER_BIN), serverDir.path(), server))
        return 1;

    MyApp navri;
    QQuickWindow *window = startAppWindow(navri);
    if (!window) {
        std::fprintf(stderr, "the window did not open\n");
        return 1;
    }
    std::printf("platform %s, scene graph %s; %d round(s) of %d details pages, %d titles played (%d s each), "
                "every home row scrolled, %d tab switches\n",
                qPrintable(QGuiApplication::platformName()),
                window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software ? "software" : "hardware",
                rounds, detailsPerRound, playsPerRound, playMs / 1000, tabSwitchesPerRound);
    if (!waitForScreen(QStringLiteral("MainNavigation"), 30000))
        std::printf("the splash did not hand over to home; opening it directly\n");

    QElapsedTimer clock;
    clock.start();
    // A checkpoint: home shown and settled, the JavaScript heap collected, deletions done.
    auto settle = [&] {
        goHome(window);
        turnEventLoop(2500);
        navri.engine()->collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        turnEventLoop(500);
        const Figures figures = measure(window, double(clock.elapsed()) / 1000);
        if (trim) { // what the C library holds free and could give back now
            QElapsedTimer took;
            took.start();
            malloc_trim(0);
            const double ms = double(took.nsecsElapsed()) / 1e6;
            const Figures trimmed = measure(window, figures.seconds);
            std::printf("  %-24s %8.1f %7.1f   (the trim took %.1f ms)\n", "trimmed", trimmed.rssMb, trimmed.anonMb, ms);
        }
        return figures;
    };

    HomeScreenController *home = goHome(window);
    if (!home) {
        std::printf("home did not load\n");
        return 1;
    }
    printHeader();
    const Figures start = settle();
    const ClassCounts baseline = classCounts();
    print("start (home, signed in)", start);
    Figures firstRound, last = start;

    int opened = 0, openFailed = 0, played = 0, playFailed = 0, switched = 0, switchFailed = 0, rowsScrolled = 0;
    const char *tabs[] = {"Search", "Downloads", "Profile", "Home"};
    for (int round = 0; round < rounds; ++round) {
        // Details pages, a different card each time, along the rows.
        home = goHome(window);
        QList<Row> rows = home ? homeRows(window, home) : QList<Row>{};
        for (int i = 0; i < detailsPerRound && !rows.isEmpty(); ++i) {
            const int n = round * detailsPerRound + i;
            const Row &row = rows.at(n % rows.size());
            QObject *details = openDetails(window, home, row, n / rows.size());
            details ? ++opened : ++openFailed;
            if (details)
                turnEventLoop(300);
            if (!closeDetails(window) && !(home = goHome(window)))
                break;
        }
        // Titles played: a local file, then a film of the media host from its details page.
        for (int i = 0; i < playsPerRound; ++i) {
            bool ok = false;
            if (i % 2 == 0) {
                nav()->push(QStringLiteral("VideoPlayerPage"),
                            {{QStringLiteral("videoUrl"), QUrl::fromLocalFile(sample).toString(QUrl::FullyEncoded)},
                             {QStringLiteral("title"), QStringLiteral("Soak sample")}});
                ok = playAndClose(window, playMs);
            } else if ((home = goHome(window))) {
                const auto movies = homeRows(window, home);
                const auto film = std::find_if(movies.cbegin(), movies.cend(),
                                               [](const Row &r) { return r.title == QLatin1String("Latest Movies"); });
                // A film without a video (the demo catalogue has one) says so instead of playing:
                // the next card of the row is taken then.
                QObject *details = nullptr;
                for (int k = 0; film != movies.cend() && k < film->cards; ++k) {
                    details = openDetails(window, home, *film, round + k);
                    const QVariant video = details ? details->property("content").toMap().value(QStringLiteral("video_url"))
                                                   : QVariant();
                    if (!details || !Records::isAbsent(video))
                        break;
                    details = nullptr;
                    if (!closeDetails(window) || !(home = goHome(window)))
                        break;
                }
                if (details) {
                    QMetaObject::invokeMethod(details, "play");
                    ok = playAndClose(window, playMs);
                }
            }
            ok ? ++played : ++playFailed;
            if (!ok)
                std::printf("  round %d: the %s did not play (screen %s)\n", round + 1,
                            i % 2 == 0 ? "local file" : "media host's film", qPrintable(nav()->currentScreen()));
            home = goHome(window);
            if (round == 0 && i == 0)
                print("after one film", settle());
        }
        // Every home row, along and back.
        rowsScrolled += scrollRows(window);
        // The tabs, round the bar.
        for (int i = 0; i < tabSwitchesPerRound; ++i)
            selectTab(window, tabs[i % 4]) ? ++switched : ++switchFailed;

        last = settle();
        if (round == 0)
            firstRound = last;
        const QByteArray label = "after round " + QByteArray::number(round + 1);
        print(label.constData(), last);
        if (trace)
            printGrownClasses(baseline, 12);
    }
    print("end", last);
    std::printf("details opened %d (%d failed), titles played %d (%d failed), rows scrolled %d, tab switches %d (%d "
                "failed)\n",
                opened, openFailed, played, playFailed, rowsScrolled, switched, switchFailed);
    if (rounds > 1)
        std::printf("RSS after the first round %.1f MB, at the end %.1f MB: %+.1f %% (goal: at most +10 %%)\n",
                    firstRound.rssMb, last.rssMb, (last.rssMb / firstRound.rssMb - 1) * 100);
    std::printf("against the start: threads %+d, descriptors %+d, QObjects %+lld, window objects %+lld, items %+lld "
                "(goal: 0)\n",
                last.threads - start.threads, last.fds - start.fds, qlonglong(last.objects - start.objects),
                qlonglong(last.windowObjects - start.windowObjects), qlonglong(last.items - start.items));
    printGrownClasses(baseline, 25);

    server.terminate();
    server.waitForFinished(5000);
    if (qEnvironmentVariableIntValue("NAVRI_BENCH_QUICK_EXIT") == 1) {
        std::fflush(stdout);
        std::_Exit(0);
    }
    return 0;
}
