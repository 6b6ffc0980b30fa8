// DataService through the unified cache against the in-process stand-in backend: request
// merging, freshness rules and fall-backs, counted at the stand-in.
#include "TestSupport.h"

#include "core/AppException.h"
#include "core/backend/BackendClient.h"
#include "core/cache/UnifiedCacheManager.h"
#include "core/services/catalogue/DataService.h"
#include "core/utils/Clock.h"

#include <DevServer.h>

#include <QtQml/QQmlExtensionPlugin>
#include <memory>

// Drives DataService through real HTTP requests to one DevServer shared by the whole run, and
// judges caching by how many requests each table path received. Before every test the data
// directory, cache, clock and counters are renewed, so exact counts hold whatever ran earlier.
// Tests start fetches, spin them with run(), then compare lists, errors and counts; the clock is
// moved forward to age stored entries. The last test destroys the server, so nothing that needs it
// can follow.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;
using navri::dev::DevServer;
using navri::dev::DevServerOptions;

namespace {

struct Outcome
{
    QVariantList list;
    QString error;
};

// Turns a thrown error into text, so a test can examine a failed fetch instead of being ended by
// it. The task is taken by value, which keeps it alive in this coroutine's frame while it is
// awaited.
template<typename T>
QCoro::Task<Outcome> capture(QCoro::Task<T> task)
{
    Outcome outcome;
    try {
        // The branch is chosen at compile time because other result types could not be assigned to
        // the list. Their value is dropped and only success or failure is reported.
        if constexpr (std::is_same_v<T, QVariantList>)
            outcome.list = co_await std::move(task);
        else
            co_await std::move(task);
    } catch (...) {
        outcome.error = errorText(std::current_exception());
    }
    co_return outcome;
}

} // namespace

// Qt Test runs the private slots in declaration order and repeats init() before each data row, not
// just each function.
class CacheBackendTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void simultaneousTranslatedMoviesShareOneRequest();
    void failedGenresFailEveryJoinedCaller();
    void contentByGenreTables_data();
    void contentByGenreTables();
    void missingProfileIsCachedForTheRun();
    void faultsGiveStaleCopyOrFailure_data();
    void faultsGiveStaleCopyOrFailure();
    void secondStartServesFromDiskEvenWithoutBackend(); // stops the stand-in: keep last

private:
    // Declared before the server, so it is destroyed after it and the server's data directory
    // outlives its user.
    QTemporaryDir m_serverDir;
    std::unique_ptr<DevServer> m_server;
    std::unique_ptr<QTemporaryDir> m_root;
};

void CacheBackendTest::initTestCase()
{
    useTemporaryDataRoot();
    m_server = std::make_unique<DevServer>();
    DevServerOptions options;
    options.dataDir = m_serverDir.path();
    options.seed = QStringLiteral("demo");
    QString error;
    QVERIFY2(m_server->start(options, &error), qPrintable(error));
    // The address is known only once start() has succeeded; a failed QVERIFY2 above returns before
    // this.
    run(BackendClient::instance()->initialize(m_server->baseUrl(), m_server->anonKey()));
}

void CacheBackendTest::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    // Set before the cache is reset, so whatever opens storage afterwards finds this test's empty
    // directory.
    qputenv("NAVRI_DATA_DIR", m_root->path().toUtf8());
    UnifiedCacheManager::resetForTesting();
    Clock::reset();
    // Null once the last test has destroyed the server.
    if (m_server)
        m_server->resetRequestCounts();
}

void CacheBackendTest::cleanupTestCase()
{
    UnifiedCacheManager::resetForTesting();
}

