// Search benchmark (reports, never asserts).
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software bench_search [titles=10000]
// NAVRI_BENCH_SERVER_DIR keeps the seeded stand-in between runs; NAVRI_BENCH_TRACE=1 prints every
// stall of 30 ms or more.
#include "BenchSupport.h"

#include "app/MyApp.h"
#include "core/navigation/Navigator.h"
#include "screens/SearchScreenController.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <QtQml/QQmlExtensionPlugin>

// Drives the real window through a fixed script of searches and prints, for each step, the result
// count, the time from search start to drawn rows and the longest stall. The server runs as its
// own process, while the window, the controller and the measuring share this one. Signal handlers
// write three shared timestamps (started, applied, drawn), and the step loop reads them once the
// search has settled. The handlers must therefore be connected before the first step runs.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

using BenchSupport::StallMeter;

// Returns 1 when the server does not start or the search screen is not found, and 0 otherwise,
// even if a goal is missed.
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int titles = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    useTemporaryDataRoot();

    // Declared before the process, so it is destroyed after it: the folder outlives the server.
    QTemporaryDir tempServerDir;
    QProcess server;
    if (!BenchSupport::startLargeStandIn(QStringLiteral(NAVRI_DEVSERVER_BIN), titles, server, tempServerDir))
        return 1;

    auto engine = MyApp::createEngine();
    engine->load(QUrl(QStringLiteral("qrc:/Navri/app/App.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().value(0));
    window->resize(1280, 800);
    Navigator::instance()->push(QStringLiteral("MainNavigation"), {}, QStringLiteral("none"));
    turnEventLoop(500);
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    SearchScreenController *search = nullptr;
    waitUntil([&] {
        QQuickItem *screen = findItem(window->contentItem(), QStringLiteral("SearchScreen"));
        search = screen ? screen->findChild<SearchScreenController *>() : nullptr;
        return search && search->trending()->count() > 0 && search->recommended()->count() > 0;
    }, 120000);
    if (!search) {
        std::fprintf(stderr, "search screen did not load\n");
        return 1;
    }
    turnEventLoop(1500); // the home tab's loads have ended with its screen; pictures settle

    // Each step: what the user does, then the search it starts, timed from its start (the
    // debounce firing, a submit or a filter) to the first frame drawn after its rows are in.
    struct Step
    {
        const char *label;
        std::function<void()> act;
    };
    // The text is captured by value because the returned function runs long after this call has
    // ended.
    auto type = [&](const QString &text) {
        return [&, text] {
            for (const QChar ch : text) {
                QTest::keyClick(window, ch.toLatin1());
                turnEventLoop(80);
            }
        };
    };
    auto clearField = [&] { QTest::keyClick(window, Qt::Key_Escape); };
    // The value is a function so that it is read when the step runs: the year comes from the list
    // as it stands then.
    auto choose = [&](const char *key, std::function<QString()> value) {
        return [&, key, value] { search->chooseFilter(QString::fromLatin1(key), value()); };
    };
    // The order matters, as the steps share one screen: Escape empties the field before the next
    // text, and the filters apply on top of the typed "a".
    const QList<Step> steps = {
        {"type \"golden\"", type(QStringLiteral("golden"))},
        {"Escape (every movie)", clearField},
        {"type \"12\"", type(QStringLiteral("12"))},
        {"Escape again", clearField},
        {"type \"a\"", type(QStringLiteral("a"))},
        {"genre chip", choose("genre", [] { return QStringLiteral("3"); })},
        {"year chip", choose("year", [&] { return search->years().value(5); })},
        {"All Genres chip", choose("genre", [] { return QString(); })},
        {"All Years chip", choose("year", [] { return QString(); })},
        {"type Series", choose("type", [] { return QStringLiteral("Series"); })},
        {"All Types", choose("type", [] { return QString(); })},
    };

    QElapsedTimer clock;
    clock.start();
    qint64 started = -1;
    qint64 applied = -1;
    qint64 drawn = -1;
    // A search that starts later in the same step restarts the measurement, so the last one is
    // timed.
    QObject::connect(search, &SearchScreenController::searchStarted, [&] { started = clock.elapsed(); applied = drawn = -1; });
    QObject::connect(search, &SearchScreenController::resultsApplied, [&] { applied = clock.elapsed(); });
    // Keeps only the first frame after the rows: started 1000, applied 1120 and frames at 1135 and
    // 1151 give drawn 1135, so 135 ms.
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        if (applied >= 0 && drawn < 0)
            drawn = clock.elapsed();
    });

    StallMeter stalls;
    BenchSupport::Runs<qint64> times;
    qint64 worstStall = 0;
    std::printf("titles: %d\n", titles);
    for (const Step &step : steps) {
        stalls.start();
        step.act();
        // Until searchStarted resets it, drawn still holds the previous step's time, so the
        // debounce and loading states are checked too.
        const bool done = waitUntil([&] { return drawn >= 0 && !search->loading() && !search->debouncePending(); }, 60000);
        // Work that follows the first frame still counts towards the stall.
        turnEventLoop(300);
        stalls.stop();
        worstStall = qMax(worstStall, stalls.longest);
        const qint64 ms = done ? drawn - started : -1;
        times.add(ms);
        std::printf("%-22s results %6d   start to drawn %5lld ms   longest stall %4lld ms\n", step.label,
                    search->results()->count(), ms, stalls.longest);
    }
    std::printf("search, debounce firing to results row drawn: %lld ms (%s), worst %lld ms (goal: at most 300)\n",
                times.median(), times.medianOf().c_str(), times.worst());
    std::printf("longest window stall while typing and searching: %lld ms (goal: at most 50)\n", worstStall);

    // Destroyed here because the connected handlers refer to locals declared after the engine,
    // which would otherwise go first.
    engine.reset();
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
