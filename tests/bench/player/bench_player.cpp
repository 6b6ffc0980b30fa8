// Reports (never asserts). Runs on an X display; without one it starts itself again under Xvfb
// (xvfb-run). The app and bare mpv then draw through the same OpenGL: Mesa's llvmpipe (software
// rasterised OpenGL) over EGL on the X server, the app through Qt Quick and libmpv's render API
// (the player page's OpenGL item), mpv through its own `--vo=gpu` window (`--gpu-sw`, since mpv
// refuses a software renderer by default). Both play the same 1080p H.264 file in a 1280×720
// window, without sound devices (both fall back to a null audio output).
//  1. First frame: from opening the player page to its first drawn frame, next to a bare mpv
//     process from its start to mpv's "first video frame after restart shown"; on the local file
//     and on the same file from the stand-in's media host (the page's HEAD probe and credentials
//     included); medians of alternating runs and their ratio (goal: at most 1.3).
//  2. CPU while playing: the app's process and the bare mpv process over the same steady-state
//     seconds (rounds of one then the other), and what the X server spent for each; the frames
//     each showed and dropped (mpv's own counters), the CPU per frame shown; ratios (goal: at
//     most 1.2). On a machine that cannot show every frame the ratio per frame shown is the fair one.
//   bench_player [RUNS] [SECONDS]
// The sample is made once with ffmpeg and kept in the temporary folder (navri-bench-player/);
// NAVRI_BENCH_SAMPLE names another file to play instead. The machine's load average is printed
// with the figures: other work on the machine skews them.
#include <DevServer.h>
#include <QtQml/QQmlExtensionPlugin>

#include "core/platform/AppConfig.h"
#include "core/platform/ConnectivityProbe.h"
#include "core/services/ConnectivityService.h"
#include "core/utils/Log.h"
#include "player/PlaybackEngine.h"
#include "player/VideoPlayerPageController.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

namespace {

const QSize kWindow(1280, 720);

double median(std::vector<double> v)
{
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

double ratio(double a, double b)
{
    return a > 0 && b > 0 ? a / b : -1;
}

// CPU seconds (user + system, all threads) a process has used so far; -1 when it is gone.
double cpuSecondsOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = f.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    // After the name: state is field 3 of stat(5); utime and stime are fields 14 and 15.
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The X server of this display (Xvfb), to count what it spends on each player's frames.
qint64 xServerPid()
{
    const QString display = qEnvironmentVariable("DISPLAY").section(QLatin1Char('.'), 0, 0);
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        bool numeric = false;
        const qint64 pid = QFileInfo(dir).fileName().toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile cmd(dir + QStringLiteral("/cmdline"));
        if (!cmd.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmd.readAll().split('\0');
        if (args.isEmpty() || !args.first().endsWith("Xvfb"))
            continue;
        if (args.contains(display.toUtf8()))
            return pid;
    }
    return 0;
}

bool makeSample(const QString &path, int seconds)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=25",
                  "-f", "lavfi", "-i", "sine=frequency=440", "-t", QString::number(seconds), "-c:v", "libx264",
                  "-preset", "veryfast", "-crf", "23", "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart",
                  path + QStringLiteral(".part.mp4")});
    if (!ffmpeg.waitForFinished(900000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg: %s\n", ffmpeg.readAll().constData());
        return false;
    }
    return QFile::rename(path + QStringLiteral(".part.mp4"), path);
}

void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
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

// ---- The app's player page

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
    page.view->resize(kWindow);
    page.view->setInitialProperties({{"videoUrl", url}, {"title", "Benchmark"}});
    page.view->setSource(QUrl(QStringLiteral("qrc:/Navri/player/VideoPlayerPage.qml")));
    if (QQuickItem *root = page.view->rootObject())
        page.controller = root->findChild<VideoPlayerPageController *>(QStringLiteral("playerController"));
    page.view->show();
    // Focused, as a window the user opened (Xvfb has no window manager to do it); an inactive
    // window would pause the video after 2 s.
    page.view->requestActivate();
    return page;
}

bool firstFrameDrawn(const Page &page)
{
    return page.controller->hasError() || (page.controller->player() && page.controller->player()->hasRenderedFrame());
}

