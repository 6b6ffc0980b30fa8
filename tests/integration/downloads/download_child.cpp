// One download in a process of its own, so a test can kill it halfway and start it again.
//   download_child CONFIG start URL TITLE   starts the download and runs until it ends
//   download_child CONFIG resume            takes up every unfinished task left on disk
//   download_child CONFIG quit URL TITLE N  starts the download and quits the application (as a
//                                           user would) once N bytes are reported; ends with 0
// The data root comes from NAVRI_DATA_DIR. On completion the downloaded-file list is printed as
// JSON on standard output and the process ends with 0; a failure ends it with 1.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QTimer>

#include "core/platform/AppConfig.h"
#include "core/services/downloads/DownloaderService.h"
#include "core/utils/Coro.h"

namespace {
QCoro::Task<> printListAndQuit()
{
    QJsonArray list;
    for (const QVariantMap &record : co_await DownloaderService::getLocalDownloads())
        list.append(QJsonObject::fromVariantMap(record));
    QTextStream(stdout) << QJsonDocument(list).toJson(QJsonDocument::Compact) << Qt::endl;
    QCoreApplication::exit(0);
}

QCoro::Task<> resumeAll()
{
    co_await DownloaderService::restoreActiveDownloads();
    for (const DownloadTasks::Task &task : DownloadTasks::instance()->allTasks())
        if (task.status == DownloadTasks::Status::paused && !co_await DownloaderService::resumeDownload(task.taskId))
            QCoreApplication::exit(1);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString error;
    if (args.size() < 3 || !AppConfig::instance().loadFile(args.at(1), &error)) {
        QTextStream(stderr) << "usage: download_child CONFIG start URL TITLE | CONFIG resume | CONFIG quit URL TITLE N "
                            << error << Qt::endl;
        return 2;
    }
    QObject::connect(DownloadTasks::instance(), &DownloadTasks::statusUpdated, &app,
                     [](const QString &, DownloadTasks::Status status, const QString &message) {
                         // The list is read once the service has written the finished file's record.
                         if (status == DownloadTasks::Status::complete)
                             QTimer::singleShot(0, [] { Coro::detach(printListAndQuit(), "child list"); });
                         else if (status == DownloadTasks::Status::failed) {
                             QTextStream(stderr) << message << Qt::endl;
                             QCoreApplication::exit(1);
                         }
                     });
    if (args.at(2) == QLatin1String("quit") && args.size() == 6) {
        const qint64 quitAt = args.at(5).toLongLong();
        QObject::connect(DownloadTasks::instance(), &DownloadTasks::progressUpdated, &app,
                         [quitAt](const QString &, double, qint64 bytes, qint64) {
                             if (bytes >= quitAt)
                                 QCoreApplication::quit();
                         });
    }
    QTimer::singleShot(0, &app, [args] {
        Coro::detach(DownloaderService::initializeNotifications(), "child init");
        if ((args.at(2) == QLatin1String("start") && args.size() == 5)
            || (args.at(2) == QLatin1String("quit") && args.size() == 6))
            Coro::detach(DownloaderService::downloadFile(args.at(3), args.at(4), QStringLiteral("movie"), QString(),
                                                         std::nullopt, std::nullopt, std::nullopt, {}),
                         "child download");
        else
            Coro::detach(resumeAll(), "child resume");
    });
    return app.exec();
}
