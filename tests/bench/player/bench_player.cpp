// Reports (never asserts). Runs on an X display; without one it starts itself again under Xvfb
// (xvfb-run). The app and bare mpv then draw through the same OpenGL: Mesa's llvmpipe (software
// rasterised OpenGL) over EGL on the X server, the app through Qt Quick and libmpv's render API
// (the player page's OpenGL item), mpv through its own `--vo=gpu` window (`--gpu-sw`, since mpv
// refuses a software renderer by default). Both play the same 1080p H.264 file in a 1280×720
// window, without sound devices (both fall back to a null audio output).
//
// The player page runs in a process of its own that does nothing but show the page (this program
// started again with --play), so its CPU figures hold the page's work only, as mpv's hold mpv's;
// this process only starts the two, serves the stand-in's media host and reads /proc, waiting in
// a blocked event loop between samples.
//  1. First frame: from starting the process to its first video frame on screen, the page's
//     process (Qt, the page, the engine's library, the file) next to a bare mpv process (to its
//     "first video frame after restart shown"); both cold processes, both after one untimed run
//     of each (the file in the page cache). The page's frame counts when the window has swapped a
//     frame holding a picture of the video. On the local file and on the same file from the
//     stand-in's media host (the page's HEAD probe and credentials included); medians of
//     alternating runs and their ratio (goal: at most 1.3); failed runs are counted and shown.
//  2. CPU while playing: each process over the same steady-state seconds (rounds of one then the
//     other), and what the X server spent meanwhile; the frames each showed and dropped (the
//     engine's own counters, read every half second in both), the CPU per frame shown; ratios
//     (goal: at most 1.2). On a machine that cannot show every frame the ratio per frame shown is
//     the fair one.
//  3. Seek previews: the page's process plays while the pointer moves along the timeline every
//     300 ms, to a random second (nearly every move a far jump) and, in other rounds, to the next
//     second (a slow sweep of short steps); from each move to its picture ready, and to the first
//     window frame that shows it (goal: median at most 150 ms), for seconds not yet seen (the
//     cache's answers are counted apart), with the moves whose picture never showed (a newer one
//     came first); and the frames the playing video showed and dropped, next to rounds with the
//     controls held up and the pointer still.
//  4. At rest: the page's process, paused and at the end of the video, and the frames its window
//     drew meanwhile (goal: nothing drawn, CPU near 0).
//   bench_player [RUNS] [SECONDS]
// NAVRI_BENCH_ONLY (a list of: first-frame, cpu, previews, rest) runs only those parts.
// NAVRI_PLAYER_RENDER (underlay, framebuffer) picks the page's OpenGL path; unset, the page's
// default. The sample is made once with ffmpeg and kept in the temporary folder
// (navri-bench-player/); NAVRI_BENCH_SAMPLE names another file to play instead. The machine's
// load average is printed with the figures: other work on the machine skews them.
#include <DevServer.h>
#include <QtQml/QQmlExtensionPlugin>

#include "core/platform/AppConfig.h"
#include "core/platform/ConnectivityProbe.h"
#include "core/services/device/ConnectivityService.h"
#include "core/utils/Log.h"
#include "player/MpvApi.h"
#include "player/PlaybackEngine.h"
#include "player/SeekPreview.h"
#include "player/VideoPlayerPageController.h"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

