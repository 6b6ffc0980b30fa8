#include "TestSupport.h"

#include "app/MyApp.h"
#include "app/StartupRegistration.h"
#include "core/cache/UnifiedCacheManager.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/platform/BoxStore.h"
#include "core/platform/Folders.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/device/StartupServices.h"
#include "core/services/watching/ContinueWatchingService.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

namespace {

const QStringList kStores = {QStringLiteral("box"), QStringLiteral("prefs"), QStringLiteral("cw"), QStringLiteral("dl")};

// What each store holds now: the number of the write it keeps, or -1 when it has none; a text
// saying what is wrong when it cannot be read.
struct Held
{
    QHash<QString, qint64> n;
    QString problem;
};

Held readStores()
{
    Held held;
    for (const QString &store : kStores)
        held.n.insert(store, -1);

    {
        BoxStore boxes(UnifiedCacheManager::cacheFolder());
        QString error;
        if (!boxes.open(&error)) {
            held.problem = QStringLiteral("box store does not open: ") + error;
            return held;
        }
        if (boxes.wasReset()) {
            held.problem = QStringLiteral("box store was damaged and thrown away");
            return held;
        }
        const QVariant entry = boxes.openBox(UnifiedCacheManager::kDataBox)
                                   ->getVariant(UnifiedCacheManager::storageKey(QStringLiteral("crash_catalogue")));
        if (entry.isValid()) {
            const QVariantList rows = entry.toMap().value(QStringLiteral("data")).toList();
            const qint64 n = rows.value(0).toMap().value(QStringLiteral("n"), -2).toLongLong();
            for (const QVariant &row : rows)
                if (row.toMap().value(QStringLiteral("n")).toLongLong() != n)
                    held.problem = QStringLiteral("cache entry mixes two writes");
            if (rows.size() != 400)
                held.problem = QStringLiteral("cache entry has %1 rows").arg(rows.size());
            held.n["box"] = n;
        }
    }

    QSettings prefs(Folders::preferencesFile(), QSettings::IniFormat);
    if (prefs.status() != QSettings::NoError) {
        held.problem = QStringLiteral("preferences file does not read");
        return held;
    }
    if (prefs.contains(QStringLiteral("crash_counter")))
        held.n["prefs"] = prefs.value(QStringLiteral("crash_counter")).toString().toLongLong();
    if (prefs.contains(QString::fromLatin1(ContinueWatchingService::storageKey))) {
        const QJsonArray items =
            QJsonDocument::fromJson(prefs.value(QString::fromLatin1(ContinueWatchingService::storageKey)).toString().toUtf8())
                .array();
        if (items.isEmpty())
            held.problem = QStringLiteral("continue-watching list unreadable");
        for (const QJsonValue &item : items)
            if (item.toObject().value(QStringLiteral("id")).toString() == QLatin1String("crash-film"))
                held.n["cw"] = item.toObject().value(QStringLiteral("currentPosition")).toInteger() - 60;
    }
    if (prefs.contains(QStringLiteral("download_state"))) {
        const QJsonObject state = QJsonDocument::fromJson(prefs.value(QStringLiteral("download_state")).toString().toUtf8()).object();
        const QJsonObject entry = state.value(QStringLiteral("crash-download")).toObject();
        if (entry.isEmpty())
            held.problem = QStringLiteral("download state unreadable");
        held.n["dl"] = entry.value(QStringLiteral("taskId")).toString().toLongLong();
    }
    return held;
}

// Kills the writer `kills` times in the data root NAVRI_DATA_DIR points at, each time at a random
// moment: a fifth of the kills anywhere after its start, the others a random moment after one
// store (each in turn) has finished a write in that run, so that every store is hit during the writes
// that follow its own. After every kill each store must open and hold its last finished write or
// the one under way. Counts, per store, the kills that came after that store had finished a
// write in the same run (only those show that a finished write survives).
struct KillReport
{
    QHash<QString, int> afterWrite;
    QHash<QString, qint64> held;
    // Kills after a finished cache write that found the box store's WAL file holding frames.
    int walAfterBoxWrite = 0;
};

void killWriterRepeatedly(int kills, KillReport &report, const QStringList &writerOptions = {})
{
    QHash<QString, qint64> last;
    for (const QString &store : kStores) {
        last.insert(store, -1);
        report.afterWrite.insert(store, 0);
    }
    qint64 next = 0;
    auto *random = QRandomGenerator::global();
    for (int i = 0; i < kills; ++i) {
        QProcess writer;
        writer.start(QStringLiteral(NAVRI_CRASH_WRITER), QStringList{QString::number(next)} + writerOptions);
        QVERIFY2(writer.waitForStarted(5000), qPrintable(writer.errorString()));
        QByteArray out;
        // The writer must get going again on whatever the last one left (a stale lock, a
        // half-written temporary file).
        QVERIFY2(waitUntil([&] {
                     out += writer.readAllStandardOutput();
                     return out.contains("ready\n");
                 }, 10000),
                 qPrintable("the writer does not start: " + writer.readAllStandardError()));
        if (i % 5 != 4) {
            const QByteArray target = kStores.at(i % kStores.size()).toLatin1() + ' ';
            waitUntil([&] {
                out += writer.readAllStandardOutput();
                return out.contains("\n" + target) || writer.state() != QProcess::Running;
            }, 10000);
        }
        turnEventLoop(int(random->bounded(20)));
        writer.kill();
        QVERIFY(writer.waitForFinished(5000));
        out += writer.readAllStandardOutput();
        qint64 reported = -1;
        QSet<QString> finished;
        for (const QByteArray &line : out.split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2 && kStores.contains(QString::fromLatin1(parts[0]))) {
                const QString store = QString::fromLatin1(parts[0]);
                last[store] = parts[1].toLongLong();
                finished.insert(store);
                reported = qMax(reported, parts[1].toLongLong());
            }
        }
        for (const QString &store : std::as_const(finished))
            ++report.afterWrite[store];
        const QString wal = QDir(UnifiedCacheManager::cacheFolder()).filePath(BoxStore::fileName()) + QStringLiteral("-wal");
        if (finished.contains(QStringLiteral("box")) && QFileInfo(wal).size() > 0)
            ++report.walAfterBoxWrite;

        const Held held = readStores();
        QVERIFY2(held.problem.isEmpty(), qPrintable(QStringLiteral("after kill %1: %2").arg(i).arg(held.problem)));
        const qint64 newest = qMax(reported, next - 1);
        for (const QString &store : kStores) {
            // The last finished write is there, or the one after it that was under way.
            QVERIFY2(held.n[store] >= last[store] && held.n[store] <= newest + 1,
                     qPrintable(QStringLiteral("after kill %1, %2 holds write %3; last finished %4, newest %5")
                                    .arg(i).arg(store).arg(held.n[store]).arg(last[store]).arg(newest)));
            last[store] = held.n[store];
        }
        next = qMax(next, newest + 2);
    }
    report.held = last;
}

