// Real downloads from the in-process stand-in's media host: pause and resume with a byte range,
// a download process killed halfway and started again, cancel, names that collide, and an
// episode's record naming its series and keeping its id. The transfers run on a thread of their
// own, so pause and cancel also race writes in flight, and a quit stops a transfer under way.
#include "StandInSupport.h"
#include "TestSupport.h"

#include <DevServer.h>
#include <HttpTypes.h>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QThread>
#include <QtQml/QQmlExtensionPlugin>

#include "core/platform/AppConfig.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/downloads/DownloadPersistenceService.h"
#include "core/services/notifications/NotificationStorageService.h"
#include "core/utils/Clock.h"
#include "core/services/downloads/ActiveDownloadManager.h"
#include "core/services/downloads/DownloadManager.h"
#include "core/services/downloads/DownloaderService.h"
#include "screens/downloads/DownloadsScreenController.h"

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;
using navri::dev::DevServer;
using Status = DownloadTasks::Status;

namespace {
constexpr qint64 kClipBytes = 3 * 1024 * 1024;
constexpr qint64 kSlow = 512 * 1024; // bytes a second while a test needs time mid-transfer
constexpr qint64 kFast = 64 * 1024 * 1024; // fast, yet a 32 MB file still takes half a second
constexpr qint64 kBigBytes = 32 * 1024 * 1024; // long enough at full speed to stop it midway

QByteArray md5Of(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&f);
    return hash.result().toHex();
}
} // namespace

class DownloadsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_serverDir;
    DevServer m_server;
    QString m_clip;          // the file on the media host
    QByteArray m_clipMd5;
    QByteArray m_bigMd5;     // "big.mp4", kBigBytes
    QStringList m_ranges;    // Range headers of media requests, in order

    QString clipUrl() const { return m_server.baseUrl() + QStringLiteral("/media/clip.mp4"); }
    QString bigUrl() const { return m_server.baseUrl() + QStringLiteral("/media/big.mp4"); }
    static QString downloads() { return DownloadTasks::instance()->directory(); }
    static std::optional<Status> status(const QString &taskId)
    {
        const auto t = DownloadTasks::instance()->taskForId(taskId);
        return t ? std::optional(t->status) : std::nullopt;
    }
    // Starts a download and answers its task id (the id of its registry entries too).
    QString start(const QString &title, DownloaderService::Callbacks callbacks = {},
                  std::optional<QString> series = std::nullopt, std::optional<int> season = std::nullopt,
                  std::optional<int> episode = std::nullopt, const QString &contentId = QString(),
                  const QString &url = QString())
    {
        const QStringList before = idsOf(DownloadTasks::instance()->allTasks());
        run(DownloaderService::downloadFile(url.isEmpty() ? clipUrl() : url, title,
                                            series ? QStringLiteral("episode") : QStringLiteral("movie"), QString(),
                                            series, season, episode, std::move(callbacks), contentId));
        for (const QString &id : idsOf(DownloadTasks::instance()->allTasks()))
            if (!before.contains(id))
                return id;
        return {};
    }
    static QStringList idsOf(const QList<DownloadTasks::Task> &tasks)
    {
        QStringList ids;
        for (const auto &t : tasks)
            ids << t.taskId;
        return ids;
    }
    static QVariantMap recordFor(const QString &fileName)
    {
        for (const QVariantMap &r : run(DownloaderService::getLocalDownloads()))
            if (r.value(QStringLiteral("filename")).toString() == fileName)
                return r;
        return {};
    }

    // The download child started again ("resume") at full speed: it asks for the rest from the
    // bytes on disk and ends with the source's exact bytes under `finalPath`, the ".part" gone.
    void resumeInChild(const QProcessEnvironment &env, const QString &ini, const QString &finalPath, qint64 onDisk,
                       QByteArray *output = nullptr)
    {
        m_server.setMediaThrottle(0);
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(DOWNLOAD_CHILD_BIN), {ini, "resume"});
        QVERIFY(waitUntil([&] { return second.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(m_ranges.size(), 2);
        QCOMPARE(m_ranges.last(), QStringLiteral("bytes=%1-").arg(onDisk));
        QCOMPARE(md5Of(finalPath), m_clipMd5);
        QVERIFY(!QFile::exists(finalPath + QStringLiteral(".part")));
        if (output)
            *output = second.readAllStandardOutput();
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        QString error;
        QVERIFY2(startStandIn(m_server, m_serverDir, &error, {QString(), 0, QString()}), qPrintable(error));
        QVERIFY(DownloaderService::downloadsEnabled());
        m_clip = m_serverDir.filePath(QStringLiteral("media/clip.mp4"));
        QFile clip(m_clip);
        QVERIFY(clip.open(QIODevice::WriteOnly));
        QByteArray bytes(kClipBytes, Qt::Uninitialized);
        QRandomGenerator(17).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        clip.write(bytes);
        clip.close();
        m_clipMd5 = md5Of(m_clip);
        QFile big(m_serverDir.filePath(QStringLiteral("media/big.mp4")));
        QVERIFY(big.open(QIODevice::WriteOnly));
        bytes.resize(kBigBytes);
        QRandomGenerator(23).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        big.write(bytes);
        big.close();
        m_bigMd5 = md5Of(big.fileName());
        m_server.setRequestObserver([this](const navri::dev::HttpRequest &r) {
            if (r.path.startsWith(QLatin1String("/media/")))
                m_ranges << QString::fromLatin1(r.header("range"));
        });
        run(DownloaderService::initializeNotifications());
    }
    void init()
    {
        m_server.setMediaThrottle(0);
        m_ranges.clear();
        QDir(downloads()).removeRecursively();
        PreferencesStore::instance().remove(QLatin1String(DownloaderService::kMetadataKey));
    }

    // Paused halfway, the partial file stays and no final file appears; resumed, only the missing
    // bytes are asked for and the finished file is the source, byte for byte.
    void pauseAndResumeWithRange()
    {
        m_server.setMediaThrottle(kSlow);
        int completed = 0;
        const QString id = start(QStringLiteral("Paused Film"), {{}, [&] { ++completed; }, {}});
        QVERIFY(!id.isEmpty());
        QVERIFY(waitUntil([&] { return DownloadTasks::instance()->bytesOnDisk(id) > 256 * 1024; }, 20000));
        QVERIFY(run(DownloaderService::pauseDownload(id)));
        QVERIFY(status(id) == Status::paused);
        QCOMPARE(ActiveDownloadManager::instance()->get(id)->state, DownloadState::paused);
        QCOMPARE(DownloadManager::instance()->get(id)->status, DownloadStatus::paused);
        const qint64 kept = DownloadTasks::instance()->bytesOnDisk(id);
        QTest::qWait(300);
        QCOMPARE(DownloadTasks::instance()->bytesOnDisk(id), kept); // nothing arrives while paused
        QVERIFY(!QFile::exists(downloads() + QStringLiteral("/Paused Film.mp4")));

        m_server.setMediaThrottle(0);
        QVERIFY(run(DownloaderService::resumeDownload(id)));
        QVERIFY(waitUntil([&] { return completed == 1; }, 20000));
        QCOMPARE(m_ranges.size(), 2);
        QCOMPARE(m_ranges.first(), QString());
        QCOMPARE(m_ranges.last(), QStringLiteral("bytes=%1-").arg(kept));
        const QString path = downloads() + QStringLiteral("/Paused Film.mp4");
        QCOMPARE(md5Of(path), m_clipMd5);
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
        const QVariantMap record = recordFor(QStringLiteral("Paused Film.mp4"));
        QCOMPARE(record.value("filePath").toString(), path);
        QCOMPARE(record.value("currentFileSize").toLongLong(), kClipBytes);
        QCOMPARE(DownloadManager::instance()->get(id)->status, DownloadStatus::completed);
    }

    // Cancelled halfway: the partial file is deleted, no record is written, the entry leaves.
    void cancelRemovesPartialFile()
    {
        m_server.setMediaThrottle(kSlow);
        const QString id = start(QStringLiteral("Cancelled Film"));
        const QString part = downloads() + QStringLiteral("/Cancelled Film.mp4.part");
        QVERIFY(waitUntil([&] { return QFileInfo(part).size() > 0; }, 20000));
        QVERIFY(run(DownloaderService::cancelDownload(id)));
        QVERIFY(!QFile::exists(part));
        QVERIFY(!QFile::exists(downloads() + QStringLiteral("/Cancelled Film.mp4")));
        QVERIFY(!status(id));
        QVERIFY(!ActiveDownloadManager::instance()->get(id));
        QCOMPARE(DownloadManager::instance()->get(id)->status, DownloadStatus::cancelled);
        QVERIFY(run(DownloaderService::getLocalDownloads()).isEmpty());
    }

    // A title whose file name is taken, on disk or by a download under way, gets a numbered name;
    // the file already there is left as it was.
    void namesThatCollide()
    {
        QDir().mkpath(downloads());
        QFile existing(downloads() + QStringLiteral("/Twin.mp4"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("an earlier film");
        existing.close();
        int completed = 0;
        start(QStringLiteral("Twin"), {{}, [&] { ++completed; }, {}});
        start(QStringLiteral("Twin"), {{}, [&] { ++completed; }, {}});
        QVERIFY(waitUntil([&] { return completed == 2; }, 20000));
        QCOMPARE(md5Of(downloads() + QStringLiteral("/Twin.mp4")),
                 QCryptographicHash::hash("an earlier film", QCryptographicHash::Md5).toHex());
        QCOMPARE(md5Of(downloads() + QStringLiteral("/Twin (2).mp4")), m_clipMd5);
        QCOMPARE(md5Of(downloads() + QStringLiteral("/Twin (3).mp4")), m_clipMd5);
        QVERIFY(!recordFor(QStringLiteral("Twin (2).mp4")).isEmpty());
        QVERIFY(!recordFor(QStringLiteral("Twin (3).mp4")).isEmpty());
    }

    // A film's record keeps the film's id (continue watching finds it by that id); without an id
    // the record has none.
    void filmRecordKeepsItsId()
    {
        int completed = 0;
        start(QStringLiteral("Known Film"), {{}, [&] { ++completed; }, {}}, std::nullopt, std::nullopt, std::nullopt,
              QStringLiteral("42"));
        start(QStringLiteral("Plain Film"), {{}, [&] { ++completed; }, {}});
        QVERIFY(waitUntil([&] { return completed == 2; }, 20000));
        QCOMPARE(recordFor(QStringLiteral("Known Film.mp4")).value("id").toString(), QStringLiteral("42"));
        QVERIFY(!recordFor(QStringLiteral("Plain Film.mp4")).contains(QStringLiteral("id")));
    }

    // An episode's record keeps its series, season and episode, so the list names it in full,
    // and the episode's id.
    void episodeRecordNamesItsSeries()
    {
        int completed = 0;
        start(QStringLiteral("Night"), {{}, [&] { ++completed; }, {}}, QStringLiteral("Lake"), 1, 5,
              QStringLiteral("ep-105"));
        QVERIFY(waitUntil([&] { return completed == 1; }, 20000));
        const QVariantMap record = recordFor(QStringLiteral("Lake - S01E05 - Night.mp4"));
        QCOMPARE(record.value("id").toString(), QStringLiteral("ep-105"));
        QCOMPARE(record.value("type").toString(), QStringLiteral("episode"));
        QCOMPARE(record.value("series_title").toString(), QStringLiteral("Lake"));
        QCOMPARE(record.value("season_number").toInt(), 1);
        QCOMPARE(record.value("episode_number").toInt(), 5);
        QCOMPARE(DownloadsScreenController::formatTitle(record), QStringLiteral("Lake - S01E05: Night"));
    }

    // Pauses a fast transfer while bytes are arriving, so the writer thread is busy: once
    // pause answers, not one more byte reaches the file and no final file appears; each resume
    // goes on from what is on disk, and the finished file is the source, byte for byte. (A pause
    // that comes after the last byte is refused: that download completes.) Most pauses must land
    // mid-transfer, or the race was never run.
    void pauseRacesTheWriter()
    {
        m_server.setMediaThrottle(kFast); // as the cancel race below: bytes must still be flowing
        int completed = 0;
        const QString id = start(QStringLiteral("Raced Film"), {{}, [&] { ++completed; }, {}}, std::nullopt,
                                 std::nullopt, std::nullopt, QString(), bigUrl());
        const QString path = downloads() + QStringLiteral("/Raced Film.mp4");
        QRandomGenerator rng(5);
        QStringList asked{QString()}; // the Range each request may carry: none, or from a pause's bytes
        qint64 kept = 0;
        int landed = 0; // pauses that stopped a transfer with bytes flowing and part of the file to come
        for (int pauses = 0; pauses < 60 && completed == 0; ++pauses) {
            // Bytes are flowing again; the pause comes at once or a moment later.
            QElapsedTimer waited;
            waited.start();
            while (completed == 0 && DownloadTasks::instance()->bytesOnDisk(id) <= kept) {
                if (waited.elapsed() > 20000)
                    QFAIL("no bytes after a resume");
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            }
            if (completed != 0)
                break;
            QThread::usleep(rng.bounded(0, 2000));
            if (!run(DownloaderService::pauseDownload(id))) {
                QVERIFY(status(id) == Status::running); // refused: every byte is written, it completes
                break;
            }
            kept = DownloadTasks::instance()->bytesOnDisk(id);
            if (kept < kBigBytes)
                ++landed;
            asked << QStringLiteral("bytes=%1-").arg(kept);
            QTest::qWait(int(rng.bounded(0, 10)));
            QCOMPARE(DownloadTasks::instance()->bytesOnDisk(id), kept);
            QVERIFY(!QFile::exists(path));
            QVERIFY(run(DownloaderService::resumeDownload(id)));
        }
        QVERIFY(waitUntil([&] { return completed == 1; }, 60000));
        QCOMPARE(md5Of(path), m_bigMd5);
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
        QVERIFY(!status(id)); // finished tasks leave the list
        for (const QString &range : std::as_const(m_ranges))
            QVERIFY2(asked.contains(range), qPrintable(range));
        QVERIFY2(landed >= 5, qPrintable(QStringLiteral("only %1 pauses landed mid-transfer").arg(landed)));
    }

    // Cancelled at random moments of a fast transfer, once its first bytes are on disk: when
    // cancel answers the partial file is gone, and nothing the writer thread had in hand brings it
    // back or names a final file. The source is sent at 64 MB/s (half a second for the file, in
    // bursts of megabytes that keep the writer busy): at full speed a quiet machine moves the whole
    // file before the first check sees a byte, and the cancel never races anything.
    void cancelRacesTheWriter_data()
    {
        QTest::addColumn<int>("afterMs");
        for (int ms : {0, 1, 3, 6})
            QTest::newRow(qPrintable(QStringLiteral("%1 ms").arg(ms))) << ms;
    }
    void cancelRacesTheWriter()
    {
        QFETCH(int, afterMs);
        m_server.setMediaThrottle(kFast);
        int completed = 0;
        QString failure;
        QString title, id, path;
        // The cancel must come while bytes are still flowing. On a busy machine the whole transfer
        // can end within the wait: that try did not race, so it is let finish and another starts.
        for (int attempt = 1;; ++attempt) {
            completed = 0;
            title = QStringLiteral("Raced Cancel %1 try %2").arg(afterMs).arg(attempt);
            id = start(title, {{}, [&] { ++completed; }, [&](QString m) { failure = m; }}, std::nullopt,
                       std::nullopt, std::nullopt, QString(), bigUrl());
            path = downloads() + QLatin1Char('/') + title + QStringLiteral(".mp4");
            QVERIFY(waitUntil([&] { return DownloadTasks::instance()->bytesOnDisk(id) > 0; }, 20000));
            QTest::qWait(afterMs);
            const qint64 onDisk = DownloadTasks::instance()->bytesOnDisk(id);
            QVERIFY2(onDisk > 0, qPrintable(QString::number(onDisk)));
            if (onDisk < kBigBytes)
                break; // bytes still flowing
            QVERIFY2(attempt < 5, "every transfer ended before its cancel");
            QVERIFY(waitUntil([&] { return completed == 1; }, 20000));
        }
        QVERIFY(run(DownloaderService::cancelDownload(id)));
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
        QTest::qWait(200);
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(completed, 0);
        QCOMPARE(failure, QString());
        QVERIFY(!status(id));
        QVERIFY(recordFor(title + QStringLiteral(".mp4")).isEmpty());
    }

    // A task left with every byte in its partial file but not yet renamed (stopped, or the process
    // ended, between its last write and the rename): resumed, the server answers 416 to the range
    // after the last byte, and the file completes as it is, without fetching it again.
    void resumeOfAWholePartCompletes()
    {
        QDir().mkpath(downloads());
        const QString path = downloads() + QStringLiteral("/Whole Film.mp4");
        QVERIFY(QFile::copy(m_clip, path + QStringLiteral(".part")));
        const QJsonObject meta{{"title", "Whole Film"}, {"type", "movie"}, {"id", "77"}};
        const QJsonObject task{{"taskId", "whole-1"},
                               {"url", clipUrl()},
                               {"filename", "Whole Film.mp4"},
                               {"metaData", QString::fromUtf8(QJsonDocument(meta).toJson(QJsonDocument::Compact))},
                               {"status", "paused"},
                               {"validator", ""},
                               {"totalBytes", kClipBytes},
                               {"error", ""}};
        const QString stored = QString::fromUtf8(QJsonDocument(task).toJson(QJsonDocument::Compact));
        PreferencesStore::instance().setStringList(QLatin1String(DownloadTasks::kPreferencesKey), {stored});
        DownloadTasks::instance()->resetForTests();
        run(DownloaderService::restoreActiveDownloads());
        QVERIFY(run(DownloaderService::resumeDownload(QStringLiteral("whole-1"))));
        QVERIFY(waitUntil([&] { return !status(QStringLiteral("whole-1")); }, 20000));
        QCOMPARE(m_ranges, QStringList{QStringLiteral("bytes=%1-").arg(kClipBytes)});
        QCOMPARE(md5Of(path), m_clipMd5);
        QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
        QCOMPARE(recordFor(QStringLiteral("Whole Film.mp4")).value("id").toString(), QStringLiteral("77"));
    }

    // Every way a download ends reaches its caller exactly once (the details page clears its
    // "Downloading..." flag on each): finished, failed, cancelled from a view, and failed before
    // anyone listened because its partial file cannot be opened.
    void everyEndingReachesTheCaller_data()
    {
        QTest::addColumn<QString>("ending");
        for (const char *ending : {"complete", "failed", "cancelled", "unopenable"})
            QTest::newRow(ending) << QString::fromLatin1(ending);
    }
    void everyEndingReachesTheCaller()
    {
        QFETCH(QString, ending);
        const QString title = QStringLiteral("Ending ") + ending;
        QDir().mkpath(downloads());
        if (ending == QLatin1String("unopenable")) // a dangling link: the name looks free, opening fails
            QVERIFY(QFile::link(QStringLiteral("/nonexistent-navri-folder/x"),
                                downloads() + QLatin1Char('/') + title + QStringLiteral(".mp4.part")));
        if (ending == QLatin1String("cancelled"))
            m_server.setMediaThrottle(kSlow);
        QStringList ends;
        const QString id = start(title,
                                 {{}, [&] { ends << "complete"; }, [&](QString) { ends << "failed"; },
                                  [&] { ends << "cancelled"; }},
                                 std::nullopt, std::nullopt, std::nullopt, QString(),
                                 ending == QLatin1String("failed") ? m_server.baseUrl() + "/media/missing.mp4" : QString());
        QVERIFY(!id.isEmpty());
        if (ending == QLatin1String("cancelled"))
            QVERIFY(run(DownloaderService::cancelDownload(id)));
        QVERIFY(waitUntil([&] { return !ends.isEmpty(); }, 20000));
        QTest::qWait(100);
        QCOMPARE(ends, QStringList{ending == QLatin1String("unopenable") ? QStringLiteral("failed") : ending});
        QFile::remove(downloads() + QLatin1Char('/') + title + QStringLiteral(".mp4.part"));
    }

    // The floating panel's buttons act through the progress registry: the engine pauses, resumes
    // and cancels the task, and its events set both registries and reach the caller.
    void panelButtonsReachTheEngine()
    {
        m_server.setMediaThrottle(kSlow);
        int cancelled = 0;
        const QString id = start(QStringLiteral("Panel Film"), {{}, {}, {}, [&] { ++cancelled; }});
        QVERIFY(waitUntil([&] { return DownloadTasks::instance()->bytesOnDisk(id) > 0; }, 20000));
        auto *panel = DownloadManager::instance();
        panel->pauseDownload(id);
        QVERIFY(status(id) == Status::paused);
        QCOMPARE(ActiveDownloadManager::instance()->get(id)->state, DownloadState::paused);
        QCOMPARE(panel->get(id)->status, DownloadStatus::paused);
        panel->resumeDownload(id);
        QVERIFY(status(id) == Status::running);
        QCOMPARE(ActiveDownloadManager::instance()->get(id)->state, DownloadState::downloading);
        panel->cancelDownload(id);
        QVERIFY(!status(id));
        QCOMPARE(panel->get(id)->status, DownloadStatus::cancelled);
        QVERIFY(!QFile::exists(downloads() + QStringLiteral("/Panel Film.mp4.part")));
        QCOMPARE(cancelled, 1);
    }

    // A failed download stays listed (it does not vanish after a few seconds) with its task:
    // "Retry" goes on from its bytes to the finished file, "Discard" takes the task and its
    // partial file away.
    void failedDownloadStaysForRetryOrDiscard()
    {
        ActiveDownloadManager::instance()->setLingerForTests(50, 50);
        DownloadsScreenController tab;
        tab.start();
        auto failedEntry = [&](const QString &id) {
            for (const QVariant &v : tab.active())
                if (v.toMap().value("id") == id)
                    return v.toMap().value("stateName") == QStringLiteral("failed")
                           && v.toMap().value("taskId") == id;
            return false;
        };
        int completed = 0;
        // The one failing answer must go to this download, not to a transfer an earlier test
        // cancelled whose answer is still being written.
        QVERIFY(waitUntil([&] { return m_server.responsesUnderWay() == 0; }, 20000));
        m_server.addFault(QStringLiteral("/media/clip.mp4"), 1, 500, 0, false, false);
        const QString retried = start(QStringLiteral("Retried Film"), {{}, [&] { ++completed; }, {}});
        QVERIFY(waitUntil([&] { return failedEntry(retried); }, 20000));
        QTest::qWait(300); // well past the linger of an entry without a task
        QVERIFY(failedEntry(retried));
        tab.toggleActive(retried);
        QVERIFY(waitUntil([&] { return completed == 1; }, 20000));
        QCOMPARE(md5Of(downloads() + QStringLiteral("/Retried Film.mp4")), m_clipMd5);

        m_server.setMediaThrottle(kSlow);
        const QString discarded = start(QStringLiteral("Discarded Film"));
        const QString part = downloads() + QStringLiteral("/Discarded Film.mp4.part");
        QVERIFY(waitUntil([&] { return QFileInfo(part).size() > 0; }, 20000));
        // The transfer breaks off halfway: the next read of the file fails.
        m_server.addFault(QStringLiteral("/media/clip.mp4"), 1, 500, 0, false, false);
        QVERIFY(run(DownloaderService::pauseDownload(discarded)));
        QVERIFY(run(DownloaderService::resumeDownload(discarded)));
        QVERIFY(waitUntil([&] { return failedEntry(discarded); }, 20000));
        tab.cancelActive(discarded);
        QVERIFY(waitUntil([&] { return !ActiveDownloadManager::instance()->get(discarded); }));
        QVERIFY(!status(discarded));
        QVERIFY(!QFile::exists(part));
        ActiveDownloadManager::instance()->setLingerForTests(0, 0);
    }

    // The application ended in the middle of a download, then starts again: the download comes
    // back paused in both registries (not in the panel of running downloads), and one press
    // resumes it. A saved entry whose task had already gone is dropped without a card and is not
    // counted as restored.
    void restartShowsPausedAndDropsGhosts_data()
    {
        QTest::addColumn<bool>("withInterrupted");
        QTest::newRow("interrupted and ghost") << true;
        QTest::newRow("ghost only") << false;
    }
    void restartShowsPausedAndDropsGhosts()
    {
        QFETCH(bool, withInterrupted);
        auto &prefs = PreferencesStore::instance();
        const QString now = Clock::nowIsoLocal();
        auto activeEntry = [&](const char *id) {
            return ActiveDownload{.id = id, .title = id, .type = "movie", .progress = 0.3, .taskId = QString::fromLatin1(id)}
                .toJson(now);
        };
        auto progressEntry = [&](const char *id) {
            DownloadProgress p;
            p.id = p.title = QString::fromLatin1(id);
            p.status = DownloadStatus::downloading;
            p.startTime = now;
            return QString::fromUtf8(QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact));
        };
        QJsonObject state{{"ghost", activeEntry("ghost")}};
        QStringList progress{progressEntry("ghost")};
        QStringList tasks;
        const QString path = downloads() + QStringLiteral("/Interrupted.mp4");
        if (withInterrupted) {
            state.insert("interrupted", activeEntry("interrupted"));
            progress << progressEntry("interrupted");
            const QJsonObject task{{"taskId", "interrupted"}, {"url", clipUrl()}, {"filename", "Interrupted.mp4"},
                                   {"metaData", "{\"title\":\"interrupted\",\"type\":\"movie\"}"},
                                   {"status", "running"}, {"totalBytes", kClipBytes}};
            tasks << QString::fromUtf8(QJsonDocument(task).toJson(QJsonDocument::Compact));
            QDir().mkpath(downloads());
            QFile source(m_clip), part(path + QStringLiteral(".part"));
            QVERIFY(source.open(QIODevice::ReadOnly) && part.open(QIODevice::WriteOnly));
            part.write(source.read(1024 * 1024));
        }
        prefs.setString(QLatin1String(DownloadPersistenceService::kStateKey),
                        QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)));
        prefs.setStringList(QLatin1String(DownloadManager::kPreferencesKey), progress);
        prefs.setStringList(QLatin1String(DownloadTasks::kPreferencesKey), tasks);
        run(NotificationStorageService::instance()->clearAllNotifications());

        // The start: the engine and the registries as a new process finds them.
        DownloadTasks::instance()->resetForTests();
        ActiveDownloadManager::instance()->clear();
        DownloadManager::instance()->clearForTests();
        run(DownloadManager::instance()->loadFromPreferences());
        run(DownloadPersistenceService::restoreAtStart());

        QVERIFY(!ActiveDownloadManager::instance()->get("ghost"));
        QVERIFY(!DownloadManager::instance()->get("ghost"));
        QVERIFY(!QJsonDocument::fromJson(prefs.getString(QLatin1String(DownloadPersistenceService::kStateKey))->toUtf8())
                     .object()
                     .contains("ghost"));
        QVERIFY(DownloadManager::instance()->activeDownloads().isEmpty()); // nothing in the running panel
        QStringList messages;
        for (const NotificationModel &n : run(NotificationStorageService::instance()->getNotifications()))
            messages << n.message();
        if (!withInterrupted) {
            QCOMPARE(messages, QStringList());
            QVERIFY(ActiveDownloadManager::instance()->activeDownloads().isEmpty());
            return;
        }
        QCOMPARE(messages, QStringList{QStringLiteral("Restored 1 downloads from previous session")});
        QCOMPARE(ActiveDownloadManager::instance()->get("interrupted")->state, DownloadState::paused);
        QCOMPARE(DownloadManager::instance()->get("interrupted")->status, DownloadStatus::paused);

        DownloadsScreenController tab;
        tab.start();
        QCOMPARE(tab.active().first().toMap().value("stateName").toString(), QStringLiteral("paused"));
        tab.toggleActive(QStringLiteral("interrupted"));
        QVERIFY(waitUntil([&] { return QFile::exists(path) && !status("interrupted"); }, 20000));
        QCOMPARE(m_ranges, QStringList{QStringLiteral("bytes=%1-").arg(1024 * 1024)});
        QCOMPARE(md5Of(path), m_clipMd5);
        QVERIFY(!recordFor(QStringLiteral("Interrupted.mp4")).isEmpty());
    }

    // Real media hosts hand off with redirects. Against a plain web server (not the stand-in): a
    // 302 to the same host keeps the media host's credentials; a 302 to another host (127.0.0.2)
    // is followed without them.
    void redirectsOfARealWebServer_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("same host") << "/same" << QStringList{"127.0.0.1 /same creds", "127.0.0.1 /file.mp4 creds"};
        QTest::newRow("other host") << "/away" << QStringList{"127.0.0.1 /away creds", "127.0.0.2 /file.mp4 -"};
    }
    void redirectsOfARealWebServer()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, requests);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("requests.log"));
        QProcess web;
        web.start(QStringLiteral("python3"), {QStringLiteral(REDIRECT_SERVER_PY), m_clip, log});
        QVERIFY(web.waitForStarted());
        QVERIFY(waitUntil([&] { return web.canReadLine(); }, 10000));
        const QString port = QString::fromLatin1(web.readLine()).trimmed().section(QLatin1Char(' '), 1);
        const AppConfig saved = AppConfig::instance();
        AppConfig::instance().set(QStringLiteral("media.host"), QStringLiteral("127.0.0.1:") + port);
        AppConfig::instance().set(QStringLiteral("media.user"), QStringLiteral("viewer"));
        AppConfig::instance().set(QStringLiteral("media.password"), QStringLiteral("secret"));
        QString failure;
        int completed = 0;
        const QString title = QStringLiteral("Redirected") + path.mid(1);
        start(title, {{}, [&] { ++completed; }, [&](QString m) { failure = m; }}, std::nullopt, std::nullopt,
              std::nullopt, QString(), QStringLiteral("http://127.0.0.1:%1%2").arg(port, path));
        const bool ended = waitUntil([&] { return completed == 1 || !failure.isEmpty(); }, 20000);
        AppConfig::instance() = saved;
        web.closeWriteChannel();
        web.waitForFinished(5000);
        QVERIFY(ended);
        QCOMPARE(failure, QString());
        QCOMPARE(md5Of(downloads() + QLatin1Char('/') + title + QStringLiteral(".mp4")), m_clipMd5);
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString basic = QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("viewer:secret").toBase64());
        QCOMPARE(QString::fromUtf8(file.readAll()).trimmed().replace(basic, QStringLiteral("creds")).split('\n'),
                 requests);
    }

    // The application quit (not killed) halfway: the transfer thread ends cleanly, the partial
    // file holds at least every byte reported before the quit, and the next start resumes it from
    // there to the source's exact bytes.
    void quitMidDownloadLeavesResumablePart()
    {
        QTemporaryDir root;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NAVRI_DATA_DIR"), root.path());
        const QString ini = m_serverDir.filePath(QStringLiteral("navri.ini"));
        const QString folder = root.filePath(QStringLiteral("documents/Downloads"));
        const QString part = folder + QStringLiteral("/Quit Film.mp4.part");
        constexpr qint64 quitAt = 600 * 1024;

        m_server.setMediaThrottle(kSlow);
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(DOWNLOAD_CHILD_BIN), {ini, "quit", clipUrl(), "Quit Film", QString::number(quitAt)});
        QVERIFY(first.waitForStarted());
        QVERIFY(waitUntil([&] { return first.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        const QByteArray errors = first.readAllStandardError();
        QVERIFY2(!errors.contains("QThread"), errors.constData());
        const qint64 onDisk = QFileInfo(part).size();
        QVERIFY2(onDisk >= quitAt && onDisk < kClipBytes, qPrintable(QString::number(onDisk)));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/Quit Film.mp4")));
        // The progress reported before the quit was written as the application ended.
        const QStringList progress = QSettings(root.filePath(QStringLiteral("preferences/preferences.ini")), QSettings::IniFormat)
                                         .value(QLatin1String(DownloadManager::kPreferencesKey))
                                         .toStringList();
        QCOMPARE(progress.size(), 1);
        const qint64 saved = QJsonDocument::fromJson(progress.first().toUtf8())[QStringLiteral("downloadedBytes")].toInteger();
        QVERIFY2(saved >= quitAt && saved <= onDisk, qPrintable(QString::number(saved)));

        resumeInChild(env, ini, folder + QStringLiteral("/Quit Film.mp4"), onDisk);
    }

    // A download process killed halfway loses at most its unflushed bytes: started again, it asks
    // for the rest from what is on disk and ends with the source's exact bytes.
    void killedProcessResumes()
    {
        QTemporaryDir root;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NAVRI_DATA_DIR"), root.path());
        const QString ini = m_serverDir.filePath(QStringLiteral("navri.ini"));
        const QString folder = root.filePath(QStringLiteral("documents/Downloads"));
        const QString part = folder + QStringLiteral("/Killed Film.mp4.part");

        m_server.setMediaThrottle(kSlow);
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(DOWNLOAD_CHILD_BIN), {ini, "start", clipUrl(), "Killed Film"});
        QVERIFY(first.waitForStarted());
        QVERIFY(waitUntil([&] { return QFileInfo(part).size() > 512 * 1024; }, 20000));
        first.kill();
        QVERIFY(first.waitForFinished());
        const qint64 onDisk = QFileInfo(part).size();
        QVERIFY(onDisk > 0 && onDisk < kClipBytes);

        QByteArray listed;
        resumeInChild(env, ini, folder + QStringLiteral("/Killed Film.mp4"), onDisk, &listed);
        if (QTest::currentTestFailed())
            return;
        const QJsonArray list = QJsonDocument::fromJson(listed).array();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first()[QStringLiteral("title")].toString(), QStringLiteral("Killed Film"));
        QCOMPARE(list.first()[QStringLiteral("fileExists")].toBool(), true);
    }
};

QTEST_MAIN(DownloadsTest)
#include "tst_downloads.moc"
