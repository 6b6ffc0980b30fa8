// What one progress event of the download engine costs the window's thread, with the tab's and
// the panel's list models alive (no QML drawn), over N downloads under way. The events are sent
// as the engine sends them, without transfers. Reports only; run by hand:
//   bench_download_events [downloads=50] [events=20000]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include "core/platform/PreferencesStore.h"
#include "core/services/downloads/ActiveDownloadManager.h"
#include "core/services/downloads/DownloadManager.h"
#include "core/services/downloads/DownloaderService.h"
#include "core/utils/Clock.h"
#include "widgets/DownloadListModel.h"

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("NAVRI_DATA_DIR", dir.path().toUtf8());
    const int n = argc > 1 ? atoi(argv[1]) : 50;
    const int events = argc > 2 ? atoi(argv[2]) : 20000;
    QStringList tasks;
    for (int i = 0; i < n; ++i) {
        const QString id = QStringLiteral("t%1").arg(i);
        tasks << QString::fromUtf8(QJsonDocument(QJsonObject{{"taskId", id}, {"url", "http://127.0.0.1:1/x.mp4"},
                     {"filename", id + ".mp4"}, {"metaData", "{\"title\":\"T\",\"type\":\"movie\"}"},
                     {"status", "paused"}, {"totalBytes", 1000000}}).toJson(QJsonDocument::Compact));
        DownloadProgress p;
        p.id = p.title = id;
        p.status = DownloadStatus::downloading;
        p.startTime = Clock::nowIsoLocal();
        DownloadManager::instance()->put(p);
    }
    PreferencesStore::instance().setStringList(QStringLiteral("download_tasks"), tasks);
    DownloadTasks::instance()->resetForTests();
    auto t = DownloaderService::restoreActiveDownloads();
    while (!t.isReady()) QCoreApplication::processEvents();
    DownloadListModel tab, panel;
    panel.setRunning(true);
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (int e = 0; e < events; ++e) {
            const QString id = QStringLiteral("t%1").arg(e % n);
            emit DownloadTasks::instance()->progressUpdated(id, double(e) / events, e, 1000000);
        }
        const qint64 ns = timer.nsecsElapsed();
        std::printf("downloads %d, rows tab %d panel %d: %.1f us per progress event\n", n, tab.rowCount(),
                    panel.rowCount(), double(ns) / events / 1000.0);
    }
    return 0;
}
