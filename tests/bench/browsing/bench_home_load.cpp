// Home screen load benchmark (reports, never asserts).
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software bench_home_load [titles=10000]
#include "BenchSupport.h"

#include "app/MyApp.h"
#include "core/cache/ProfessionalCacheManager.h"
#include "core/cache/UnifiedCacheManager.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/services/gateway/SupabaseService.h"
#include "screens/home/HomeScreenController.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <QtQml/QQmlExtensionPlugin>

// A statically linked QML plugin has to be imported explicitly, or its types are not registered in
// this executable.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

namespace {

// Peak resident memory of this process in kB, from Linux's status file: "VmHWM:  123456 kB" loses
// its six-character label and padding, and the first word left, 123456, is parsed. Gives -1 when
// the file or the line is not there.
qint64 peakRssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Walks the visual tree depth first and keeps descending below a match, so nested rows are
// gathered too, each after its parent.
void collect(QQuickItem *item, QList<QQuickItem *> &rows)
{
    if (item->objectName().startsWith(QLatin1String("cards_")))
        rows << item;
    for (QQuickItem *child : item->childItems())
        collect(child, rows);
}

// The window's frames while a phase runs: how many, the longest and their total, each from the
// end of the item updates (afterAnimating) to the frame on screen, so a stall can be told apart
// from the frames inside it. With NAVRI_BENCH_TRACE=1 each frame of 20 ms or more is printed.
struct FrameMeter
{
    QElapsedTimer clock;
    qint64 begun = -1;
    int frames = 0;
    qint64 longestUs = 0;
    qint64 totalUs = 0;
    void attach(QQuickWindow *window)
    {
        clock.start();
        QObject::connect(window, &QQuickWindow::afterAnimating, window, [this] { begun = clock.nsecsElapsed() / 1000; },
                         Qt::DirectConnection);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            if (begun < 0)
                return;
            const qint64 us = clock.nsecsElapsed() / 1000 - begun;
            begun = -1;
            ++frames;
            totalUs += us;
            longestUs = qMax(longestUs, us);
            static const bool trace = qEnvironmentVariableIntValue("NAVRI_BENCH_TRACE") == 1;
            if (trace && us >= 20000)
                qInfo("frame %.1f ms", us / 1000.0);
        }, Qt::DirectConnection);
    }
    void reset() { frames = 0; longestUs = 0; totalUs = 0; }
    void print(const char *phase) const
    {
        std::printf("frames %s: %d, longest %.1f ms, mean %.1f ms\n", phase, frames, longestUs / 1000.0,
                    frames ? totalUs / 1000.0 / frames : 0.0);
    }
};

// The objects under `object` (QObject children and child items, all the way down): what the script
// engine's collector walks at every collection, so its pauses grow with it.
void countObjects(QObject *object, QSet<QObject *> &seen)
{
    if (!object || seen.contains(object))
        return;
    seen.insert(object);
    for (QObject *child : object->children())
        countObjects(child, seen);
    if (auto *item = qobject_cast<QQuickItem *>(object))
        for (QQuickItem *child : item->childItems())
            countObjects(child, seen);
}
// The objects of one home card and, with NAVRI_BENCH_TRACE=1, how many of each class: what each
// card scrolled into view adds to the collector's walk (and costs to build).
int cardObjectCount(QQuickItem *card)
{
    QSet<QObject *> seen;
    countObjects(card, seen);
    static const bool trace = qEnvironmentVariableIntValue("NAVRI_BENCH_TRACE") == 1;
    if (trace) {
        QMap<QByteArray, int> classes;
        for (QObject *object : std::as_const(seen))
            ++classes[object->metaObject()->className()];
        for (auto it = classes.cbegin(); it != classes.cend(); ++it)
            qInfo("  card object %s: %d", it.key().constData(), it.value());
    }
    return int(seen.size());
}
int objectCount(QQuickWindow *window)
{
    QSet<QObject *> seen;
    countObjects(window, seen);
    countObjects(window->contentItem(), seen);
    return int(seen.size());
}

