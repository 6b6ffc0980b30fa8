/*
 * Checks how downloads are refused, named, tracked, saved, restored, moved and deleted, using real
 * files and preferences under a temporary data root. Most tests plant JSON text in
 * PreferencesStore, call a service or registry, then compare the state in memory with what was
 * written back. DownloadStore holds one record per download, and ActiveDownloadManager (the tab)
 * and DownloadManager (the panel) are two views of it. These objects live as long as the process,
 * so init() clears part of the state before each test, and tests that fill the panel's registry or
 * the task engine clear those themselves.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include "TestSupport.h"
#include "core/platform/AppConfig.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/downloads/ActiveDownloadManager.h"
#include "core/services/downloads/DownloadManager.h"
#include "core/services/downloads/DownloadPersistenceService.h"
#include "core/services/downloads/DownloaderService.h"
#include "core/services/notifications/NotificationStorageService.h"
#include "core/services/downloads/StoragePermissionService.h"
#include "core/services/downloads/DownloadStore.h"
#include "core/utils/Clock.h"
#include "widgets/DownloadListModel.h"

using TestSupport::run;

namespace {
QString json(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}
QString taskText(const QString &taskId, const QString &url, const QString &filename, qint64 total)
{
    // "metaData" is JSON text inside the JSON object, so it is encoded twice. The status is
    // paused, so a task restored from this text doesn't start by itself.
    return json({{"taskId", taskId}, {"url", url}, {"filename", filename},
                 {"metaData", json({{"title", filename}, {"type", "movie"}})}, {"status", "paused"},
                 {"totalBytes", total}});
}
QJsonObject storedObject(const char *key)
{
    // The optional is dereferenced unchecked, so the key must have been written before this is
    // called.
    return QJsonDocument::fromJson(PreferencesStore::instance().getString(QLatin1String(key))->toUtf8()).object();
}
QJsonObject storedElement(const char *key, const QString &id)
{
    // Elements that don't parse become empty objects and are passed over, as their id is empty.
    // When the key or the id isn't found the result is an empty object, so comparisons on its
    // fields fail instead of crashing.
    for (const QString &text : PreferencesStore::instance().getStringList(QLatin1String(key)).value_or(QStringList())) {
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        if (o.value("id").toString() == id)
            return o;
    }
    return {};
}
// Empties the engine and both registries in memory, as if the process had just started. The stored
// keys have to survive it: the tests below plant them first, call this, and then load them.
void forgetAllDownloads()
{
    DownloadTasks::instance()->resetForTests();
    ActiveDownloadManager::instance()->clear();
    DownloadManager::instance()->clearForTests();
}
// Creates a file of exactly the given size in the app's download folder, replacing one of the same
// name. The bytes are flushed when f goes out of scope, so the caller sees the full size on disk.
QString writeFile(const QString &name, qint64 size)
{
    const QString path = StoragePermissionService::getDownloadDirectory() + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(size, 'x'));
    return path;
}
} // namespace

class TestDownloadRules : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { TestSupport::useTemporaryDataRoot(); }
    // Runs before every test and every data row. It doesn't empty DownloadManager or the task
    // engine, so a test that fills them must clean up at its end.
    void init()
    {
        PreferencesStore::instance().clear();
        AppConfig::instance().clear();
        ActiveDownloadManager::instance()->clear();
        // A test below fixes the clock at a day in 2024 and leaves it so; this brings back the
        // real time for whatever runs next.
        Clock::reset();
    }

    void refusedByDefault()
    {
        // One entry is stored beforehand, so the size check at the end shows that a refusal
        // neither adds nor removes anything.
        PreferencesStore::instance().setStringList(QStringLiteral("downloads"), {QStringLiteral("{\"title\":\"A\"}")});
        int errors = 0, progress = 0, done = 0;
        QString message;
        // "downloads.enabled" isn't set, as init() cleared the configuration. The refusal arrives
        // once through the error callback, with no progress, no completion and no task left
        // behind.
        run(DownloaderService::downloadFile(
            QStringLiteral("http://127.0.0.1:1/a.mp4"), QStringLiteral("A"), QStringLiteral("movie"), QString(),
            std::nullopt, std::nullopt, std::nullopt,
            {[&](double) { ++progress; }, [&] { ++done; }, [&](QString m) { ++errors; message = m; }}));
        QCOMPARE(errors, 1);
        QCOMPARE(message, QStringLiteral("Downloads are not supported on Windows platform"));
        QCOMPARE(progress + done, 0);
        QCOMPARE(PreferencesStore::instance().getStringList(QStringLiteral("downloads"))->size(), 1);
        QVERIFY(DownloadTasks::instance()->allTasks().isEmpty());
    }

    void onlyHttpSourcesWhenEnabled()
    {
        // The setting is text, not a bool. With it the platform refusal above no longer applies,
        // and the check of the address is reached.
        AppConfig::instance().set(QStringLiteral("downloads.enabled"), QStringLiteral("true"));
        QString message;
        run(DownloaderService::downloadFile(QStringLiteral("file:///etc/passwd"), QStringLiteral("A"),
                                            QStringLiteral("movie"), QString(), std::nullopt, std::nullopt,
                                            std::nullopt, {{}, {}, [&](QString m) { message = m; }}));
        QCOMPARE(message, QStringLiteral("Only http and https addresses can be downloaded"));
    }

    void derivedTexts_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("size");
        // Units are powers of 1024: 1073741824 bytes are 1.0 GB and 524288 are half of 1048576, so
        // 0.5 MB.
        QTest::newRow("1 GiB") << qint64(1073741824) << "1.0 GB";
        QTest::newRow("512 KiB") << qint64(524288) << "0.5 MB";
        // A total of 0 means the size isn't known, not that the file is empty.
        QTest::newRow("none") << qint64(0) << "Unknown size";
        // GB begins at a full 1 GiB. One MiB less is still written in MB, as 1023.0.
        QTest::newRow("just under 1 GiB") << qint64(1073741824 - 1048576) << "1023.0 MB";
    }
    void derivedTexts()
    {
        QFETCH(qint64, total);
        QFETCH(QString, size);
        DownloadProgress p;
        p.totalBytes = total;
        QCOMPARE(p.formattedSize(), size);
    }

    void timeRemainingAndSpeed()
    {
        // From an hour up the seconds are dropped: 3725000 ms are 1 h 2 min 5 s. Below an hour
        // minutes and seconds are shown, and below a minute just the seconds.
        QCOMPARE(DownloadProgress::formatDuration(3725000), QStringLiteral("1h 2m"));
        QCOMPARE(DownloadProgress::formatDuration(125000), QStringLiteral("2m 5s"));
        QCOMPARE(DownloadProgress::formatDuration(42000), QStringLiteral("42s"));
        DownloadProgress p;
        p.startTime = QStringLiteral("2024-01-01T10:00:00.000000");
        // The start is parsed from the same text the record holds, so the elapsed times below
        // don't depend on the machine's time zone.
        const qint64 start = QDateTime::fromString(p.startTime, Qt::ISODateWithMs).toMSecsSinceEpoch();
        p.totalBytes = 100 * 1048576;
        p.downloadedBytes = 25 * 1048576;
        p.progress = 0.25;
        QCOMPARE(p.formattedProgress(), QStringLiteral("25%"));
        // 25 MiB in 10 seconds make 2.5 MB/s.
        QCOMPARE(p.downloadSpeed(start + 10000), QStringLiteral("2.5 MB/s"));
        // Half a second after the start there is too little time to measure, and the speed is
        // given as 0.
        QCOMPARE(p.downloadSpeed(start + 500), QStringLiteral("0 MB/s"));
        // A quarter took 10 s, so the whole takes 40 s and 30 s remain.
        QCOMPARE(p.estimatedTimeRemainingMs(start + 10000), qint64(30000));
        // With no progress there is nothing to project from, and dividing by it has to be avoided;
        // the answer is 0.
        p.progress = 0;
        QCOMPARE(p.estimatedTimeRemainingMs(start + 10000), qint64(0));
    }

    void statusTexts()
    {
        // The stored text carries the type's name as a prefix, so changing it would make existing
        // records unreadable. Unknown text doesn't fail: a status falls back to pending, a state
        // to downloading.
        QCOMPARE(downloadStatusText(DownloadStatus::cancelled), QStringLiteral("DownloadStatus.cancelled"));
        QCOMPARE(downloadStatusFromText(QStringLiteral("DownloadStatus.paused")), DownloadStatus::paused);
        QCOMPARE(downloadStatusFromText(QStringLiteral("DownloadStatus.bogus")), DownloadStatus::pending);
        QCOMPARE(downloadStateFromText(QStringLiteral("DownloadState.bogus")), DownloadState::downloading);
    }

    void progressRegistrySkipsDamagedRecords()
    {
        // Record b has no title and still loads, while c, with an id alone, is dropped.
        const QJsonObject a{{"id", "a"}, {"title", "A"}, {"startTime", "2024-01-01T10:00:00"}, {"status", "DownloadStatus.downloading"}};
        const QJsonObject b{{"id", "b"}, {"startTime", "2024-01-01T10:00:00"}, {"status", "DownloadStatus.paused"}};
        PreferencesStore::instance().setStringList(QStringLiteral("download_manager_downloads"),
                                                   {json(a), QStringLiteral("not json"), json(QJsonObject{{"id", "c"}}), json(b)});
        auto *m = DownloadManager::instance();
        run(m->loadFromPreferences());
        QCOMPARE(m->all().size(), 2);
        // Just a is running; b is paused and doesn't count as active.
        QCOMPARE(m->activeDownloads().size(), 1);
        m->pauseDownload(QStringLiteral("a"));
        QCOMPARE(m->get(QStringLiteral("a"))->status, DownloadStatus::paused);
        // Progress for an unknown id is ignored and must not create a record.
        m->updateProgress(QStringLiteral("zzz"), 0.5, DownloadStatus::downloading, 1, 2);
        QVERIFY(!m->get(QStringLiteral("zzz")));
        // Written back whole, damaged elements gone.
        QCOMPARE(PreferencesStore::instance().getStringList(QStringLiteral("download_manager_downloads"))->size(), 2);
        // init() leaves this registry alone, so the two records would otherwise still be there in
        // the next tests.
        m->clearForTests();
    }

    void localDownloads()
    {
        const QString missing = StoragePermissionService::getDownloadDirectory() + QStringLiteral("/gone.mp4");
        const QString empty = writeFile(QStringLiteral("empty.mp4"), 0);
        const QString full = writeFile(QStringLiteral("full.mp4"), 1000);
        // "[1,2]" is valid JSON but not an object, so it counts as damaged. The record without a
        // path is kept and reported as having no file.
        PreferencesStore::instance().setStringList(
            QStringLiteral("downloads"),
            {json({{"title", "Gone"}, {"filePath", missing}}), QStringLiteral("[1,2]"),
             json({{"title", "Empty"}, {"filePath", empty}}), json({{"title", "Full"}, {"filePath", full}}),
             json({{"title", "NoPath"}})});
        const auto list = run(DownloaderService::getLocalDownloads());
        QCOMPARE(list.size(), 4); // the damaged element is skipped, not the whole list
        QCOMPARE(list[0].value("fileExists").toBool(), false);
        QCOMPARE(list[0].value("currentFileSize").toLongLong(), 0);
        // A file of 0 bytes is reported as not existing, although it is on disk.
        QCOMPARE(list[1].value("fileExists").toBool(), false);
        QCOMPARE(list[2].value("fileExists").toBool(), true);
        // The record held no size; the value is read from the file.
        QCOMPARE(list[2].value("fileSize").toLongLong(), 1000);
        QCOMPARE(list[3].value("fileExists").toBool(), false);

        // Removes the record whose path matches and leaves the file where it is.
        run(DownloaderService::removeDownloadMetadata(full));
        QCOMPARE(run(DownloaderService::getLocalDownloads()).size(), 3);
        QVERIFY(QFile::exists(full));
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Lake" << "http://h/x/a.mkv" << "Lake.mkv";
        // Slashes become underscores, giving ".._.._etc_passwd", and the leading dots go, which
        // leaves "_.._etc_passwd". The result can't name another folder.
        QTest::newRow("separators") << "../../etc/passwd" << "http://h/a.mp4" << "_.._etc_passwd.mp4";
        // Windows reserves CON as a device name even with an ending, so an underscore is put in
        // front.
        QTest::newRow("reserved device") << "CON" << "http://h/a.mp4" << "_CON.mp4";
        // The address has no file ending, so .mp4 is assumed. The colon and question mark aren't
        // allowed in Windows file names and are replaced.
        QTest::newRow("no ending") << "A: B?" << "http://h/listing/" << "A_ B_.mp4";
        QTest::newRow("empty") << "" << "http://h/a.avi" << "download.avi";
        // Cut to 120 characters, a long title keeps its video ending and never half a character.
        QTest::newRow("300 characters") << QString(300, QLatin1Char('A')) << "http://h/a.mp4"
                                        << QString(116, QLatin1Char('A')) + ".mp4";
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
        // The ending takes 4 of the 120 units, leaving 116. The x and 57 pairs use 115; another
        // pair would need 2 more, so the cut falls one unit early and the name has 119.
        QTest::newRow("surrogate pairs") << "x" + smile.repeated(100) << "http://h/a.mkv"
                                         << "x" + smile.repeated(57) + ".mkv";
    }
    void fileNames()
    {
        QFETCH(QString, title);
        QFETCH(QString, url);
        QFETCH(QString, expected);
        // Without series, season and episode the name is made from the title alone; uniqueNames()
        // covers the other form.
        QCOMPARE(DownloaderService::fileNameFor(url, title, std::nullopt, std::nullopt, std::nullopt), expected);
    }

    void uniqueNames()
    {
        const QStringList taken = {"a.mp4", "a (2).mp4"};
        // Counting starts at 2, and the number goes before the ending. "a.mp4" and "a (2).mp4" are
        // taken, so 3 is the first free one.
        QCOMPARE(DownloaderService::uniqueFileName("a.mp4", [&](const QString &n) { return taken.contains(n); }),
                 QStringLiteral("a (3).mp4"));
        // Season and episode are padded to two digits, and the series name comes before the title.
        QCOMPARE(DownloaderService::fileNameFor("http://h/e.mp4", "Night", QStringLiteral("Lake"), 1, 5),
                 QStringLiteral("Lake - S01E05 - Night.mp4"));
    }

    void mediaHostMatch_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("match");
        QTest::newRow("same host and port") << "http://127.0.0.1:5000/a.mp4" << "127.0.0.1:5000" << true;
        QTest::newRow("other port") << "http://127.0.0.1:5001/a.mp4" << "127.0.0.1:5000" << false;
        // A setting without a port means the default port of the address's scheme, so https on its
        // usual port matches and the :8080 row below doesn't.
        QTest::newRow("default port") << "https://media.example/a.mp4" << "media.example" << true;
        QTest::newRow("host alone, other port") << "http://media.example:8080/a" << "media.example" << false;
        // The address's host ends with the setting but is a different host. The comparison must
        // cover the whole name, not its end.
        QTest::newRow("suffix host") << "http://evilmedia.example/a" << "media.example" << false;
        QTest::newRow("ftp") << "ftp://media.example/a" << "media.example" << false;
        // An empty setting matches nothing, not everything.
        QTest::newRow("no setting") << "http://media.example/a" << "" << false;
    }
    void mediaHostMatch()
    {
        QFETCH(QString, url);
        QFETCH(QString, setting);
        QFETCH(bool, match);
        QCOMPARE(DownloaderService::isExactMediaHost(QUrl(url), setting), match);
    }

    void activeRegistryTimers()
    {
        auto *r = ActiveDownloadManager::instance();
        r->put({.id = "x", .title = "X", .type = "movie"});
        r->put({.id = "y", .title = "Y", .type = "movie"});
        // No reason is passed, so the entry gets the default text.
        r->failDownload(QStringLiteral("x"));
        QCOMPARE(*r->get(QStringLiteral("x"))->error, QStringLiteral("Download failed"));
        // Completing sets progress to 1.0 even though no progress was ever reported. Y finishes
        // after x has failed and yet must vanish first, so a completed entry is kept for a shorter
        // time than a failed one.
        r->completeDownload(QStringLiteral("y"));
        QCOMPARE(r->get(QStringLiteral("y"))->progress, 1.0);
        // Removal timers of seconds are coarse (up to 5 % late): wait for each
        // removal instead of sleeping a fixed time, but check the order.
        QTRY_VERIFY_WITH_TIMEOUT(!r->get(QStringLiteral("y")), 4500);
        QVERIFY(r->get(QStringLiteral("x")));
        QTRY_VERIFY_WITH_TIMEOUT(!r->get(QStringLiteral("x")), 4500);
    }

    void persistenceRestoreAndPrune()
    {
        const qint64 now = QDateTime(QDate(2024, 5, 10), QTime(12, 0)).toMSecsSinceEpoch();
        // Fixes the time, so that the ages below are exact and don't shift while the test runs.
        Clock::setNowMs(now);
        // Builds one saved entry as the service would write it, with a save time the given number
        // of hours before the fixed now.
        auto entry = [&](const char *id, qint64 hoursAgo, const char *state) {
            ActiveDownload a{.id = id, .title = id, .type = "movie"};
            a.state = downloadStateFromText(QString::fromUtf8(state));
            QJsonObject o = a.toJson(Clock::isoLocal(QDateTime::fromMSecsSinceEpoch(now - hoursAgo * 3600000)));
            // Put in as raw text afterwards: "bogus" can't pass through the enum, which would turn
            // it into downloading before it was saved.
            o.insert("state", state);
            return o;
        };
        // p23 and p25 differ in age alone, which places the limit for restoring a paused download
        // between 23 and 25 hours. The completed one isn't restored, nor is the one over 8 days
        // old. The unknown state is read as downloading and comes back, and the entry with a
        // numeric id and unreadable time is skipped.
        QJsonObject saved{{"p23", entry("p23", 23, "DownloadState.paused")},
                          {"p25", entry("p25", 25, "DownloadState.paused")},
                          {"old", entry("old", 8 * 24 + 1, "DownloadState.downloading")},
                          {"done", entry("done", 1, "DownloadState.completed")},
                          {"odd", entry("odd", 1, "DownloadState.bogus")},
                          {"bad", QJsonObject{{"id", 5}, {"savedAt", "nonsense"}}}};
        PreferencesStore::instance().setString(QStringLiteral("download_state"), json(saved));
        run(DownloadPersistenceService::restoreActiveDownloadState());
        auto *r = ActiveDownloadManager::instance();
        QCOMPARE(r->activeDownloads().size(), 2);
        QCOMPARE(r->get(QStringLiteral("p23"))->state, DownloadState::paused);
        QCOMPARE(r->get(QStringLiteral("odd"))->state, DownloadState::downloading);
        const auto inbox = run(NotificationStorageService::instance()->getNotifications());
        // The inbox gets a notice with the number actually restored, 2 of the 6 saved entries.
        QVERIFY(std::any_of(inbox.begin(), inbox.end(), [](const NotificationModel &n) {
            return n.title() == QLatin1String("Downloads Restored")
                   && n.message() == QLatin1String("Restored 2 downloads from previous session");
        }));

        // Pruning is more patient than restoring: p25 was too old to come back but stays stored,
        // while the entry of 8 days and 1 hour is deleted.
        run(DownloadPersistenceService::cleanupExpiredStates());
        const QJsonObject kept =
            QJsonDocument::fromJson(PreferencesStore::instance().getString("download_state")->toUtf8()).object();
        QVERIFY(kept.contains("p25"));
        QVERIFY(!kept.contains("old"));

        r->clear();
        // Saving replaces the whole value with what the registry lists now. An empty registry
        // writes an empty object, so the entry kept above is gone too.
        run(DownloadPersistenceService::saveActiveDownloadState());
        QCOMPARE(*PreferencesStore::instance().getString("download_state"), QStringLiteral("{}"));
    }

    // What an earlier version stored about one download in two keys of its own ("download_state"
    // for the tab, "download_manager_downloads" for the panel), disagreeing with each other and
    // with the engine's task, becomes one record at the next start: listed by both registries,
    // its state the task's, each field kept from the key that held it; then each key is written
    // from that record in its own form. A download only one key knew stays in that one registry.
    void oldStoredDataBecomesOneRecord()
    {
        auto &prefs = PreferencesStore::instance();
        const QString now = Clock::nowIsoLocal();
        // The bytes on disk decide the progress. These 1000 of 4000 differ on purpose from the
        // tab's 0.2 and the panel's 900 bytes, so the checks can tell which source won.
        const QString part = writeFile(QStringLiteral("Carried.mp4.part"), 1000);
        prefs.setStringList(QLatin1String(DownloadTasks::kPreferencesKey),
                            {taskText("carried", "http://h/carried.mp4", "Carried.mp4", 4000)});
        // Just this key knows the retry count; the address and file path are held by the panel's
        // record below.
        ActiveDownload tab{.id = "carried", .title = "Carried", .type = "movie", .progress = 0.2, .taskId = "carried"};
        tab.retryCount = 2;
        // Known to the tab alone and without a task, so its paused state can come only from the
        // key.
        ActiveDownload solo{.id = "solo", .title = "Solo", .type = "episode", .progress = 0.5};
        solo.state = DownloadState::paused;
        prefs.setString(QLatin1String(DownloadPersistenceService::kStateKey),
                        json({{"carried", tab.toJson(now)}, {"solo", solo.toJson(now)}}));
        DownloadProgress panel;
        panel.id = "carried";
        panel.title = "Carried";
        panel.type = "movie";
        panel.url = "http://h/carried.mp4";
        panel.status = DownloadStatus::downloading;
        panel.downloadedBytes = 900;
        panel.totalBytes = 4000;
        panel.startTime = now;
        panel.filePath = "/films/Carried.mp4";
        // A copy of the panel's record with another id, title and status, planted in the panel's
        // key alone.
        DownloadProgress done = panel;
        done.id = done.title = "done";
        done.status = DownloadStatus::completed;
        prefs.setStringList(QLatin1String(DownloadManager::kPreferencesKey),
                            {json(panel.toJson()), json(done.toJson())});

        // The start, as a new process makes it.
        forgetAllDownloads();
        run(DownloadManager::instance()->loadFromPreferences());
        run(DownloadPersistenceService::restoreAtStart());

        auto *store = DownloadStore::instance();
        // Four entries in two keys name three downloads, as "carried" is in both.
        QCOMPARE(store->size(), 3);
        // A record can be listed in either registry or in both, and each listing is asked for
        // separately.
        QVERIFY(store->isListed("carried", DownloadStore::active) && store->isListed("carried", DownloadStore::progress));
        QVERIFY(store->isListed("solo", DownloadStore::active) && !store->isListed("solo", DownloadStore::progress));
        QVERIFY(!store->isListed("done", DownloadStore::active) && store->isListed("done", DownloadStore::progress));
        const DownloadRecord carried = *store->find("carried");
        QCOMPARE(carried.status, DownloadStatus::paused);       // the task's, not either key's
        QCOMPARE(carried.progress, 0.25);                       // 1000 of 4000 bytes on disk
        QCOMPARE(carried.downloadedBytes, 1000);
        QCOMPARE(carried.url, QStringLiteral("http://h/carried.mp4")); // from the panel's key
        QCOMPARE(carried.filePath, std::optional<QString>("/films/Carried.mp4"));
        QCOMPARE(carried.retryCount, 2);                        // from the tab's key
        QCOMPARE(ActiveDownloadManager::instance()->get("carried")->state, DownloadState::paused);
        QCOMPARE(DownloadManager::instance()->get("carried")->status, DownloadStatus::paused);
        QCOMPARE(ActiveDownloadManager::instance()->get("solo")->state, DownloadState::paused);

        // Each key written from the record, in its own form (bytes alone wait for the periodic save).
        run(DownloadPersistenceService::saveActiveDownloadState());
        DownloadManager::instance()->flush();
        const QJsonObject state = storedObject(DownloadPersistenceService::kStateKey);
        // QJsonObject returns its keys sorted, so the order is fixed. "done" is missing because
        // the tab never listed it.
        QCOMPARE(state.keys(), QStringList({"carried", "solo"}));
        QCOMPARE(state.value("carried")["state"].toString(), QStringLiteral("DownloadState.paused"));
        QCOMPARE(state.value("carried")["progress"].toDouble(), 0.25);
        QCOMPARE(state.value("carried")["retryCount"].toInt(), 2);
        const QJsonObject tracked = storedElement(DownloadManager::kPreferencesKey, "carried");
        QCOMPARE(tracked["status"].toString(), QStringLiteral("DownloadStatus.paused"));
        QCOMPARE(tracked["downloadedBytes"].toInteger(), 1000);
        QCOMPARE(tracked["url"].toString(), QStringLiteral("http://h/carried.mp4"));
        // These two fields belong to the tab's form. The shared record holds them, but they must
        // not spill into the panel's key.
        QVERIFY(!tracked.contains("taskId") && !tracked.contains("retryCount"));
        QCOMPARE(storedElement(DownloadManager::kPreferencesKey, "done")["status"].toString(),
                 QStringLiteral("DownloadStatus.completed"));
        // Clears the engine and both registries, so that the three records don't reach the next
        // test; the partial file is removed as well.
        forgetAllDownloads();
        QFile::remove(part);
    }

    // A download's state changes once, whichever way it is asked: by the engine's event, through
    // the tab's registry or through the panel's. That one write of its record is what both
    // registries report, what the tab's row shows (updated in place) and what brings the row
    // into the panel; the panel's key is written from it.
    void oneChangeReachesEveryView_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("engine") << "engine";
        QTest::newRow("tab registry") << "tab";
        QTest::newRow("panel registry") << "panel";
    }
    void oneChangeReachesEveryView()
    {
        QFETCH(QString, route);
        QTcpServer silent; // takes the request and never answers: a resumed task stays running
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // Each route gets its own id, and with it its own partial file, so nothing left by one row
        // can affect the next.
        const QString id = QStringLiteral("one-") + route;
        PreferencesStore::instance().setStringList(
            QLatin1String(DownloadTasks::kPreferencesKey),
            {taskText(id, QStringLiteral("http://127.0.0.1:%1/one.mp4").arg(silent.serverPort()), id + ".mp4", 0)});
        forgetAllDownloads();
        DownloadProgress p;
        p.id = p.title = id;
        p.type = "movie";
        p.startTime = Clock::nowIsoLocal();
        // Entered in the panel's registry first. The restore that follows must join this record
        // instead of adding a second, which the size of 1 confirms.
        DownloadManager::instance()->put(p);
        run(DownloaderService::restoreActiveDownloads()); // the tab lists it too, paused like its task
        QCOMPARE(DownloadStore::instance()->size(), 1);

        DownloadListModel tab, panel;
        TestSupport::checkModel(&tab);
        TestSupport::checkModel(&panel);
        // In this mode the model lists running downloads only, so the paused one appears in the
        // tab's model and not here.
        panel.setRunning(true);
        QCOMPARE(tab.rowCount(), 1);
        QCOMPARE(panel.rowCount(), 0);
        // The counter and the spies are set up after the record exists, so they count the resume
        // alone and none of the preparation.
        int writes = 0;
        connect(DownloadStore::instance(), &DownloadStore::changed, &tab, [&] { ++writes; });
        QSignalSpy tabRegistry(ActiveDownloadManager::instance(), &ActiveDownloadManager::downloadsChanged);
        QSignalSpy panelRegistry(DownloadManager::instance(), &DownloadManager::progressChanged);
        QSignalSpy tabRow(&tab, &QAbstractItemModel::dataChanged);
        QSignalSpy tabReshaped(&tab, &QAbstractItemModel::rowsRemoved);
        QSignalSpy tabReset(&tab, &QAbstractItemModel::modelReset);
        QSignalSpy panelRows(&panel, &QAbstractItemModel::rowsInserted);

        if (route == "engine")
            QVERIFY(run(DownloaderService::resumeDownload(id)));
        else if (route == "tab")
            ActiveDownloadManager::instance()->resumeDownload(id);
        else
            DownloadManager::instance()->resumeDownload(id);

        // Exactly one write, whichever way was taken. A second would mean that the registries
        // answer each other's change or that the engine repeats it.
        QCOMPARE(writes, 1);
        QCOMPARE(DownloadStore::instance()->size(), 1);
        QCOMPARE(ActiveDownloadManager::instance()->get(id)->state, DownloadState::downloading);
        QCOMPARE(DownloadManager::instance()->get(id)->status, DownloadStatus::downloading);
        QCOMPARE(tabRegistry.size(), 1);
        QCOMPARE(panelRegistry.size(), 1);
        QCOMPARE(tabRow.size(), 1);
        // The tab must keep its row and update it. Removing or resetting it would give the same
        // final content, but a view would lose its place.
        QCOMPARE(tabReshaped.size() + tabReset.size(), 0);
        QCOMPARE(tab.data(tab.index(0), DownloadListModel::EntryRole).toMap().value("stateName").toString(),
                 QStringLiteral("downloading"));
        // Now that the download is running it enters the panel's model as a newly inserted row.
        QCOMPARE(panelRows.size(), 1);
        QCOMPARE(panel.data(panel.index(0), DownloadListModel::EntryRole).toMap().value("statusName").toString(),
                 QStringLiteral("downloading"));
        // A change of state is stored at once, with no flush() as in the test above, where changed
        // bytes waited for the periodic save.
        QCOMPARE(storedElement(DownloadManager::kPreferencesKey, id)["status"].toString(),
                 QStringLiteral("DownloadStatus.downloading"));
        // The server never answers, so the resumed task would still be running when the next row
        // starts.
        forgetAllDownloads();
        QFile::remove(DownloadTasks::instance()->directory() + '/' + id + ".mp4.part");
    }

    void moveToDeviceStorage()
    {
        const QString source = writeFile(QStringLiteral("move me.mp4"), 2048);
        PreferencesStore::instance().setStringList(QStringLiteral("downloads"),
                                                   {json({{"title", "M"}, {"filePath", source}})});
        // The file is moved, not copied, and its stored record is found by the old path and
        // rewritten to the new one with the fields checked below.
        QVERIFY(run(DownloadPersistenceService::moveToDeviceStorage(source, QStringLiteral("move me.mp4"))));
        QVERIFY(!QFile::exists(source));
        const auto list = run(DownloaderService::getLocalDownloads());
        QCOMPARE(list.first().value("movedToDeviceStorage").toBool(), true);
        QCOMPARE(list.first().value("storageType").toString(), QStringLiteral("app-specific"));
        QVERIFY(list.first().value("filePath").toString().endsWith("/downloads/move me.mp4"));
        QVERIFY(QFile::exists(list.first().value("filePath").toString()));
        // Missing source: false, nothing changes.
        QVERIFY(!run(DownloadPersistenceService::moveToDeviceStorage(source, QStringLiteral("x.mp4"))));

        // Another download of the same name moved later keeps the first one's file intact.
        const QString first = list.first().value("filePath").toString();
        // The same path can be used again because the first file has left it. The different size,
        // 4096 against 2048, shows later which file is which.
        const QString second = writeFile(QStringLiteral("move me.mp4"), 4096);
        // Appends to the stored list instead of replacing it, so the first record, already moved,
        // stays in place.
        PreferencesStore::instance().setStringList(
            QStringLiteral("downloads"), *PreferencesStore::instance().getStringList(QStringLiteral("downloads"))
                                             << json({{"title", "M2"}, {"filePath", second}}));
        QVERIFY(run(DownloadPersistenceService::moveToDeviceStorage(second, QStringLiteral("move me.mp4"))));
        QCOMPARE(QFileInfo(first).size(), 2048);
        const auto after = run(DownloaderService::getLocalDownloads());
        QCOMPARE(after.size(), 2);
        QCOMPARE(after.first().value("filePath").toString(), first);
        // The name is taken in the target folder, so the second file gets the next free number, by
        // the same pattern as in uniqueNames().
        QVERIFY(after.last().value("filePath").toString().endsWith("/downloads/move me (2).mp4"));
        QCOMPARE(after.last().value("currentFileSize").toLongLong(), 4096);
    }

    // "Delete" always drops the record; the file goes only when real downloads put it in the app's
    // own download folder. A file moved to device storage, or anywhere else, is the user's.
    void deleteTakesOnlyTheAppsOwnFile_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("fileStays");
        // Folder names are relative to the parent of the app's download folder. "Downloads" and
        // "downloads" differ only in their first letter: the former is the app's own, the latter
        // the device storage.
        QTest::newRow("real, app folder") << true << "Downloads" << false;
        QTest::newRow("real, device storage") << true << "downloads" << true;
        QTest::newRow("real, elsewhere") << true << "elsewhere" << true;
        // With downloads switched off the record still goes, but the file stays even in the app's
        // own folder.
        QTest::newRow("refused, app folder") << false << "Downloads" << true;
    }
    void deleteTakesOnlyTheAppsOwnFile()
    {
        QFETCH(bool, enabled);
        QFETCH(QString, where);
        QFETCH(bool, fileStays);
        if (enabled)
            AppConfig::instance().set(QStringLiteral("downloads.enabled"), QStringLiteral("true"));
        // absolutePath() of the folder's own path gives its parent, next to which the row's folder
        // is made.
        const QString folder = QFileInfo(StoragePermissionService::getDownloadDirectory()).absolutePath() + '/' + where;
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/Big Film.mp4");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("film");
        // Closed before the delete, since Windows doesn't remove a file that is still open.
        f.close();
        // The flag is set for the device storage row alone; the "elsewhere" row has nothing but
        // its path to show that the file isn't the app's.
        const QVariantMap record{{"title", "Big Film"}, {"filePath", path}, {"movedToDeviceStorage", where == "downloads"}};
        PreferencesStore::instance().setStringList(QStringLiteral("downloads"),
                                                   {json(QJsonObject::fromVariantMap(record))});
        run(DownloaderService::deleteDownload(record));
        // Holds for every row: the record is dropped whether or not the file may be deleted.
        QVERIFY(run(DownloaderService::getLocalDownloads()).isEmpty());
        QCOMPARE(QFile::exists(path), fileStays);
        // Removes the file in the rows where it was meant to stay; where it is already gone this
        // does nothing.
        QFile::remove(path);
    }

    // A damaged record's file name that climbs out ("../../x", "..\\..\\y") is only a name: the
    // file lands in the target folder under its last part.
    void moveStaysInsideItsFolder_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("landed");
        QTest::newRow("parent folders") << "../../x" << "x";
        // Backslashes count as separators too, so "..\\..\\y.mp4" comes down to "y.mp4".
        QTest::newRow("backslashes") << "..\\..\\y.mp4" << "y.mp4";
        // Dots alone leave no usable name, so the fallback "download" is used, without an ending.
        QTest::newRow("only dots") << ".." << "download";
    }
    void moveStaysInsideItsFolder()
    {
        QFETCH(QString, stored);
        QFETCH(QString, landed);
        // The source has an ordinary name; only the stored file name tries to climb out.
        const QString source = writeFile(QStringLiteral("climber.mp4"), 512);
        PreferencesStore::instance().setStringList(QStringLiteral("downloads"),
                                                   {json({{"title", "C"}, {"filePath", source}, {"filename", stored}})});
        QVERIFY(run(DownloadPersistenceService::moveToDeviceStorage(source, stored)));
        const QString target = run(DownloaderService::getLocalDownloads()).first().value("filePath").toString();
        // Compares whole folder paths, so a file landing one level up or in a subfolder would
        // fail. Both sides are made absolute first.
        QCOMPARE(QFileInfo(target).absolutePath(), QFileInfo(DownloadPersistenceService::getDownloadsDirectory()).absoluteFilePath());
        QCOMPARE(QFileInfo(target).fileName(), landed);
        QCOMPARE(QFileInfo(target).size(), 512);
        // A leftover file would occupy its name, and a later move to the same name would get a
        // number added.
        QFile::remove(target);
    }
};

// These tests need an event loop for timers, coroutines and the local server but no window, so a
// core application is enough; the item models work without one too.
QTEST_GUILESS_MAIN(TestDownloadRules)
#include "tst_download_rules.moc"