// Opening the page to its first frame drawn, in milliseconds.
double pageFirstFrame(const QString &url)
{
    QElapsedTimer timer;
    timer.start();
    Page page = openPage(url);
    if (!page.controller)
        return -1;
    const bool ok = spinUntil([&] { return firstFrameDrawn(page); }, 30000);
    const double ms = timer.nsecsElapsed() / 1e6;
    return ok && !page.controller->hasError() ? ms : -1;
}

// Video frames the engine advanced and dropped (display and decoder drops), as mpv counts them.
struct Frames
{
    double advanced = 0;
    double dropped = 0;
};

// ---- Bare mpv

// Every half second mpv logs the frames it advanced and dropped (display, decoder) for the CPU run.
QString statsScript()
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("navri_stats.lua"));
    if (!QFileInfo::exists(path)) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write("mp.add_periodic_timer(0.5, function()\n"
                    "  mp.msg.warn(string.format('navri-stats %d %d %d', mp.get_property_number('estimated-frame-number', 0),\n"
                    "    mp.get_property_number('frame-drop-count', 0), mp.get_property_number('decoder-frame-drop-count', 0)))\n"
                    "end)\n");
    }
    return path;
}

QStringList mpvArguments()
{
    return {"--no-config", "--vo=gpu", "--gpu-api=opengl", "--gpu-context=x11egl", "--gpu-sw", "--hwdec=no",
            "--osc=no", "--audio-fallback-to-null=yes", QStringLiteral("--geometry=%1x%2").arg(kWindow.width()).arg(kWindow.height()),
            "--msg-level=all=warn,cplayer=v,vo/gpu=v"};
}

// One mpv process; the event loop keeps running (it serves the in-process stand-in).
struct Mpv
{
    QProcess process;
    QByteArray output;
    QElapsedTimer clock;
    double firstFrameMs = -1;