// With NAVRI_BENCH_TRACE=1, the moment a phase begins or ends on the monotonic clock, the clock
// the traced stalls are given on (and a profile can be recorded on: perf record -k CLOCK_MONOTONIC).
void traceMoment(const char *what)
{
    static const bool trace = qEnvironmentVariableIntValue("NAVRI_BENCH_TRACE") == 1;
    if (trace)
        qInfo("%s at %.3f s of the monotonic clock", what,
              std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

} // namespace

using BenchSupport::StallMeter;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int titles = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    useTemporaryDataRoot();

    QTemporaryDir tempServerDir;
    QProcess server;
    if (!BenchSupport::startLargeStandIn(QStringLiteral(NAVRI_DEVSERVER_BIN), titles, server, tempServerDir))
        return 1;

    auto engine = MyApp::createEngine();
    engine->load(QUrl(QStringLiteral("qrc:/Navri/app/App.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().value(0));
    window->resize(1280, 800);
    turnEventLoop(200);

    StallMeter stalls;
    FrameMeter frames;
    frames.attach(window);
    QElapsedTimer total;
    stalls.start();
    traceMoment("load begins");
    total.start();
    frames.reset();
    Navigator::instance()->push(QStringLiteral("MainNavigation"), {}, QStringLiteral("none"));
    // The screen is looked up until it is there, then only its flag is read: a walk over the
    // whole window at every check would be the benchmark's own work in the stalls it counts.
    HomeScreenController *home = nullptr;
    waitUntil([&] {
        if (!home) {
            QQuickItem *screen = findItem(window->contentItem(), QStringLiteral("HomeScreen"));
            home = screen ? screen->findChild<HomeScreenController *>() : nullptr;
        }
        return home && home->loadFinished();
    }, 600000);
    const qint64 loadMs = total.elapsed();
    stalls.stop();
    traceMoment("load ends");
    const FrameMeter loadFrames = frames;
    const qint64 pausesMs = 200 + 150 + 200 + 200 + 200 + 300 + 9 * 2 * 100;

    std::printf("titles: %d\nrows: %lld\n", titles, qlonglong(home ? home->rowTitles().size() : 0));
    std::printf("home load (creation to last genre row): %lld ms\n", loadMs);
    std::printf("prescribed pauses: %lld ms (the filters' yields to the event loop add none of their own)\n", pausesMs);
    std::printf("over the pauses: %lld ms (goal: at most 300)\n", loadMs - pausesMs);
    std::printf("longest UI-thread stall during the load: %lld ms (goal: at most 33)\n", stalls.longest);
    loadFrames.print("during the load");
    std::printf("objects in the window after the load: %d\n", objectCount(window));
    if (QQuickItem *card = findItem(window->contentItem(), QStringLiteral("card_0")))
        std::printf("objects in one card: %d\n", cardObjectCount(card));

    if (qEnvironmentVariableIntValue("NAVRI_BENCH_SKIP_SCROLL") == 1) {
        engine.reset();
        server.terminate();
        server.waitForFinished(5000);
        return 0;
    }
    // Scroll every row to its end, a screen at a time, letting pictures arrive.
    stalls.start();
    traceMoment("scrolling begins");
    frames.reset();
    QList<QQuickItem *> rows;
    collect(window->contentItem(), rows);
    auto *scroll = findItem(window->contentItem(), QStringLiteral("homeScroll"));
    for (QQuickItem *row : rows) {
        if (scroll)
            scroll->setProperty("contentY", qMax<qreal>(0, row->mapToItem(scroll->childItems().value(0), QPointF()).y() - 100));
        const qreal end = row->property("contentWidth").toReal() - row->width();
        for (qreal x = 0; x < end; x += row->width()) {
            row->setProperty("contentX", x);
            turnEventLoop(30);
        }
        row->setProperty("contentX", qMax<qreal>(0, end));
        turnEventLoop(50);
    }
    turnEventLoop(1500);
    stalls.stop();
    traceMoment("scrolling ends");
    std::printf("rows scrolled: %lld\nlongest stall while scrolling: %lld ms (goal: at most 33)\n", qlonglong(rows.size()),
                stalls.longest);
    frames.print("while scrolling");
    std::printf("objects in the window after scrolling: %d\n", objectCount(window));
    std::printf("peak memory (VmHWM): %.1f MB (goal: under 400)\n", peakRssKb() / 1024.0);

    engine.reset();
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