namespace {

const QSize kWindow(1280, 720);

// ---- Waiting without spinning: a blocked event loop woken by the processes' output, a timer
// and a coarse poll of the condition.

void sleepFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

struct Median
{
    double value = -1;
    int count = 0;  // runs that gave a figure
    int failed = 0; // runs that did not
};

Median median(std::vector<double> v)
{
    Median m;
    const auto total = v.size();
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    std::sort(v.begin(), v.end());
    m.count = int(v.size());
    m.failed = int(total - v.size());
    if (!v.empty())
        m.value = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    return m;
}

QString describe(const Median &m)
{
    QString text = QStringLiteral("median of %1").arg(m.count);
    if (m.failed)
        text += QStringLiteral(", %1 failed").arg(m.failed);
    return text;
}

double ratio(double a, double b)
{
    return a > 0 && b > 0 ? a / b : -1;
}

// CPU seconds (user + system, all threads) a process has used so far; -1 when it is gone.
double cpuSecondsOf(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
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

// A number property of an engine (libmpv is loaded by then).
double engineNumber(mpv_handle *handle, const char *name)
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
    if (!get || !release || !handle)
        return 0;
    char *text = get(handle, name);
    const double value = text ? QByteArray(text).toDouble() : 0;
    if (text)
        release(text);
    return value;
}

// =====================================================================================
// The page's process: shows the player page on one URL and reports on stdout:
//   navri-renderer <OpenGL renderer> | <surface>     once the scene graph is up
//   navri-first-frame <ms from opening the page>     when a video frame is first on screen
//   navri-stats <frame number> <display drops> <decoder drops> <window frames>   every half second
//   navri-rest-ready, navri-rest-frame               (--rest) paused or ended and settled; then
//                                                     a line for each frame the window draws
//   navri-error <text>                                when the page shows its error
int runPage(QGuiApplication &app)
{
    const QStringList args = app.arguments();
    auto option = [&](const char *name) {
        const qsizetype at = args.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
    };
    const QString url = option("--play");
    const QString config = option("--config");
    const QString rest = option("--rest"); // "paused" or "ended"
    // "jumps" (a random second at each move), "sweep" (the next second at each move) or "still"
    // (the controls held up as while the timeline is hovered, the pointer still).
    const QString hover = option("--hover");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type >= QtWarningMsg && !msg.startsWith(QLatin1String("MpvPlayer")))
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    PlaybackEngine::initialize();
    VideoPlayerPageController::timings().controlsMs = 500; // controls gone before CPU is measured
    if (!config.isEmpty()) {
        QString error;
        AppConfig::instance().loadFile(config, &error);
        AppConfig::instance().set(QStringLiteral("connectivity.probeHost"), QStringLiteral("localhost"));
        ConnectivityProbe::instance()->setLinkOverrideForTesting(true);
        QCoro::waitFor(ConnectivityService::instance()->initialize());
    }

    QElapsedTimer sinceOpen;
    sinceOpen.start();
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(kWindow);
    view.setInitialProperties({{"videoUrl", url}, {"title", "Benchmark"}});
    view.setSource(QUrl(QStringLiteral("qrc:/Navri/player/VideoPlayerPage.qml")));
    auto *controller = view.rootObject()
                           ? view.rootObject()->findChild<VideoPlayerPageController *>(QStringLiteral("playerController"))
                           : nullptr;
    if (!controller) {
        std::printf("navri-error the page did not load\n");
        return 2;
    }

