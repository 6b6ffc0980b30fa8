// Reports (never asserts):
//  1. time from opening the player page on a media-host URL of the stand-in backend to the first
//     decoded frame on screen, next to `mpv --vo=null --ao=null --frames=1 URL` (process start to
//     exit) on the same URL; medians of alternating runs and their ratio (goal: at most 1.3);
//  2. CPU share while playing a 1080p sample from a local file for a few seconds, for the player
//     page and for bare mpv (`--vo=null --ao=null`, which decodes but draws nothing).
//   bench_player [RUNS] [SECONDS]
#include <DevServer.h>
#include <QtQml/QQmlExtensionPlugin>

#include "core/platform/AppConfig.h"
#include "core/platform/ConnectivityProbe.h"
#include "player/PlaybackEngine.h"
#include "core/services/ConnectivityService.h"
#include "player/VideoPlayerPageController.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool makeClip(const QString &path, const QString &size, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                  QStringLiteral("testsrc2=size=%1:rate=25").arg(size), "-f", "lavfi", "-i", "sine=frequency=440",
                  "-t", QString::number(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                  "-c:a", "aac", "-movflags", "+faststart", path});
    return ffmpeg.waitForFinished(600000) && ffmpeg.exitCode() == 0;
}

struct Page
{
    std::unique_ptr<QQuickView> view;
    VideoPlayerPageController *controller = nullptr;
};

Page openPage(const QString &url)
{
    Page page;
    page.view = std::make_unique<QQuickView>();
    page.view->engine()->addImportPath(QStringLiteral("qrc:/"));
    page.view->setResizeMode(QQuickView::SizeRootObjectToView);
    page.view->resize(1280, 720);
    page.view->setInitialProperties({{"videoUrl", url}, {"title", "Benchmark"}});
    page.view->setSource(QUrl(QStringLiteral("qrc:/Navri/player/VideoPlayerPage.qml")));
    if (QQuickItem *root = page.view->rootObject())
        page.controller = root->findChild<VideoPlayerPageController *>(QStringLiteral("playerController"));
    page.view->show();
    return page;
}

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

// Page opening to the first frame on screen, in milliseconds.
double pageFirstFrame(const QString &url)
{
    QElapsedTimer timer;
    timer.start();
    Page page = openPage(url);
    if (!page.controller)
        return -1;
    const bool ok = spinUntil(
        [&] {
            return page.controller->hasError()
                   || (page.controller->player() && page.controller->player()->hasRenderedFrame());
        },
        30000);
    const double ms = timer.nsecsElapsed() / 1e6;
    return ok && !page.controller->hasError() ? ms : -1;
}

// Runs a command while the event loop keeps serving the in-process stand-in.
double runProcess(const QString &program, const QStringList &args, double *childCpu = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    p.start(program, args);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    const double ms = timer.nsecsElapsed() / 1e6;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (childCpu)
        *childCpu = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    return p.exitCode() == 0 ? ms : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("offscreen") && !qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QTemporaryDir dataRoot;
    qputenv("NAVRI_DATA_DIR", dataRoot.path().toUtf8());
    QGuiApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type >= QtWarningMsg && !msg.startsWith(QLatin1String("MpvPlayer")))
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    PlaybackEngine::initialize();
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 && args.at(1).toInt() > 0 ? args.at(1).toInt() : 5;
    const int seconds = args.size() > 2 && args.at(2).toInt() > 0 ? args.at(2).toInt() : 8;

    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        std::fprintf(stderr, "ffmpeg is needed to make the samples\n");
        return 1;
    }

    QTemporaryDir serverDir;
    navri::dev::DevServer server;
    QString error;
    if (!server.start({serverDir.path(), 0, QString()}, &error)) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(error));
        return 1;
    }
    const QString ini = serverDir.filePath(QStringLiteral("navri.ini"));
    server.writeAppConfig(ini);
    AppConfig::instance().loadFile(ini, &error);
    AppConfig::instance().set(QStringLiteral("connectivity.probeHost"), QStringLiteral("localhost"));
    ConnectivityProbe::instance()->setLinkOverrideForTesting(true);
    QCoro::waitFor(ConnectivityService::instance()->initialize());

    std::printf("Making samples (1080p, %d s) ...\n", seconds + 4);
    std::fflush(stdout);
    QDir(serverDir.path()).mkpath(QStringLiteral("media/bench"));
    const QString sample = serverDir.filePath(QStringLiteral("media/bench/sample1080.mp4"));
    if (!makeClip(sample, QStringLiteral("1920x1080"), seconds + 4)) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    const QString url = server.baseUrl() + QStringLiteral("/media/bench/sample1080.mp4");
    const QString credentialed = VideoPlayerPageController::withCredentials(url, server.mediaUser(), server.mediaPassword())
                                     .value_or(url);

    // 1. First frame.
    std::vector<double> ours, bare;
    pageFirstFrame(url); // warm-up: caches, fonts, QML types
    if (!mpv.isEmpty())
        runProcess(mpv, {"--vo=null", "--ao=null", "--frames=1", credentialed});
    for (int i = 0; i < runs; ++i) {
        ours.push_back(pageFirstFrame(url));
        if (!mpv.isEmpty())
            bare.push_back(runProcess(mpv, {"--vo=null", "--ao=null", "--frames=1", credentialed}));
    }
    const double oursMs = median(ours);
    std::printf("\nFirst frame, media-host URL (median of %d)\n", runs);
    std::printf("  player page (probe, engine, open, first frame drawn): %8.1f ms\n", oursMs);
    if (!mpv.isEmpty()) {
        const double bareMs = median(bare);
        std::printf("  bare mpv --vo=null --ao=null --frames=1 (process):    %8.1f ms\n", bareMs);
        std::printf("  ratio player / mpv: %.2f (goal <= 1.3)\n", bareMs > 0 ? oursMs / bareMs : -1.0);
    } else {
        std::printf("  bare mpv: not installed (apt-get install mpv)\n");
    }

    // 2. CPU share while playing the 1080p sample from a local file.
    const QString fileUrl = QUrl::fromLocalFile(sample).toString();
    {
        Page page = openPage(fileUrl);
        spinUntil([&] { return page.controller && (page.controller->playing() || page.controller->hasError()); }, 30000);
        spinUntil([] { return false; }, 1000); // settle
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer wall;
        wall.start();
        spinUntil([] { return false; }, seconds * 1000 - 1000);
        const double share = (cpuSeconds(RUSAGE_SELF) - cpu0) / (wall.nsecsElapsed() / 1e9);
        std::printf("\nCPU while playing 1080p (%s scene graph, %d s)\n",
                    qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND", "default")), seconds - 1);
        std::printf("  player page: %5.0f %% of one core\n", share * 100);
    }
    if (!mpv.isEmpty()) {
        double childCpu = 0;
        const double ms =
            runProcess(mpv, {"--vo=null", "--ao=null", QStringLiteral("--length=%1").arg(seconds - 1), sample}, &childCpu);
        if (ms > 0)
            std::printf("  bare mpv --vo=null --ao=null: %5.0f %% of one core (decodes, draws nothing)\n",
                        childCpu / (ms / 1000) * 100);
    }
    return 0;
}
