// Measures the time from process start to the first drawn frame, for the app (its splash) and for
// an empty Qt Quick window built the same way, alternating runs, and reports medians and their ratio
// (a run that never reports its first frame is left out of the medians and counted).
// Both programs print "first-frame" from the thread that drew the frame, as soon as it is shown.
// Offscreen unless DISPLAY or QT_QPA_PLATFORM says otherwise (for example DISPLAY=:57 with Xvfb).
//   bench_startup [RUNS]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

#include "BenchRuns.h"

static double timeToFirstFrame(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    QByteArray out;
    while (!out.contains("first-frame")) {
        if (!p.waitForReadyRead(20000))
            break;
        out += p.readAllStandardOutput();
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    p.waitForFinished(5000);
    if (p.state() != QProcess::NotRunning)
        p.kill();
    return out.contains("first-frame") ? ms : -1;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 && args.at(1).toInt() > 0 ? args.at(1).toInt() : 7;

    QTemporaryDir dir;
    const QString config = dir.filePath("navri.ini");
    {
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        f.write("[backend]\nurl=http://127.0.0.1:9\nanonKey=bench\n[tmdb]\napiBaseUrl=http://127.0.0.1:9/3\n"
                "apiKey=bench\nimageBaseUrl=http://127.0.0.1:9/t/p\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NAVRI_DATA_DIR", dir.filePath("data"));
    env.insert("NAVRI_EXIT_AFTER_FIRST_FRAME", "1");
    if (!env.contains("DISPLAY") && !env.contains("QT_QPA_PLATFORM"))
        env.insert("QT_QPA_PLATFORM", "offscreen");

    BenchSupport::Runs<double> appTimes, emptyTimes;
    for (int i = 0; i < runs; ++i) {
        const double e = timeToFirstFrame(NAVRI_EMPTY_PATH, {}, env);
        const double a = timeToFirstFrame(NAVRI_APP_PATH, {"--config", config}, env);
        if (e < 0 || a < 0)
            std::fprintf(stderr, "a run did not report its first frame\n");
        emptyTimes.add(e);
        appTimes.add(a);
    }
    const double a = appTimes.median(), e = emptyTimes.median();
    const QString platform = env.contains("QT_QPA_PLATFORM")
        ? env.value("QT_QPA_PLATFORM")
        : QStringLiteral("default, DISPLAY=") + env.value("DISPLAY");
    std::printf("first frame (platform %s):\n", qPrintable(platform));
    std::printf("  empty Qt Quick window: %8.1f ms (%s)\n", e, emptyTimes.medianOf().c_str());
    std::printf("  Navri splash:          %8.1f ms (%s)\n", a, appTimes.medianOf().c_str());
    std::printf("  ratio:                 %8.2f (goal <= 1.15)\n", a > 0 && e > 0 ? a / e : -1.0);
    return appTimes.failed() + emptyTimes.failed() == runs * 2 ? 1 : 0;
}