    // The engine's handle, for the render thread to read its frame count.
    std::shared_ptr<MpvHandle> handle;
    std::atomic<MpvHandle *> drawn{nullptr};
    std::atomic<int> swaps{0};
    std::atomic<bool> shown{false};
    std::atomic<bool> resting{false};
    auto adopt = [&] {
        if (!handle && controller->player()) {
            handle = controller->player()->handle();
            drawn = handle.get();
        }
    };
    QObject::connect(controller, &VideoPlayerPageController::playerChanged, &app, adopt);
    // The page may have made its player already while it loaded (before this connection).
    adopt();
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            ++swaps;
            if (resting) {
                std::printf("navri-rest-frame\n");
                std::fflush(stdout);
            }
            MpvHandle *h = drawn.load();
            if (!shown && h && h->renderedFrames() > 0) {
                shown = true;
                std::printf("navri-first-frame %.1f\n", sinceOpen.nsecsElapsed() / 1e6);
                std::fflush(stdout);
            }
        },
        Qt::DirectConnection);
    QObject::connect(
        &view, &QQuickWindow::sceneGraphInitialized, &view,
        [&] {
            QOpenGLContext *context = QOpenGLContext::currentContext();
            const auto *name = context ? reinterpret_cast<const char *>(context->functions()->glGetString(GL_RENDERER))
                                       : nullptr;
            std::printf("navri-renderer %s | %s\n", name ? name : "no OpenGL",
                        controller->openGLSurface() ? "OpenGL surface" : "software surface");
            std::fflush(stdout);
        },
        Qt::DirectConnection);

    QTimer stats;
    QObject::connect(&stats, &QTimer::timeout, &app, [&] {
        adopt();
        if (controller->hasError()) {
            std::printf("navri-error %s\n", qPrintable(controller->errorMessage()));
            std::fflush(stdout);
            app.exit(2);
            return;
        }
        mpv_handle *h = handle ? handle->get() : nullptr;
        std::printf("navri-stats %.0f %.0f %.0f %d\n", engineNumber(h, "estimated-frame-number"),
                    engineNumber(h, "frame-drop-count"), engineNumber(h, "decoder-frame-drop-count"), swaps.load());
        std::fflush(stdout);
    });
    if (rest.isEmpty())
        stats.start(500);

    // The pointer moves along the timeline every 300 ms. For each move a line, and another once
    // its picture is in a window frame:
    //   navri-move <second>
    //   navri-preview <second> <cached 0|1> <ms to the picture ready> <ms to the frame showing it>
    // The frame showing it is the first one synchronised after the picture came.
    QTimer pointer;
    quint32 seed = 12345;
    int sweep = 0;
    QQuickItem *bar = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("seekBar"));
    SeekPreview *preview = controller->seekPreview();
    QElapsedTimer clock;
    clock.start();
    // Moves whose picture has not shown yet (second -> when), on the UI thread; pictures shown
    // and waiting for a frame, then for its swap, shared with the render thread.
    QHash<int, qint64> movedAt;
    struct Shown
    {
        int second;
        qint64 movedNs, readyNs;
        bool cached;
    };
    std::mutex shownMutex;
    std::vector<Shown> waitingFrame, inFrame;
    QObject::connect(&pointer, &QTimer::timeout, &app, [&] {
        const double duration = controller->duration();
        if (duration <= 2 || !bar)
            return;
        seed = seed * 1103515245u + 12345u;
        const int second = hover == QLatin1String("sweep") ? sweep++ % int(duration - 1)
                                                            : int((seed >> 8) % quint32(duration - 1));
        const double left = bar->property("leftPadding").toDouble();
        const double width = bar->property("availableWidth").toDouble();
        movedAt.insert(second, clock.nsecsElapsed());
        std::printf("navri-move %d\n", second);
        std::fflush(stdout);
        QTest::mouseMove(&view, bar->mapToScene(QPointF(left + (second + 0.5) / duration * width, bar->height() / 2)).toPoint());
    });
    QObject::connect(preview, &SeekPreview::imageChanged, &app, [&] {
        const auto it = movedAt.constFind(preview->second());
        if (it == movedAt.cend())
            return;
        std::lock_guard lock(shownMutex);
        waitingFrame.push_back({it.key(), it.value(), clock.nsecsElapsed(), false});
        movedAt.erase(it);
    });
    // An answer from the cache comes right after the picture changed, in the same call.
    QObject::connect(preview, &SeekPreview::previewReady, &app, [&](int second, double ms) {
        std::lock_guard lock(shownMutex);
        if (ms == 0 && !waitingFrame.empty() && waitingFrame.back().second == second)
            waitingFrame.back().cached = true;
    });
    // The frame synchronised next holds the pictures shown so far; its swap puts them on screen.
    QObject::connect(
        &view, &QQuickWindow::beforeSynchronizing, &view,
        [&] {
            std::lock_guard lock(shownMutex);
            inFrame.insert(inFrame.end(), waitingFrame.begin(), waitingFrame.end());
            waitingFrame.clear();
        },
        Qt::DirectConnection);
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, &view,
        [&] {
            std::lock_guard lock(shownMutex);
            const qint64 now = clock.nsecsElapsed();
            for (const Shown &p : inFrame)
                std::printf("navri-preview %d %d %.1f %.1f\n", p.second, p.cached ? 1 : 0, (p.readyNs - p.movedNs) / 1e6,
                            (now - p.movedNs) / 1e6);
            if (!inFrame.empty())
                std::fflush(stdout);
            inFrame.clear();
        },
        Qt::DirectConnection);
    if (!hover.isEmpty() && rest.isEmpty())
        QTimer::singleShot(0, &app, [&] {
            waitUntil([&] { return shown.load(); }, 30000);
            if (hover == QLatin1String("still")) {
                controller->showControlsTemporarily();
                controller->timelineHovered(true);
            } else {
                pointer.start(300);
            }
        });

    if (!rest.isEmpty()) {
        // Paused a second in (or after some seconds of previews), or at the end; then settled
        // (controls faded) before it says so.
        QTimer::singleShot(200, &app, [&] {
            waitUntil([&] { return controller->hasError() || controller->playing(); }, 30000);
            sleepFor(1000);
            if (!hover.isEmpty()) {
                // After previews: the preview engine stays open, its thread waiting.
                pointer.start(300);
                sleepFor(3000);
                pointer.stop();
                QTest::mouseMove(&view, QPoint(view.width() / 2, view.height() / 3));
            }
            if (rest == QLatin1String("ended")) {
                controller->seekDragMoved(int(controller->duration()) - 1);
                waitUntil([&] { return !controller->playing(); }, 10000);
            } else {
                controller->togglePlayPause();
                waitUntil([&] { return !controller->playing(); }, 10000);
            }
            sleepFor(1500);
            // From now on a line for every frame the window draws, and nothing else.
            std::printf("navri-rest-ready\n");
            std::fflush(stdout);
            resting = true;
        });
    }

    view.show();
    // Focused, as a window the user opened (Xvfb has no window manager to do it); an inactive
    // window would pause the video after 2 s.
    view.requestActivate();
    return app.exec();
}

