// Downloads benchmark (reports, never asserts).
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software bench_downloads [MB=200] [runs=3] [records=1000]
// The stand-in runs as a process of its own; `curl` and the app's downloader fetch the same file
// with the same credentials, one after the other, alternating which goes first. curl's time is its
// own measure of the transfer (%{time_total}: from the request's start to the last byte), without
// the start of its process. A failed run is left out of the medians and counted.
// The Downloads tab reads records that were written to disk and loaded as at the app's start; its
// first opening in the process (cold: QML compiled, pictures and fonts loaded) is reported apart
// from the later ones.
#include "BenchSupport.h"

#include "app/MyApp.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/downloads/DownloaderService.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <QtQml/QQmlExtensionPlugin>

// The QML module is linked in statically. This reference keeps the linker from dropping its
// plugin, and openAndScroll loads its screen from that module.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;
using BenchSupport::Runs;
using BenchSupport::StallMeter;

namespace {

// Fills the served file by writing one block over and over, so its size does not decide how much
// memory is needed. Returns false when the file cannot be opened.
bool writeMediaFile(const QString &path, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(4 * 1024 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same content on every run. fillRange counts 32-bit words, hence the
    // division by 4.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
    // The last write is cut to what is left: 10 MiB goes out as 4, 4 and 2 MiB, after which left
    // is negative and the loop ends.
    for (qint64 left = bytes; left > 0; left -= block.size())
        f.write(block.constData(), qMin<qint64>(left, block.size()));
    return f.error() == QFile::NoError;
}

// curl's own time for the transfer, in ms; -1 when it failed.
qint64 curlOnce(const QString &url, const QString &target)
{
    const AppConfig &config = AppConfig::instance();
    QProcess curl;
    // With -f an HTTP error gives a non-zero exit code instead of a saved error page that would
    // look like a fast transfer. The body goes to the target file, so standard output holds
    // nothing but the time.
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sSf"), QStringLiteral("-o"), target, QStringLiteral("-w"),
                                        QStringLiteral("%{time_total}"), QStringLiteral("-u"),
                                        config.mediaUser() + QLatin1Char(':') + config.mediaPassword(), url});
    // Covers a curl that could not be started, one still running after ten minutes, a crash and an
    // error exit.
    if (!curl.waitForFinished(600000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", curl.readAllStandardError().constData());
        return -1;
    }
    bool ok = false;
    const double seconds = curl.readAllStandardOutput().trimmed().toDouble(&ok);
    // curl prints seconds with a fraction: 1.25 becomes 1250 ms. Output that is not a number
    // counts as a failed run.
    return ok ? qRound64(seconds * 1000.0) : -1;
}

// The result of one download by the app. A negative ms marks a failed run; the stall is filled in
// even then, so callers must look at ms first.
struct Ours
{
    qint64 ms = -1;
    qint64 longestStallMs = -1;
};

// Downloads the file once through the app's service while a stall meter runs on the same thread,
// so it gives both the transfer time and how long the event loop was held up.
Ours oursOnce(const QString &url, const QString &title)
{
    Ours r;
    bool done = false;
    QString failure;
    StallMeter stalls;
    QElapsedTimer clock;
    stalls.start();
    clock.start();
    run(DownloaderService::downloadFile(url, title, QStringLiteral("movie"), QString(), std::nullopt, std::nullopt,
                                        std::nullopt, {{}, [&] { done = true; }, [&](QString m) { failure = m; }}));
    // The end of the transfer is taken from the callbacks, not from the return of the call above.
    // If neither has reported after ten minutes, done is still false and the run counts as failed.
    waitUntil([&] { return done || !failure.isEmpty(); }, 600000);
    r.ms = clock.elapsed();
    stalls.stop();
    r.longestStallMs = stalls.longest;
    if (!done) {
        std::fprintf(stderr, "download failed: %s\n", qPrintable(failure));
        r.ms = -1;
    }
    return r;
}

// Writes the records to the preferences file and loads it again, as the app's start loads it;
// gives the time that load took.
qint64 seedRecords(int count, const QString &folder)
{
    QDir().mkpath(folder);
    QStringList list;
    for (int i = 0; i < count; ++i) {
        // Every third record is an episode, starting with the first: 1000 records make 334
        // episodes and 666 films.
        const bool movie = i % 3 != 0;
        const QString name = QStringLiteral("Title %1.mp4").arg(i);
        // Each record gets a real file of 1 KiB, so its filePath names something that exists on
        // disk.
        QFile f(folder + QLatin1Char('/') + name);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray(1024, 'x'));
        QJsonObject o{{"title", QStringLiteral("Title %1").arg(i)}, {"type", movie ? "movie" : "episode"},
                      {"filePath", f.fileName()}, {"filename", name}, {"thumbnail", QJsonValue()},
                      {"url", QStringLiteral("http://127.0.0.1/media/%1").arg(name)},
                      {"downloadedAt", "2026-12-14T18:00:00.000000"}};
        if (!movie) {
            // Episodes share 40 series names, so the larger lists have several episodes to a
            // series. Record 123 becomes Series 3, season 1, episode 4.
            o.insert("series_title", QStringLiteral("Series %1").arg(i % 40));
            o.insert("season_number", 1 + i % 3);
            o.insert("episode_number", 1 + i % 12);
        }
        list << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    PreferencesStore::instance().setStringList(QLatin1String(DownloaderService::kMetadataKey), list);
    // The file must be written out before its time is changed below; a later write would set the
    // modification time anew.
    PreferencesStore::instance().sync();
    // QSettings keeps what this process wrote parsed in memory; a new modification time makes it
    // read the file again, as a process just started does.
    QFile file(PreferencesStore::instance().path());
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    file.close();
    // Only the reopening is timed, not the creation of the files or the writing of the list.
    QElapsedTimer clock;
    clock.start();
    PreferencesStore::instance().reopen();
    return clock.elapsed();
}

// Times of one opening of the Downloads tab; -1 means that the step was never reached.
struct Screen
{
    qint64 firstCardMs = -1;
    qint64 openStallMs = -1;
    qint64 scrollStallMs = -1;
};

// Opens the tab in a new window and scrolls it to the end. Each call makes its own view and QML
// engine, so a warm run gains only from what the process keeps between them.
Screen openAndScroll()
{
    Screen r;
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(1280, 800);
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.show();
    // The empty window gets time to appear first, so that creating it does not count towards
    // opening the tab.
    turnEventLoop(200);
    StallMeter stalls;
    QElapsedTimer clock;
    // The card counts as shown at the end of the first frame in which it exists, is visible and
    // has a width. The time is therefore that of a frame on screen, not of the item's creation.
    auto conn = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] {
        QQuickItem *card = view.rootObject() ? findItem(view.rootObject(), QStringLiteral("play_0")) : nullptr;
        if (r.firstCardMs < 0 && card && card->isVisible() && card->width() > 0)
            r.firstCardMs = clock.elapsed();
    });
    stalls.start();
    clock.start();
    view.setSource(QUrl(QStringLiteral("qrc:/Navri/screens/downloads/DownloadsScreen.qml")));
    waitUntil([&] { return r.firstCardMs >= 0; }, 60000);
    // The handler searches the item tree at every frame, which would otherwise add the benchmark's
    // own work to the scrolling stalls.
    QObject::disconnect(conn);
    // Keeps measuring a little after the first card, so that a stall while the rest of the screen
    // settles still counts as opening.
    turnEventLoop(300);
    r.openStallMs = stalls.longest;
    stalls.stop();

    QQuickItem *list = view.rootObject() ? findItem(view.rootObject(), QStringLiteral("downloadsList")) : nullptr;
    if (list) {
        stalls.start();
        // Moves half a view at a time and reads the end anew at each step, since the content
        // height can change as rows are laid out. With a view of 700 and content of 2000 the
        // positions are 350, 700, 1050 and 1300, the end. The guard stops the loop if the position
        // never gets there.
        for (int guard = 0; guard < 100000; ++guard) {
            const qreal end = list->property("contentHeight").toReal() - list->height();
            const qreal y = list->property("contentY").toReal();
            if (y >= end - 1)
                break;
            list->setProperty("contentY", qMin(end, y + list->height() * 0.5));
            turnEventLoop(16);
        }
        turnEventLoop(500);
        r.scrollStallMs = stalls.longest;
        stalls.stop();
    }
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;
    const int runs = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    const int records = argc > 3 ? QByteArray(argv[3]).toInt() : 1000;
    const QString dataRoot = useTemporaryDataRoot().path();

    QTemporaryDir serverDir;
    QProcess server;
    QString email, password;
    if (!BenchSupport::startStandIn(QStringLiteral(NAVRI_DEVSERVER_BIN), {QStringLiteral("demo")}, serverDir.path(),
                                    server, &email, &password))
        return 1;
    // The file is put straight into the server's media folder, from where the URL below serves it.
    const QString media = QDir(serverDir.path()).filePath(QStringLiteral("data/media/bench.mp4"));
    if (!writeMediaFile(media, megabytes * 1024 * 1024))
        return 1;
    QString base = AppConfig::instance().mediaHost();
    const QString url = QStringLiteral("http://%1/media/bench.mp4").arg(base);
    run(DownloaderService::initializeNotifications());
    const QString folder = DownloadTasks::instance()->directory();

    std::printf("file: %lld MB from %s, runs: %d\n", megabytes, qPrintable(url), runs);
    Runs<qint64> curlTimes, ourTimes, stallTimes;
    for (int i = 0; i < runs; ++i) {
        const QString curlTarget = dataRoot + QStringLiteral("/curl.bin");
        Ours ours;
        qint64 curl = -1;
        // Each round has its own title, and the file of that name is deleted afterwards so that
        // large copies do not pile up.
        auto runOurs = [&] {
            ours = oursOnce(url, QStringLiteral("Bench %1").arg(i));
            QFile::remove(folder + QStringLiteral("/Bench %1.mp4").arg(i));
        };
        // Whichever goes second may find the file already in the system's file cache, so the order
        // changes from round to round. With three runs curl goes first in two of them.
        if (i % 2 == 0) {
            curl = curlOnce(url, curlTarget);
            runOurs();
        } else {
            runOurs();
            curl = curlOnce(url, curlTarget);
        }
        QFile::remove(curlTarget);
        std::printf("  run %d: curl %lld ms, ours %lld ms, longest window stall during ours %lld ms\n", i + 1, curl,
                    ours.ms, ours.longestStallMs);
        curlTimes.add(curl);
        ourTimes.add(ours.ms);
        // A stall measured during a failed download says little about a whole one, so it is passed
        // on as failed too.
        stallTimes.add(ours.ms >= 0 ? ours.longestStallMs : -1);
    }
    const qint64 mc = curlTimes.median(), mo = ourTimes.median();
    // Both fetch the same bytes, so the throughput ratio is the inverse of the times: curl at 900
    // ms and ours at 1000 ms give 0.90. Without a positive median on both sides it prints 0.00
    // instead of dividing.
    std::printf("download: curl %lld ms (%s), ours %lld ms (%s); throughput ours/curl %.2f (goal: at least 0.90); "
                "longest window stall %lld ms (%s), worst %lld ms (goal: at most 50)\n",
                mc, curlTimes.medianOf().c_str(), mo, ourTimes.medianOf().c_str(), mo > 0 && mc > 0 ? double(mc) / double(mo) : 0.0,
                stallTimes.median(), stallTimes.medianOf().c_str(), stallTimes.worst());

    const qint64 loadMs = seedRecords(records, dataRoot + QStringLiteral("/seeded"));
    std::printf("downloads tab with %d records (read from the preferences file in %lld ms, as at a start)\n", records, loadMs);
    Runs<qint64> first, open, scroll;
    // One opening more than asked for, because the first is the cold one, which is printed but
    // kept out of the medians.
    for (int i = 0; i < runs + 1; ++i) {
        const Screen s = openAndScroll();
        const bool cold = i == 0;
        std::printf("  %s: first card %lld ms, longest stall opening %lld ms, scrolling %lld ms\n",
                    cold ? "cold (first in the process)" : qPrintable(QStringLiteral("warm run %1").arg(i)), s.firstCardMs,
                    s.openStallMs, s.scrollStallMs);
        if (cold)
            continue;
        // If the card never appeared, the stalls belong to a screen that did not finish opening,
        // so they are entered as failed along with the missing card time.
        const bool shown = s.firstCardMs >= 0;
        first.add(s.firstCardMs);
        open.add(shown ? s.openStallMs : -1);
        scroll.add(shown ? s.scrollStallMs : -1);
    }
    std::printf("downloads tab, warm: first card %lld ms (goal: at most 200), longest stall opening %lld ms, "
                "scrolling %lld ms (goal: at most 50); %s\n",
                first.median(), open.median(), scroll.median(), first.medianOf().c_str());

    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