    void start(const QString &program, const QStringList &args)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead, [this] {
            output += process.readAll();
            if (firstFrameMs < 0 && output.contains("first video frame after restart shown"))
                firstFrameMs = clock.nsecsElapsed() / 1e6;
        });
        clock.start();
        process.start(program, args);
    }
    bool waitFirstFrame(int timeoutMs)
    {
        return spinUntil([&] { return firstFrameMs >= 0 || process.state() == QProcess::NotRunning; }, timeoutMs)
               && firstFrameMs >= 0;
    }
    void finish(int timeoutMs)
    {
        if (!spinUntil([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
            process.kill();
            process.waitForFinished();
        }
    }
    // Frames advanced and dropped so far, from the stats script's last line.
    Frames frames() const
    {
        const qsizetype at = output.lastIndexOf("navri-stats ");
        if (at < 0)
            return {};
        const QList<QByteArray> parts = output.mid(at).split('\n').first().trimmed().split(' ');
        if (parts.size() < 4)
            return {};
        return {parts.at(1).toDouble(), parts.at(2).toDouble() + parts.at(3).toDouble()};
    }
    QString renderer() const
    {
        const qsizetype at = output.indexOf("GL_RENDERER='");
        return at < 0 ? QStringLiteral("unknown") : QString::fromUtf8(output.mid(at + 13).split('\'').first());
    }
};

double mpvFirstFrame(const QString &program, const QString &url, QString *renderer = nullptr)
{
    Mpv mpv;
    mpv.start(program, mpvArguments() + QStringList{"--frames=1", url});
    const bool ok = mpv.waitFirstFrame(30000);
    mpv.finish(30000);
    if (renderer)
        *renderer = mpv.renderer();
    if (!ok)
        std::fprintf(stderr, "mpv showed no frame:\n%s\n", qPrintable(Log::redact(QString::fromUtf8(mpv.output.right(2000)))));
    return ok ? mpv.firstFrameMs : -1;
}

struct CpuShare
{
    double process = -1; // of one core
    double xServer = -1;
    double shownPerSecond = -1;   // video frames shown (advanced less dropped)
    double droppedPerSecond = -1;
    // CPU milliseconds (process and X server) per frame shown.
    double msPerFrame() const { return shownPerSecond > 0 ? (process + xServer) * 1000 / shownPerSecond : -1; }
};

// CPU over `seconds` of steady playback, starting 1.5 s after the first frame.
template<typename Pid, typename Count>
CpuShare measure(Pid pid, Count frames, qint64 xServer, int seconds)
{
    spin(1500);
    const double p0 = cpuSecondsOf(pid()), x0 = xServer ? cpuSecondsOf(xServer) : -1;
    const Frames f0 = frames();
    QElapsedTimer wall;
    wall.start();
    spin(seconds * 1000);
    const double p1 = cpuSecondsOf(pid()), x1 = xServer ? cpuSecondsOf(xServer) : -1;
    const Frames f1 = frames();
    const double elapsed = wall.nsecsElapsed() / 1e9;
    CpuShare share;
    if (p0 >= 0 && p1 >= 0)
        share.process = (p1 - p0) / elapsed;
    if (x0 >= 0 && x1 >= 0)
        share.xServer = (x1 - x0) / elapsed;
    share.droppedPerSecond = (f1.dropped - f0.dropped) / elapsed;
    share.shownPerSecond = std::max(0.0, (f1.advanced - f0.advanced) / elapsed - share.droppedPerSecond);
    return share;
}

// A number property of the app's engine (libmpv is loaded by then).
double engineNumber(MpvPlayer *player, const char *name)
{
    using GetString = char *(*)(mpv_handle *, const char *);
    using Free = void (*)(void *);
    static QLibrary lib;
    static GetString get = nullptr;
    static Free release = nullptr;
    if (!get) {
        lib.setFileNameAndVersion(QStringLiteral("mpv"), 2);
        get = reinterpret_cast<GetString>(lib.resolve("mpv_get_property_string"));
        release = reinterpret_cast<Free>(lib.resolve("mpv_free"));
    }
    if (!get || !release || !player || !player->handle())
        return 0;
    char *text = get(player->handle()->get(), name);
    const double value = text ? QByteArray(text).toDouble() : 0;
    if (text)
        release(text);
    return value;
}

QString appRenderer()
{
    QOpenGLContext context;
    QOffscreenSurface surface;
    surface.create();
    if (!context.create() || !context.makeCurrent(&surface))
        return QStringLiteral("no OpenGL");
    const auto *text = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    const QString renderer = text ? QString::fromUtf8(text) : QStringLiteral("unknown");
    context.doneCurrent();
    return renderer;
}

int rerunUnderXvfb(int argc, char *argv[])
{
    std::fprintf(stderr, "No X display: starting again under Xvfb (xvfb-run).\n");
    qputenv("NAVRI_BENCH_XVFB", "1");
    std::vector<char *> args{const_cast<char *>("xvfb-run"), const_cast<char *>("-a"), const_cast<char *>("-s"),
                             const_cast<char *>("-screen 0 1920x1080x24")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::perror("xvfb-run");
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (qEnvironmentVariableIsSet("NAVRI_BENCH_XVFB"))
            return std::fprintf(stderr, "Xvfb gave no display\n"), 1;
        return rerunUnderXvfb(argc, argv);
    }
    // Qt on X11 through EGL, as mpv's x11egl context: the same Mesa OpenGL for both.
    qputenv("QT_QPA_PLATFORM", "xcb");
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "xcb_egl");
    qunsetenv("QT_QUICK_BACKEND");
    QTemporaryDir dataRoot;
    qputenv("NAVRI_DATA_DIR", dataRoot.path().toUtf8());
    QGuiApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type >= QtWarningMsg && !msg.startsWith(QLatin1String("MpvPlayer")))
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    PlaybackEngine::initialize();
    VideoPlayerPageController::timings().controlsMs = 500; // controls gone before CPU is measured
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 && args.at(1).toInt() > 0 ? args.at(1).toInt() : 5;
    const int seconds = args.size() > 2 && args.at(2).toInt() > 0 ? args.at(2).toInt() : 10;

    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        std::fprintf(stderr, "ffmpeg is needed to make the sample\n");
        return 1;
    }
    if (mpv.isEmpty())
        std::fprintf(stderr, "mpv is not installed (apt-get install mpv): only the app is measured\n");

    // The sample: 1080p25 H.264 (x264 veryfast, CRF 23) with AAC sound, made once.
    const int sampleSeconds = std::max(30, seconds + 8);
    const QString sample = qEnvironmentVariableIsSet("NAVRI_BENCH_SAMPLE")
                               ? qEnvironmentVariable("NAVRI_BENCH_SAMPLE")
                               : QDir(QDir::tempPath())
                                     .filePath(QStringLiteral("navri-bench-player/sample1080_%1s.mp4").arg(sampleSeconds));
    if (!QFileInfo::exists(sample)) {
        std::printf("Making the sample (1080p H.264, %d s) ...\n", sampleSeconds);
        std::fflush(stdout);
        if (!makeSample(sample, sampleSeconds))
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
    QDir(serverDir.path()).mkpath(QStringLiteral("media/bench"));
    const QString served = serverDir.filePath(QStringLiteral("media/bench/sample1080.mp4"));
    std::error_code linkError;
    std::filesystem::create_hard_link(sample.toStdString(), served.toStdString(), linkError);
    if (linkError)
        QFile::copy(sample, served);
    const QString hostUrl = server.baseUrl() + QStringLiteral("/media/bench/sample1080.mp4");
    const QString credentialed =
        VideoPlayerPageController::withCredentials(hostUrl, server.mediaUser(), server.mediaPassword()).value_or(hostUrl);
    const QString fileUrl = QUrl::fromLocalFile(sample).toString();

    // What draws.
    QString mpvRenderer = QStringLiteral("not run");
    bool glItem = false;
    {
        Page page = openPage(fileUrl);
        spinUntil([&] { return page.controller && firstFrameDrawn(page); }, 30000);
        glItem = page.controller && page.controller->openGLSurface();
    }
    if (!mpv.isEmpty())
        mpvFirstFrame(mpv, sample, &mpvRenderer); // warm-up, and mpv's renderer
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    std::printf("\nLoad average before the runs: %s on %d cores\n", loadavg.readAll().trimmed().constData(),
                QThread::idealThreadCount());
    std::printf("Display %s (Xvfb%s); window %dx%d; sample %s\n", qPrintable(qEnvironmentVariable("DISPLAY")),
                xServerPid() ? "" : " not found", kWindow.width(), kWindow.height(), qPrintable(sample));
    std::printf("  app:      Qt Quick (%s, %s) + libmpv render API, %s item; OpenGL renderer: %s\n",
                qPrintable(QGuiApplication::platformName()), qPrintable(qEnvironmentVariable("QT_XCB_GL_INTEGRATION")),
                glItem ? "OpenGL" : "software", qPrintable(appRenderer()));
    std::printf("  bare mpv: %s; OpenGL renderer: %s\n", qPrintable(mpvArguments().join(QLatin1Char(' '))),
                qPrintable(mpvRenderer));

    // 1. First frame.
    struct Case
    {
        const char *name;
        QString pageUrl;
        QString mpvUrl;
    };
    const Case cases[] = {{"local file", fileUrl, sample}, {"media-host URL", hostUrl, credentialed}};
    for (const Case &c : cases) {
        std::vector<double> ours, bare;
        pageFirstFrame(c.pageUrl); // warm-up: caches, fonts, QML types
        for (int i = 0; i < runs; ++i) {
            ours.push_back(pageFirstFrame(c.pageUrl));
            if (!mpv.isEmpty())
                bare.push_back(mpvFirstFrame(mpv, c.mpvUrl));
        }
        const double oursMs = median(ours), bareMs = median(bare);
        auto failed = [](const std::vector<double> &v) { return int(std::count_if(v.begin(), v.end(), [](double x) { return x < 0; })); };
        std::printf("\nFirst frame, %s (median of %d; failed: player %d, mpv %d)\n", c.name, runs, failed(ours), failed(bare));
        std::printf("  player page (open%s, engine, first frame drawn): %8.1f ms\n",
                    c.pageUrl == hostUrl ? ", HEAD probe" : "", oursMs);
        if (!mpv.isEmpty()) {
            std::printf("  bare mpv --vo=gpu (process start to first frame): %8.1f ms\n", bareMs);
            std::printf("  ratio player / mpv: %.2f (goal <= 1.3)\n", ratio(oursMs, bareMs));
        }
    }

    // 2. CPU while playing the local file: rounds of the page then mpv, medians of each figure.
    const qint64 xServer = xServerPid();
    const int rounds = std::min(runs, 3);
    std::vector<CpuShare> oursRounds, bareRounds;
    std::vector<double> appFpsRounds;
    for (int round = 0; round < rounds; ++round) {
        Page page = openPage(fileUrl);
        int frames = 0;
        QObject::connect(page.view.get(), &QQuickWindow::frameSwapped, page.view.get(), [&] { ++frames; },
                         Qt::DirectConnection);
        if (spinUntil([&] { return page.controller && firstFrameDrawn(page); }, 30000) && !page.controller->hasError()) {
            MpvPlayer *engine = page.controller->player();
            int framesAtStart = 0;
            double appFps = -1;
            QElapsedTimer wall;
            oursRounds.push_back(measure([] { return qint64(QCoreApplication::applicationPid()); },
                                         [&] {
                                             if (!wall.isValid()) {
                                                 framesAtStart = frames;
                                                 wall.start();
                                             } else {
                                                 appFps = (frames - framesAtStart) / (wall.nsecsElapsed() / 1e9);
                                             }
                                             return Frames{engineNumber(engine, "estimated-frame-number"),
                                                           engineNumber(engine, "frame-drop-count")
                                                               + engineNumber(engine, "decoder-frame-drop-count")};
                                         },
                                         xServer, seconds));
            appFpsRounds.push_back(appFps);
            if (!page.controller->playing())
                std::fprintf(stderr, "the player page was not playing at the end of the measurement\n");
        }
        page = Page();
        if (mpv.isEmpty())
            continue;
        Mpv player;
        player.start(mpv, mpvArguments()
                              + QStringList{QStringLiteral("--script=%1").arg(statsScript()),
                                            QStringLiteral("--length=%1").arg(seconds + 4), sample});
        if (player.waitFirstFrame(30000))
            bareRounds.push_back(
                measure([&] { return player.process.processId(); }, [&] { return player.frames(); }, xServer, seconds));
        player.process.terminate();
        player.finish(10000);
    }
    auto medianOf = [](const std::vector<CpuShare> &all) {
        auto pick = [&](double CpuShare::*field) {
            std::vector<double> v;
            for (const CpuShare &c : all)
                v.push_back(c.*field);
            return median(v);
        };
        CpuShare m;
        m.process = pick(&CpuShare::process);
        m.xServer = pick(&CpuShare::xServer);
        m.shownPerSecond = pick(&CpuShare::shownPerSecond);
        m.droppedPerSecond = pick(&CpuShare::droppedPerSecond);
        return m;
    };
    const CpuShare ours = medianOf(oursRounds), bare = medianOf(bareRounds);
    const double appFps = median(appFpsRounds);
    auto pct = [](double share) { return share * 100; };
    std::printf("\nCPU while playing 1080p H.264 (%d s of steady playback, medians of %d rounds, %% of one core; "
                "rounds that failed: player %d, mpv %d)\n",
                seconds, rounds, rounds - int(oursRounds.size()), mpv.isEmpty() ? 0 : rounds - int(bareRounds.size()));
    std::printf("  %-32s %8s %9s %7s %8s %9s %9s\n", "", "process", "X server", "both", "shown/s", "dropped/s",
                "ms/frame");
    auto row = [&](const char *name, const CpuShare &c) {
        std::printf("  %-32s %6.0f %% %7.0f %% %5.0f %% %8.1f %9.1f %9.1f\n", name, pct(c.process), pct(c.xServer),
                    pct(c.process + c.xServer), c.shownPerSecond, c.droppedPerSecond, c.msPerFrame());
    };
    row("player page (Qt Quick + libmpv)", ours);
    std::printf("  (the page's window presented %.1f frames/s; the video has 25)\n", appFps);
    if (!mpv.isEmpty()) {
        row("bare mpv --vo=gpu", bare);
        std::printf("  ratio player / mpv: %.2f for the process, %.2f with the X server (goal <= 1.2);\n"
                    "  per frame shown, with the X server: %.2f\n",
                    ratio(ours.process, bare.process), ratio(ours.process + ours.xServer, bare.process + bare.xServer),
                    ratio(ours.msPerFrame(), bare.msPerFrame()));
    }
    return 0;
}