// =====================================================================================
// The measuring process.

// One process (the page's or mpv) whose output is read as it comes.
struct Player
{
    QProcess process;
    QByteArray output;
    QElapsedTimer clock;
    QByteArray firstFrameMarker;
    double firstFrameMs = -1; // from the process start, on this process' clock
    struct Stats
    {
        double frame = 0;
        double dropped = 0;
        double windowFrames = 0;
        double atMs = -1; // when the line arrived
    };
    Stats last;

    void start(const QString &program, const QStringList &args, const QByteArray &marker)
    {
        firstFrameMarker = marker;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&process, &QProcess::readyRead, [this] {
            output += process.readAll();
            if (firstFrameMs < 0 && output.contains(firstFrameMarker))
                firstFrameMs = clock.nsecsElapsed() / 1e6;
            const qsizetype at = output.lastIndexOf("navri-stats ");
            if (at >= 0) {
                const QList<QByteArray> parts = output.mid(at).split('\n').first().trimmed().split(' ');
                const bool complete = output.indexOf('\n', at) > 0;
                if (complete && parts.size() >= 4) {
                    // mpv: frame, display drops, decoder drops; the page adds its window's frames.
                    last.frame = parts.at(1).toDouble();
                    last.dropped = parts.at(2).toDouble() + parts.at(3).toDouble();
                    last.windowFrames = parts.size() >= 5 ? parts.at(4).toDouble() : -1;
                    last.atMs = clock.nsecsElapsed() / 1e6;
                }
            }
        });
        clock.start();
        process.start(program, args);
    }
    bool running() const { return process.state() != QProcess::NotRunning; }
    bool waitFirstFrame(int timeoutMs)
    {
        return waitUntil([&] { return firstFrameMs >= 0 || !running(); }, timeoutMs) && firstFrameMs >= 0;
    }
    void stop()
    {
        if (running()) {
            process.terminate();
            if (!waitUntil([&] { return !running(); }, 10000)) {
                process.kill();
                process.waitForFinished();
            }
        }
    }
    QString lineAfter(const char *marker) const
    {
        const qsizetype at = output.indexOf(marker);
        return at < 0 ? QString() : QString::fromUtf8(output.mid(at + qstrlen(marker)).split('\n').first()).trimmed();
    }
    QString tail() const { return Log::redact(QString::fromUtf8(output.right(1500))); }
};

struct Setup
{
    QString self;    // this program
    QString mpv;     // bare mpv, or empty
    QString sample;  // the file
    QString fileUrl; // file:// of the sample
    QString hostUrl; // the sample on the stand-in's media host
    QString credentialed;
    QString config; // the stand-in's app settings
};

QStringList mpvArguments()
{
    return {"--no-config", "--vo=gpu", "--gpu-api=opengl", "--gpu-context=x11egl", "--gpu-sw", "--hwdec=no",
            "--osc=no", "--audio-fallback-to-null=yes", QStringLiteral("--geometry=%1x%2").arg(kWindow.width()).arg(kWindow.height()),
            "--msg-level=all=warn,cplayer=v,vo/gpu=v"};
}

// Every half second mpv prints the frames it advanced and dropped (display, decoder).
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

void startPage(Player &p, const Setup &s, const QString &url, const QStringList &extra = {})
{
    QStringList args{QStringLiteral("--play"), url};
    if (url == s.hostUrl)
        args << QStringLiteral("--config") << s.config;
    p.start(s.self, args + extra, "navri-first-frame ");
}

