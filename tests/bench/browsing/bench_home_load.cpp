// Home screen load benchmark (reports, never asserts).
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software bench_home_load [titles=10000]
#include "BenchSupport.h"

#include "app/MyApp.h"
#include "core/cache/ProfessionalCacheManager.h"
#include "core/cache/UnifiedCacheManager.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/services/SupabaseService.h"
#include "screens/home/HomeScreenController.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

namespace {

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

void collect(QQuickItem *item, QList<QQuickItem *> &rows)
{
    if (item->objectName().startsWith(QLatin1String("cards_")))
        rows << item;
    for (QQuickItem *child : item->childItems())
        collect(child, rows);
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
    QElapsedTimer total;
    stalls.start();
    total.start();
    Navigator::instance()->push(QStringLiteral("MainNavigation"), {}, QStringLiteral("none"));
    HomeScreenController *home = nullptr;
    waitUntil([&] {
        QQuickItem *screen = findItem(window->contentItem(), QStringLiteral("HomeScreen"));
        home = screen ? screen->findChild<HomeScreenController *>() : nullptr;
        return home && home->loadFinished();
    }, 600000);
    const qint64 loadMs = total.elapsed();
    stalls.stop();
    const qint64 pausesMs = 200 + 150 + 200 + 200 + 200 + 300 + 9 * 2 * 100;

    std::printf("titles: %d\nrows: %lld\n", titles, qlonglong(home ? home->rowTitles().size() : 0));
    std::printf("home load (creation to last genre row): %lld ms\n", loadMs);
    std::printf("prescribed pauses: %lld ms (the filters' yields to the event loop add none of their own)\n", pausesMs);
    std::printf("over the pauses: %lld ms (goal: at most 1200)\n", loadMs - pausesMs);
    std::printf("longest UI-thread stall during the load: %lld ms (goal: at most 50)\n", stalls.longest);

    if (qEnvironmentVariableIntValue("NAVRI_BENCH_SKIP_SCROLL") == 1) {
        engine.reset();
        server.terminate();
        server.waitForFinished(5000);
        return 0;
    }
    // Scroll every row to its end, a screen at a time, letting pictures arrive.
    stalls.start();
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
    std::printf("rows scrolled: %lld\nlongest stall while scrolling: %lld ms\n", qlonglong(rows.size()), stalls.longest);
    std::printf("peak memory (VmHWM): %.1f MB (goal: under 400)\n", peakRssKb() / 1024.0);

    engine.reset();
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