void CacheBackendTest::simultaneousTranslatedMoviesShareOneRequest()
{
    auto first = DataService::fetchTranslatedMovies();
    auto second = DataService::fetchTranslatedMovies();
    // Checked before run() lets the event loop deliver a reply: two calls, one pending entry.
    QCOMPARE(DataService::pendingCount(), 1);
    const QVariantList a = run(std::move(first));
    const QVariantList b = run(std::move(second));
    QCOMPARE(m_server->requestCount("/rest/v1/movies"), 1);
    QVERIFY(!a.isEmpty());
    QCOMPARE(a, b);
    QCOMPARE(DataService::pendingCount(), 0);
    for (const QVariant &row : a) {
        const QVariantMap movie = row.toMap();
        QVERIFY(!movie.value("vj_id").isNull());
        QVERIFY(movie.value("published").toBool());
        QVERIFY(movie.contains("vjs"));
    }
    // Within the day the list comes from the cache.
    QCOMPARE(run(DataService::fetchTranslatedMovies()), a);
    QCOMPARE(m_server->requestCount("/rest/v1/movies"), 1);
}

void CacheBackendTest::failedGenresFailEveryJoinedCaller()
{
    // Just one fault is queued. If the two callers were not joined, the second request would
    // succeed and its error would be empty.
    m_server->addFault("/rest/v1/genres", 1, 500, 50, false, false);
    auto first = capture(DataService::fetchGenres());
    auto second = capture(DataService::fetchGenres());
    const Outcome a = run(std::move(first));
    const Outcome b = run(std::move(second));
    QVERIFY(!a.error.isEmpty());
    QCOMPARE(b.error, a.error);
    QCOMPARE(m_server->requestCount("/rest/v1/genres"), 1);
    QCOMPARE(DataService::pendingCount(), 0);

    // The failure was not stored: this call sends request number two, which succeeds because the
    // fault is used up.
    const QVariantList genres = run(DataService::fetchGenres());
    QCOMPARE(m_server->requestCount("/rest/v1/genres"), 2);
    QVERIFY(!genres.isEmpty());
    // Name descending.
    QVERIFY(genres.first().toMap().value("name").toString() >= genres.last().toMap().value("name").toString());
}

void CacheBackendTest::contentByGenreTables_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("path");
    QTest::newRow("movies") << "movies" << "/rest/v1/movies";
    QTest::newRow("series") << "series" << "/rest/v1/series";
    QTest::newRow("any other kind asks the vjs table") << "documentaries" << "/rest/v1/vjs";
}

void CacheBackendTest::contentByGenreTables()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    // Captured because the vjs case may end in an error or an empty list; for it only the request
    // path is checked.
    const Outcome outcome = run(capture(DataService::fetchContentByGenre("1", kind)));
    QCOMPARE(m_server->requestCount(path), 1);
    for (const QVariant &row : outcome.list)
        QVERIFY(row.toMap().value("genre_ids").toStringList().contains("1"));
    if (kind != QLatin1String("documentaries"))
        QVERIFY2(!outcome.list.isEmpty(), qPrintable(outcome.error));

    // The refresh flag: a second call asks the backend again.
    run(capture(DataService::fetchContentByGenre("1", kind)));
    QCOMPARE(m_server->requestCount(path), 2);
}

void CacheBackendTest::missingProfileIsCachedForTheRun()
{
    const QString nobody = QStringLiteral("00000000-0000-4000-8000-000000000000");
    // An absent profile is an empty optional, and that answer is cached too: two calls, one
    // request.
    QVERIFY(!run(DataService::fetchUserProfile(nobody)).has_value());
    QVERIFY(!run(DataService::fetchUserProfile(nobody)).has_value());
    QCOMPARE(m_server->requestCount("/rest/v1/profiles"), 1);
    // Thirteen hours ahead, the cached absence has expired and the count rises to 2.
    Clock::setNowMs(QDateTime::currentMSecsSinceEpoch() + 13 * 60 * 60 * 1000LL);
    QVERIFY(!run(DataService::fetchUserProfile(nobody)).has_value());
    QCOMPARE(m_server->requestCount("/rest/v1/profiles"), 2);
}