void startMpv(Player &p, const Setup &s, const QString &url, const QStringList &extra = {})
{
    p.start(s.mpv, mpvArguments() + extra + QStringList{url}, "first video frame after restart shown");
}

// Process start to the first frame on screen; -1 when none came.
double firstFrame(Player &p)
{
    const bool ok = p.waitFirstFrame(30000);
    if (!ok)
        std::fprintf(stderr, "no first frame:\n%s\n", qPrintable(p.tail()));
    p.stop();
    return ok ? p.firstFrameMs : -1;
}

struct CpuShare
{
    double process = -1; // of one core
    double xServer = -1;
    double shownPerSecond = -1;   // video frames shown (advanced less dropped)
    double droppedPerSecond = -1;
    double windowPerSecond = -1;  // frames the page's window drew
    // CPU milliseconds (process and X server) per frame shown.
    double msPerFrame() const { return shownPerSecond > 0 ? (process + xServer) * 1000 / shownPerSecond : -1; }
};

// CPU over `seconds` of steady playback, starting 1.5 s after the first frame; the frame rates
// from the engine's reports nearest the two ends.
CpuShare measure(Player &p, qint64 xServer, int seconds)
{
    sleepFor(1500);
    const qint64 pid = p.process.processId();
    const double p0 = cpuSecondsOf(pid), x0 = xServer ? cpuSecondsOf(xServer) : -1;
    const Player::Stats f0 = p.last;
    QElapsedTimer wall;
    wall.start();
    sleepFor(seconds * 1000);
    const double p1 = cpuSecondsOf(pid), x1 = xServer ? cpuSecondsOf(xServer) : -1;
    const Player::Stats f1 = p.last;
    const double elapsed = wall.nsecsElapsed() / 1e9;
    CpuShare share;
    if (p0 >= 0 && p1 >= 0 && p.running())
        share.process = (p1 - p0) / elapsed;
    if (x0 >= 0 && x1 >= 0)
        share.xServer = (x1 - x0) / elapsed;
    const double statsSeconds = (f1.atMs - f0.atMs) / 1000;
    if (f0.atMs >= 0 && statsSeconds > 0.5) {
        share.droppedPerSecond = (f1.dropped - f0.dropped) / statsSeconds;
        share.shownPerSecond = std::max(0.0, (f1.frame - f0.frame) / statsSeconds - share.droppedPerSecond);
        if (f1.windowFrames >= 0)
            share.windowPerSecond = (f1.windowFrames - f0.windowFrames) / statsSeconds;
    }
    return share;
}

