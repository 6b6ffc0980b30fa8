// Watch screens benchmark (reports, never asserts).
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software bench_watch_screens [items=500] [history=2000] [runs=5]
// The continue-watching items are written straight into the preferences (written through the
// store, the list keeps only its newest 20); the history rows and their saved positions come
// from the stand-in's --watch-history.
#include "BenchSupport.h"

#include "app/MyApp.h"
#include "core/navigation/Navigator.h"
#include "core/platform/PreferencesStore.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <algorithm>
#include <functional>
#include <cstdio>
#include <QtQml/QQmlExtensionPlugin>

// References the statically linked QML module's plugin class, so that the linker keeps it; without
// a reference from the program it could be dropped and the module's types would not be found at
// run time.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;
using BenchSupport::StallMeter;

namespace {

// Has to run before the engine is made, so that the list is there when a page first opens. Item 1
// is the newest, each further one a minute older, so the array is already in newest-first order.
void seedContinueWatching(int count)
{
    QJsonArray items;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 1; i <= count; ++i) {
        // Positions run from 300 to 4799 of 6000, so each film is partly watched: item 1 gets 337,
        // item 122 wraps round to 314. The literal 000 after the milliseconds pads the time to six
        // decimals.
        items.append(QJsonObject{{"id", QString::number(i)},
                                 {"title", QStringLiteral("Film number %1").arg(i)},
                                 {"thumbnailUrl", "/poster_large.jpg"},
                                 {"posterPath", "/poster_large.jpg"},
                                 {"coverImageUrl", QJsonValue()},
                                 {"backdropPath", QJsonValue()},
                                 {"type", "movie"},
                                 {"currentPosition", 300 + (i * 37) % 4500},
                                 {"totalDuration", 6000},
                                 {"lastWatched", now.addSecs(-60LL * i).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000"))},
                                 {"vjName", QStringLiteral("VJ %1").arg(i % 8 + 1)},
                                 {"isDownloaded", false}});
    }
    PreferencesStore::instance().setString(QStringLiteral("continue_watching_items"),
                                           QString::fromUtf8(QJsonDocument(items).toJson(QJsonDocument::Compact)));
    PreferencesStore::instance().sync();
}

// One page to measure. The last two fields are object names looked up inside the page; `screen` is
// both the name pushed and the object name by which the page is found.
struct Page
{
    const char *label;
    const char *screen;     // pushed by name, without a transition: the page's own cost
    const char *firstCard;
    const char *list;
};

// A figure left at -1 was not measured; Runs counts such a value as failed and keeps it out of the
// median.
struct Run
{
    qint64 firstRowsMs = -1;
    qint64 openStallMs = -1;
    qint64 scrollStallMs = -1;
    int shown = 0;
};

// Opens the page, waits for its first card, scrolls to the end in half-page steps and pops it
// again, so that each run starts from the same stack.
Run openAndScroll(QQuickWindow *window, const Page &page)
{
    Run r;
    StallMeter stalls;
    QElapsedTimer clock;
    QQuickItem *first = nullptr;
    // "Shown" is the first frame on screen that holds the page's first card.
    QQuickItem *screen = nullptr;
    // Idle until the wait below has found the page, and again after the first hit, so the time is
    // never overwritten by a later frame.
    auto check = [&] {
        if (r.firstRowsMs >= 0 || !screen)
            return;
        QQuickItem *card = findItem(screen, QLatin1String(page.firstCard));
        if (card && card->isVisible() && card->height() > 0) {
            first = card;
            r.firstRowsMs = clock.elapsed();
        }
    };
    auto conn = QObject::connect(window, &QQuickWindow::frameSwapped, check);
    // Started before the push: work done inside push() blocks the meter's timer, and the next tick
    // sees the gap as a stall.
    stalls.start();
    clock.start();
    Navigator::instance()->push(QLatin1String(page.screen), {}, QStringLiteral("none"));
    waitUntil([&] {
        // the page just pushed (a popped one may still be going away)
        QList<QQuickItem *> pages;
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (item->objectName() == QLatin1String(page.screen))
                pages << item;
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(window->contentItem());
        // In tree order the later sibling is the one pushed last, so a page of the same name still
        // leaving is not taken for the new one.
        screen = pages.isEmpty() ? nullptr : pages.last();
        check();
        return r.firstRowsMs >= 0;
    }, 60000);
    // The handler refers to locals of this function, while the window lives on; it must not
    // outlast the call.
    QObject::disconnect(conn);
    // A stall is recorded only by the tick that ends it, so the loop runs on before the figure is
    // read. This also counts work that follows the first rows.
    turnEventLoop(300);
    r.openStallMs = stalls.longest;
    stalls.stop();

    QQuickItem *list = screen ? findItem(screen, QLatin1String(page.list)) : nullptr;
    if (first && list) {
        // Restarting clears the longest stall, which keeps opening and scrolling apart.
        stalls.start();
        const qreal step = list->height() * 0.5;
        for (int guard = 0; guard < 100000; ++guard) {
            // Worked out anew at each step, since a view may revise its content height as it
            // creates rows. With a height of 800, content of 2000 and no margins, the end is 1200
            // and the steps go 400, 800, 1200. Content shorter than the view ends the loop at
            // once.
            const qreal end = list->property("contentHeight").toReal() - list->height()
                              + list->property("topMargin").toReal() + list->property("bottomMargin").toReal();
            const qreal y = list->property("contentY").toReal();
            if (y >= end - 1)
                break;
            list->setProperty("contentY", qMin(end, y + step));
            turnEventLoop(16);
        }
        turnEventLoop(800);
        r.scrollStallMs = stalls.longest;
        stalls.stop();
        // Read after the scroll, so entries added on the way are included.
        r.shown = list->property("count").toInt();
    }
    Navigator::instance()->pop();
    turnEventLoop(400);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int items = argc > 1 ? QByteArray(argv[1]).toInt() : 500;
    const int history = argc > 2 ? QByteArray(argv[2]).toInt() : 2000;
    const int runs = argc > 3 ? QByteArray(argv[3]).toInt() : 5;
    useTemporaryDataRoot();
    seedContinueWatching(items);

    // Declared before the process, so it is destroyed after it and the folder outlives the server
    // using it.
    QTemporaryDir tempServerDir;
    QProcess server;
    // Enough films with a VJ for the history (about nine in ten have one).
    const int titles = qMax(4000, history * 2);
    if (!BenchSupport::startLargeStandIn(QStringLiteral(NAVRI_DEVSERVER_BIN), titles, server, tempServerDir,
                                         {QStringLiteral("--watch-history"), QString::number(history)}))
        return 1;

    // By now the settings are loaded, the caches and backend client are started and the account is
    // signed in, all by the call above.
    auto engine = MyApp::createEngine();
    engine->load(QUrl(QStringLiteral("qrc:/Navri/app/App.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().value(0));
    window->resize(1280, 800);
    // Lets start-up work settle, so that it does not count as a stall of the first page.
    turnEventLoop(500);

    const Page pages[] = {
        {"continue watching, grid page", "ContinueWatchingScreen", "cwGridCard_0", "continueWatchingGrid"},
        {"continue watching, list page", "ContinueWatchingFullScreen", "cwRow_0", "continueWatchingList"},
        {"watch history", "HistoryScreen", "historyCard_0", "historyList"},
    };
    std::printf("continue-watching items: %d\nhistory rows: %d\nruns per page: %d (the first one cold)\n", items, history, runs);
    for (const Page &page : pages) {
        BenchSupport::Runs<qint64> first, open, scroll;
        int shown = 0;
        for (int i = 0; i < runs; ++i) {
            const Run r = openAndScroll(window, page);
            // A page whose first rows never showed failed: none of its figures count.
            first.add(r.firstRowsMs);
            open.add(r.firstRowsMs >= 0 ? r.openStallMs : -1);
            scroll.add(r.firstRowsMs >= 0 ? r.scrollStallMs : -1);
            shown = r.shown;
            std::printf("  %s run %d: first rows %lld ms, longest stall opening %lld ms, scrolling %lld ms\n", page.label,
                        i + 1, r.firstRowsMs, r.openStallMs, r.scrollStallMs);
        }
        // The cold run is part of the median but hardly moves it: 900, 150, 160, 170 and 180 ms
        // give 170. The closing count of failed runs is that of the first rows.
        std::printf("%s (%d entries): first rows %lld ms (goal: at most 200), longest stall opening %lld ms, "
                    "scrolling %lld ms (goal: at most 50); %s\n",
                    page.label, shown, first.median(), open.median(), scroll.median(), first.medianOf().c_str());
    }

    // The app's objects go first, while the server can still answer them.
    engine.reset();
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