void CacheBackendTest::faultsGiveStaleCopyOrFailure_data()
{
    // Each row turns on one kind of fault; status is 0 where the connection or the body is what
    // fails.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<bool>("brokenJson");
    QTest::newRow("500") << 500 << false << false;
    QTest::newRow("dropped connection") << 0 << true << false;
    QTest::newRow("broken JSON") << 0 << false << true;
}

void CacheBackendTest::faultsGiveStaleCopyOrFailure()
{
    QFETCH(int, status);
    QFETCH(bool, drop);
    QFETCH(bool, brokenJson);

    // A refreshing read with a stored copy: the copy, however old.
    const QVariantList stored = run(DataService::fetchContentByGenre("2", "series"));
    QVERIFY(!stored.isEmpty());
    // The LL on the first factor matters: 30 days is 2,592,000,000 ms, more than a 32-bit int can
    // hold.
    Clock::setNowMs(QDateTime::currentMSecsSinceEpoch() + 30LL * 24 * 60 * 60 * 1000);
    // Qt sends a request once more when a reused connection is dropped, so a drop fault must
    // catch both attempts.
    const int faults = drop ? 2 : 1;
    m_server->addFault("/rest/v1/series", faults, status, 0, drop, brokenJson);
    QCOMPARE(run(DataService::fetchContentByGenre("2", "series")), stored);
    // One priming request plus the faulty attempts: 3 for a dropped connection, 2 for the other
    // rows.
    QCOMPARE(m_server->requestCount("/rest/v1/series"), 1 + faults);

    // A read with nothing stored: the failure.
    m_server->addFault("/rest/v1/vjs", faults, status, 0, drop, brokenJson);
    const Outcome outcome = run(capture(DataService::fetchVJs()));
    QVERIFY(outcome.list.isEmpty());
    QVERIFY(outcome.error.startsWith("Exception: "));
}

void CacheBackendTest::secondStartServesFromDiskEvenWithoutBackend()
{
    using Fetch = std::function<QCoro::Task<QVariantList>()>;
    // Functions rather than tasks, since a task yields its result once and every start needs a
    // fresh call.
    const QList<std::pair<QString, Fetch>> lists = {
        {"translated movies", [] { return DataService::fetchTranslatedMovies(); }},
        {"translated series", [] { return DataService::fetchTranslatedSeries(); }},
        {"exclusive movies", [] { return DataService::fetchExclusiveMovies(); }},
        {"exclusive series", [] { return DataService::fetchExclusiveSeries(); }},
        {"vjs", [] { return DataService::fetchVJs(); }},
        {"genres", [] { return DataService::fetchGenres(); }},
    };
    QHash<QString, QVariantList> first;
    for (const auto &[name, fetch] : lists) {
        first.insert(name, run(fetch()));
        // An empty list would make the later comparisons pass without proving anything.
        QVERIFY2(!first.value(name).isEmpty(), qPrintable(name));
    }

    // Second start: everything from disk, no request.
    UnifiedCacheManager::resetForTesting();
    // Clears the requests of the first loads, so the zero below covers the second start alone.
    m_server->resetRequestCounts();
    for (const auto &[name, fetch] : lists)
        QCOMPARE(run(fetch()), first.value(name));
    QCOMPARE(m_server->requestCount("/rest/v1/"), 0);

    // Third start with the stand-in gone: still the cached lists.
    const QVariantList byGenre = run(DataService::fetchContentByGenre("1", "movies"));
    m_server.reset();
    UnifiedCacheManager::resetForTesting();
    for (const auto &[name, fetch] : lists)
        QCOMPARE(run(fetch()), first.value(name));
    // Genre reads ask the backend even when a copy exists, so this one passes through the failed
    // request and falls back to the stored list.
    QCOMPARE(run(DataService::fetchContentByGenre("1", "movies")), byGenre);
}

// The moc file is included below because the Q_OBJECT class is defined in this source file, not in
// a header.
QTEST_MAIN(CacheBackendTest)
#include "tst_cache_backend.moc"