// Each test function works in a data root of its own.
struct OwnDataRoot
{
    QTemporaryDir dir;
    OwnDataRoot() { qputenv("NAVRI_DATA_DIR", dir.path().toUtf8()); }
};

} // namespace

// The stores survive a kill at any moment: a child process writes the cache boxes, the
// preferences, continue-watching saves and the download state in a loop and is killed (SIGKILL)
// at random moments, a few hundred times. After every kill each store opens and holds either
// its last finished write or the one that was under way; afterwards the app starts on what is left.
class CrashSafetyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTemporaryDataRoot(); }

    void killedWritersLoseOnlyTheUnfinishedWrite()
    {
        OwnDataRoot root;
        const int kills = qEnvironmentVariableIntValue("NAVRI_CRASH_KILLS") > 0 ? qEnvironmentVariableIntValue("NAVRI_CRASH_KILLS")
                                                                                 : 200;
        QElapsedTimer clock;
        clock.start();
        KillReport report;
        killWriterRepeatedly(kills, report);
        if (QTest::currentTestFailed())
            return;
        QStringList counts;
        for (const QString &store : kStores)
            counts << QStringLiteral("%1 %2").arg(store).arg(report.afterWrite[store]);
        qInfo("%d kills in %lld ms; kills after a finished write, per store: %s", kills, clock.elapsed(),
              qPrintable(counts.join(QStringLiteral(", "))));
        // A store that never finishes a write (or is never reached) would pass every check above.
        for (const QString &store : kStores)
            QVERIFY2(report.afterWrite[store] >= kills / 10,
                     qPrintable(QStringLiteral("only %1 of %2 kills came after %3 had finished a write")
                                    .arg(report.afterWrite[store]).arg(kills).arg(store)));
    }

    // Finished cache writes that no checkpoint has copied into the database file yet live in
    // the WAL alone: a kill then loses none of them.
    void killsBeforeAnyCheckpointLoseNoWrite()
    {
        OwnDataRoot root;
        KillReport report;
        killWriterRepeatedly(20, report, {QStringLiteral("hold-checkpoints")});
        if (QTest::currentTestFailed())
            return;
        QVERIFY(report.afterWrite["box"] >= 2);
        QVERIFY(report.held["box"] >= 0);
        // Each check after a kill reads a WAL the writer left (closing the reading store then
        // checkpoints it, so the next run starts with an empty one).
        QCOMPARE(report.walAfterBoxWrite, report.afterWrite["box"]);
    }

    // The app starts on what the kills left: the splash runs its services and reaches
    // onboarding, without throwing the cache away.
    void appStartsOnWhatIsLeft()
    {
        OwnDataRoot root;
        KillReport report;
        killWriterRepeatedly(20, report);
        if (QTest::currentTestFailed())
            return;
        for (const QString &store : kStores)
            QVERIFY2(report.held[store] >= 0, qPrintable(store + QStringLiteral(" holds nothing to start on")));
        QStringList leftovers;
        for (QDirIterator it(qEnvironmentVariable("NAVRI_DATA_DIR"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            leftovers << QFileInfo(it.next()).fileName();
        qInfo() << "files left:" << leftovers;

        AppConfig::instance().set(QStringLiteral("backend.url"), QStringLiteral("http://127.0.0.1:9"));
        AppConfig::instance().set(QStringLiteral("backend.anonKey"), QStringLiteral("anon"));
        PreferencesStore::instance().reopen();
        registerStartupServices(QString());
        StartupServices::instance().serverWaitLimitMs = 2000; // no backend listens here
        MyApp app;
        QVERIFY(app.start());
        auto *window = qobject_cast<QQuickWindow *>(app.engine()->rootObjects().value(0));
        QVERIFY(window);
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("OnboardingScreen"); }, 20000));
        QVERIFY(UnifiedCacheManager::isInitialized());
        QVERIFY(UnifiedCacheManager::dataBox());
        QVERIFY(UnifiedCacheManager::dataBox()->contains(UnifiedCacheManager::storageKey(QStringLiteral("crash_catalogue"))));
        QVERIFY(run(ContinueWatchingService::instance()->getItemProgress(QStringLiteral("crash-film"), QStringLiteral("movie"))));
    }
};

QTEST_MAIN(CrashSafetyTest)
#include "tst_crash_safety.moc"