CpuShare medianOf(const std::vector<CpuShare> &all)
{
    auto pick = [&](double CpuShare::*field) {
        std::vector<double> v;
        for (const CpuShare &c : all)
            v.push_back(c.*field);
        return median(v).value;
    };
    CpuShare m;
    m.process = pick(&CpuShare::process);
    m.xServer = pick(&CpuShare::xServer);
    m.shownPerSecond = pick(&CpuShare::shownPerSecond);
    m.droppedPerSecond = pick(&CpuShare::droppedPerSecond);
    m.windowPerSecond = pick(&CpuShare::windowPerSecond);
    return m;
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

QByteArray loadAverage()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    return loadavg.readAll().trimmed();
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
    if (app.arguments().contains(QStringLiteral("--play")))
        return runPage(app);

    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &msg) {
        if (type >= QtWarningMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 && args.at(1).toInt() > 0 ? args.at(1).toInt() : 5;
    const int seconds = args.size() > 2 && args.at(2).toInt() > 0 ? args.at(2).toInt() : 10;

    Setup s;
    s.self = QCoreApplication::applicationFilePath();
    s.mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        std::fprintf(stderr, "ffmpeg is needed to make the sample\n");
        return 1;
    }
    if (s.mpv.isEmpty())
        std::fprintf(stderr, "mpv is not installed (apt-get install mpv): only the app is measured\n");

    // The sample: 1080p25 H.264 (x264 veryfast, CRF 23) with AAC sound, made once.
    const int sampleSeconds = std::max(30, seconds + 8);
    s.sample = qEnvironmentVariableIsSet("NAVRI_BENCH_SAMPLE")
                   ? qEnvironmentVariable("NAVRI_BENCH_SAMPLE")
                   : QDir(QDir::tempPath())
                         .filePath(QStringLiteral("navri-bench-player/sample1080_%1s.mp4").arg(sampleSeconds));
    if (!QFileInfo::exists(s.sample)) {
        std::printf("Making the sample (1080p H.264, %d s) ...\n", sampleSeconds);
        std::fflush(stdout);
        if (!makeSample(s.sample, sampleSeconds))
            return 1;
    }

    QTemporaryDir serverDir;
    navri::dev::DevServer server;
    QString error;
    if (!server.start({serverDir.path(), 0, QString()}, &error)) {
        std::fprintf(stderr, "stand-in: %s\n", qPrintable(error));
        return 1;
    }
    s.config = serverDir.filePath(QStringLiteral("navri.ini"));
    server.writeAppConfig(s.config);
    QDir(serverDir.path()).mkpath(QStringLiteral("media/bench"));
    const QString served = serverDir.filePath(QStringLiteral("media/bench/sample1080.mp4"));
    std::error_code linkError;
    std::filesystem::create_hard_link(s.sample.toStdString(), served.toStdString(), linkError);
    if (linkError)
        QFile::copy(s.sample, served);
    s.hostUrl = server.baseUrl() + QStringLiteral("/media/bench/sample1080.mp4");
    s.credentialed =
        VideoPlayerPageController::withCredentials(s.hostUrl, server.mediaUser(), server.mediaPassword()).value_or(s.hostUrl);
    s.fileUrl = QUrl::fromLocalFile(s.sample).toString();

    // Untimed first runs of both (the file, the libraries and the fonts in the page cache); what draws.
    QString pageRenderer = QStringLiteral("unknown"), mpvRenderer = QStringLiteral("not run");
    {
        Player page;
        startPage(page, s, s.fileUrl);
        if (firstFrame(page) >= 0 || !page.lineAfter("navri-renderer ").isEmpty())
            pageRenderer = page.lineAfter("navri-renderer ");
        if (!s.mpv.isEmpty()) {
            Player mpv;
            startMpv(mpv, s, s.sample, {"--frames=1"});
            firstFrame(mpv);
            const QString gl = mpv.lineAfter("GL_RENDERER='");
            mpvRenderer = gl.isEmpty() ? QStringLiteral("unknown") : gl.section(QLatin1Char('\''), 0, 0);
        }
    }
    std::printf("\nLoad average before the runs: %s on %d cores\n", loadAverage().constData(), QThread::idealThreadCount());
    std::printf("Display %s (Xvfb%s); window %dx%d; sample %s\n", qPrintable(qEnvironmentVariable("DISPLAY")),
                xServerPid() ? "" : " not found", kWindow.width(), kWindow.height(), qPrintable(s.sample));
    std::printf("  app:      Qt Quick (xcb, %s) + libmpv render API, render path %s; renderer: %s\n",
                qPrintable(qEnvironmentVariable("QT_XCB_GL_INTEGRATION")),
                qPrintable(qEnvironmentVariable("NAVRI_PLAYER_RENDER", QStringLiteral("default"))),
                qPrintable(pageRenderer));
    std::printf("  bare mpv: %s; OpenGL renderer: %s\n", qPrintable(mpvArguments().join(QLatin1Char(' '))),
                qPrintable(mpvRenderer));

    const QStringList only = qEnvironmentVariable("NAVRI_BENCH_ONLY").split(QRegularExpression(QStringLiteral("[, ]+")), Qt::SkipEmptyParts);
    auto wanted = [&](const char *part) { return only.isEmpty() || only.contains(QString::fromLatin1(part)); };
    const qint64 xServer = xServerPid();
    const int rounds = std::min(runs, 3);
    auto pct = [](double share) { return share * 100; };

    // 1. First frame: cold processes, alternating.
    struct Case
    {
        const char *name;
        QString pageUrl;
        QString mpvUrl;
    };
    const Case cases[] = {{"local file", s.fileUrl, s.sample}, {"media-host URL", s.hostUrl, s.credentialed}};
    for (const Case &c : cases) {
        if (!wanted("first-frame"))
            break;
        std::vector<double> ours, oursInPage, bare;
        for (int i = 0; i < runs; ++i) {
            Player page;
            startPage(page, s, c.pageUrl);
            ours.push_back(firstFrame(page));
            const QString inPage = page.lineAfter("navri-first-frame ");
            oursInPage.push_back(ours.back() >= 0 && !inPage.isEmpty() ? inPage.toDouble() : -1);
            if (!s.mpv.isEmpty()) {
                Player mpv;
                startMpv(mpv, s, c.mpvUrl, {"--frames=1"});
                bare.push_back(firstFrame(mpv));
            }
        }
        const Median oursMs = median(ours), inPageMs = median(oursInPage), bareMs = median(bare);
        std::printf("\nFirst frame, %s (%d alternating runs)\n", c.name, runs);
        std::printf("  player page process, start to first frame on screen: %8.1f ms (%s)\n", oursMs.value,
                    qPrintable(describe(oursMs)));
        std::printf("    of which opening the page%s to its first frame:    %8.1f ms\n",
                    c.pageUrl == s.hostUrl ? " (HEAD probe)" : "", inPageMs.value);
        if (!s.mpv.isEmpty()) {
            std::printf("  bare mpv process, start to first frame shown:        %8.1f ms (%s)\n", bareMs.value,
                        qPrintable(describe(bareMs)));
            std::printf("  ratio player / mpv: %.2f (goal <= 1.3)\n", ratio(oursMs.value, bareMs.value));
        }
    }

    // 2. CPU while playing the local file: rounds of the page then mpv, medians of each figure.
    if (wanted("cpu")) {
        std::vector<CpuShare> oursRounds, bareRounds;
        for (int round = 0; round < rounds; ++round) {
            {
                Player page;
                startPage(page, s, s.fileUrl);
                if (page.waitFirstFrame(30000))
                    oursRounds.push_back(measure(page, xServer, seconds));
                else
                    std::fprintf(stderr, "the page showed no frame:\n%s\n", qPrintable(page.tail()));
                page.stop();
            }
            if (s.mpv.isEmpty())
                continue;
            Player mpv;
            startMpv(mpv, s, s.sample,
                     {QStringLiteral("--script=%1").arg(statsScript()), QStringLiteral("--length=%1").arg(seconds + 4)});
            if (mpv.waitFirstFrame(30000))
                bareRounds.push_back(measure(mpv, xServer, seconds));
            mpv.stop();
        }
        const CpuShare ours = medianOf(oursRounds), bare = medianOf(bareRounds);
        std::printf("\nCPU while playing (%d s of steady playback, medians of %d rounds, %% of one core)\n", seconds, rounds);
        std::printf("  %-32s %8s %9s %7s %8s %9s %9s\n", "", "process", "X server", "both", "shown/s", "dropped/s",
                    "ms/frame");
        auto row = [&](const char *name, const CpuShare &c) {
            std::printf("  %-32s %6.0f %% %7.0f %% %5.0f %% %8.1f %9.1f %9.1f\n", name, pct(c.process), pct(c.xServer),
                        pct(c.process + c.xServer), c.shownPerSecond, c.droppedPerSecond, c.msPerFrame());
        };
        row("player page (Qt Quick + libmpv)", ours);
        std::printf("  (the page's window drew %.1f frames/s)\n", ours.windowPerSecond);
        if (!s.mpv.isEmpty()) {
            row("bare mpv --vo=gpu", bare);
            std::printf("  ratio player / mpv: %.2f for the process, %.2f with the X server (goal <= 1.2);\n"
                        "  per frame shown, with the X server: %.2f\n",
                        ratio(ours.process, bare.process), ratio(ours.process + ours.xServer, bare.process + bare.xServer),
                        ratio(ours.msPerFrame(), bare.msPerFrame()));
        }
    }

    // 3. Seek previews while playing: the pointer along the timeline (random jumps, then a slow
    // sweep), in rounds alternating with the controls held up and the pointer still.
    if (wanted("previews")) {
        struct Pattern
        {
            const char *name;
            const char *label;
            std::vector<CpuShare> shares;
            std::vector<double> ready, onScreen, cachedOnScreen;
            int moves = 0, cached = 0;
        };
        Pattern patterns[] = {{"jumps", "to a random second (nearly all far jumps: keyframe seeks)", {}, {}, {}, {}, 0, 0},
                              {"sweep", "to the next second (short steps: exact seeks while they take under 100 ms)", {}, {}, {}, {}, 0, 0},
                              {"still", "controls up, the pointer still (no previews)", {}, {}, {}, {}, 0, 0}};
        for (int round = 0; round < rounds; ++round) {
            for (Pattern &p : patterns) {
                Player page;
                startPage(page, s, s.fileUrl, {QStringLiteral("--hover"), QString::fromLatin1(p.name)});
                if (page.waitFirstFrame(30000))
                    p.shares.push_back(measure(page, xServer, seconds));
                page.stop();
                for (const QByteArray &line : page.output.split('\n')) {
                    const QList<QByteArray> parts = line.trimmed().split(' ');
                    if (parts.value(0) == "navri-move")
                        ++p.moves;
                    if (parts.value(0) != "navri-preview" || parts.size() < 5)
                        continue;
                    if (parts.at(2) == "1") {
                        ++p.cached;
                        p.cachedOnScreen.push_back(parts.at(4).toDouble());
                    } else {
                        p.ready.push_back(parts.at(3).toDouble());
                        p.onScreen.push_back(parts.at(4).toDouble());
                    }
                }
            }
        }
        std::printf("\nSeek previews while playing (the pointer moves along the timeline every 300 ms; %d rounds of each)\n",
                    rounds);
        const CpuShare still = medianOf(patterns[2].shares);
        for (const Pattern &p : patterns) {
            const CpuShare c = medianOf(p.shares);
            std::printf("  %s\n", p.label);
            if (p.moves > 0) {
                const Median readyMs = median(p.ready), screenMs = median(p.onScreen), cachedMs = median(p.cachedOnScreen);
                std::printf("    moves %d; pictures shown: %d new, %d from the cache; never shown: %d\n", p.moves,
                            int(p.onScreen.size()), p.cached, p.moves - int(p.onScreen.size()) - p.cached);
                std::printf("    move to picture ready, new seconds: median %.1f ms (%s)\n", readyMs.value,
                            qPrintable(describe(readyMs)));
                std::printf("    move to the frame showing it, new seconds: median %.1f ms (%s), goal <= 150 ms\n",
                            screenMs.value, qPrintable(describe(screenMs)));
                std::printf("    move to the frame showing it, from the cache: median %.1f ms (%s)\n", cachedMs.value,
                            qPrintable(describe(cachedMs)));
            }
            std::printf("    video frames shown/s %.1f, dropped/s %.2f; process CPU %.0f %% (%+.0f %% against the still pointer)\n",
                        c.shownPerSecond, c.droppedPerSecond, pct(c.process), pct(c.process - still.process));
        }
    }

    // 4. At rest: paused, and at the end.
    if (wanted("rest"))
        std::printf("\nAt rest (%d s, the page's process and the X server, %% of one core)\n", seconds);
    for (const char *state : {"paused", "ended", "paused after previews"}) {
        if (!wanted("rest"))
            break;
        Player page;
        const bool previewed = QByteArray(state).endsWith("previews");
        startPage(page, s, s.fileUrl,
                  QStringList{QStringLiteral("--rest"), QString::fromLatin1(state).section(QLatin1Char(' '), 0, 0)}
                      + (previewed ? QStringList{QStringLiteral("--hover"), QStringLiteral("jumps")} : QStringList()));
        if (!waitUntil([&] { return page.output.contains("navri-rest-ready") || !page.running(); }, 60000)
            || !page.running()) {
            std::fprintf(stderr, "the page did not come to rest:\n%s\n", qPrintable(page.tail()));
            page.stop();
            continue;
        }
        const double p0 = cpuSecondsOf(page.process.processId()), x0 = xServer ? cpuSecondsOf(xServer) : -1;
        const qsizetype settled = page.output.indexOf("navri-rest-ready");
        QElapsedTimer wall;
        wall.start();
        sleepFor(seconds * 1000);
        const double p1 = cpuSecondsOf(page.process.processId()), x1 = xServer ? cpuSecondsOf(xServer) : -1;
        const double elapsed = wall.nsecsElapsed() / 1e9;
        const qsizetype drawnAtRest = page.output.mid(settled).count("navri-rest-frame");
        std::printf("  %-21s process %5.1f %%, X server %5.1f %%, window frames drawn %lld", state,
                    pct((p1 - p0) / elapsed), x0 >= 0 ? pct((x1 - x0) / elapsed) : -1.0, qlonglong(drawnAtRest));
        if (previewed)
            std::printf(" (%lld pictures shown before the pause)", qlonglong(page.output.left(settled).count("navri-preview ")));
        std::printf("\n");
        page.stop();
    }
    std::printf("\nLoad average after the runs: %s\n", loadAverage().constData());
    return 0;
}
