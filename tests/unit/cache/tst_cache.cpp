// The box store, the two caches, request merging and the connectivity monitor, without a backend.
#include "TestSupport.h"

#include "core/AppException.h"
#include "core/cache/DataFetchService.h"
#include "core/cache/ProfessionalCacheManager.h"
#include "core/cache/UnifiedCacheManager.h"
#include "core/platform/AppConfig.h"
#include "core/platform/BoxStore.h"
#include "core/platform/ConnectivityProbe.h"
#include "core/services/device/ConnectivityService.h"
#include "core/utils/Clock.h"
#include "core/utils/Coro.h"
#include "core/utils/JsonDecoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QUrl>
#include <QtQml/QQmlExtensionPlugin>
#include <climits>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <functional>
#include <memory>

// Exercises the on-disk box store, the two caches that keep their entries in it, request merging
// and connectivity status, using real files in a temporary data root and a clock the tests set by
// hand. The caches, the clock, the link probe and the connectivity service are process-wide, so
// init() and cleanup() reset them around each test; a reset in the middle of a test stands for an
// app restart, with memory dropped and files kept. Fetchers are small coroutines that count their
// calls, and that count tells a cache hit from a fetch. The decoding tests take QJson's reading as
// the reference and compare it type by type through sameVariant(). The executable is also the
// child process of the crash test: main() hands over to runWriter() when the first argument is
// --writer.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

namespace {

constexpr qint64 kHour = 60LL * 60 * 1000;
constexpr qint64 kMinute = 60LL * 1000;
// Where init() sets the clock. Time then moves only through advanceMs() or setNowMs(), so tests
// can expect exact timestamps such as kT0 + kHour.
constexpr qint64 kT0 = 1'700'000'000'000LL;

// Fetchers: plain coroutines with their state passed in, so no coroutine outlives a capture.
template<typename T>
QCoro::Task<T> give(int *calls, T value)
{
    // The value is a parameter, so it lives in the coroutine frame and stays valid after the
    // lambda that made the call is gone. The counter is only pointed to and must outlive the task.
    ++*calls;
    co_return value;
}
template<typename T>
QCoro::Task<T> failWith(int *calls, QString message)
{
    // Counted before the throw, so a test can tell a fetch that failed from one that was never
    // made.
    ++*calls;
    // The unreachable co_return below is what makes this function a coroutine. Without it the
    // exception would leave the call itself instead of being kept in the task and rethrown to
    // whoever awaits it.
    throw AppException(message);
    co_return T{};
}
template<typename T>
QCoro::Task<T> giveLater(int *calls, T value, int delayMs)
{
    ++*calls;
    // Suspends with the call already counted, which leaves a gap in which a second request for the
    // same key can arrive; dataFetchServiceMergesRequests() depends on that gap.
    co_await Coro::delay(delayMs);
    co_return value;
}

// Builds the record lists most cache tests fetch and compare: records({7}) is one map with id "7",
// a text and not a number, and title "Title 7".
QVariantList records(std::initializer_list<int> ids)
{
    QVariantList list;
    for (int id : ids)
        list.append(QVariantMap{{"id", QString::number(id)}, {"title", QStringLiteral("Title %1").arg(id)}});
    return list;
}

// Equal values of equal types all the way down (QVariant's own == takes 1 and 1.0 as equal).
bool sameVariant(const QVariant &a, const QVariant &b)
{
    // Types are compared first, so an int 1 and a double 1.0 part here, and the cases below can
    // convert both sides by the type of a alone.
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameVariant(x.at(i), y.at(i)))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // QVariantMap keeps its keys sorted, so this compares names without regard to insertion
        // order. It also means that y.value() below cannot miss a key.
        if (x.keys() != y.keys())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it)
            if (!sameVariant(it.value(), y.value(it.key())))
                return false;
        return true;
    }
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        // Compared bit by bit: -0.0 differs from 0.0, and a NaN equals the same NaN. With == both
        // would come out the other way round.
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    // Neither type carries a value, so having the same type is enough.
    case QMetaType::Nullptr:
    case QMetaType::UnknownType:
        return true;
    // Both sides have the same type here, so QVariant's own comparison has no number types to
    // convert between.
    default:
        return a == b;
    }
}

// The JSON text of one long text value: `bytes` bytes written without any encoding work. Texts
// of other fills differ in every page (SQLite leaves pages that an update does not change).
QByteArray longText(int bytes, char fill = 'x')
{
    // Two of the bytes are the quotes: longText(512 * 1024) is exactly 524288 bytes of JSON.
    // `bytes` must be at least 2, and `fill` must be a character that JSON does not escape.
    return '"' + QByteArray(bytes - 2, fill) + '"';
}

qint64 fileSize(const QString &path)
{
    // A new QFileInfo for each call, so the size is read from disk and is not one cached before
    // the last write.
    return QFileInfo(path).size(); // 0 when missing
}

// Reads through the unified cache with a fetcher that must not be called (or counts when it is).
QVariantList readList(const QString &key, int *calls, qint64 expiration = 24 * kHour,
                      const QVariantList &fresh = records({99}))
{
    // The first false lets a stored copy be served, the last leaves the content comparison off.
    // The default fresh value is a lone record 99, which differs from what the callers that use it
    // expect, so an unwanted fetch shows in the result as well as in the count.
    return run(UnifiedCacheManager::cacheOrFetch<QVariantList>(
        key, [calls, fresh] { return give(calls, fresh); }, false, expiration, false));
}

// Writes as fast as it can into a box until it is killed (child process of the crash test).
int runWriter(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BoxStore store(QString::fromLocal8Bit(argv[2]));
    // Leaving here prints no number, so the parent's wait for progress runs out instead of passing
    // on an empty store.
    if (!store.open())
        return 2;
    Box *box = store.openBox(QStringLiteral("crash_box"));
    // A value of 2000 rows takes long enough to write that the kill is likely to land inside a
    // put, and the row count lets the parent tell a whole value from a partial one.
    QJsonArray big;
    for (int i = 0; i < 2000; ++i)
        big.append(QJsonObject{{"id", i}, {"title", QStringLiteral("A fairly long title number %1").arg(i)}});
    // Runs until the process is killed. The 50 keys are used in turn, so i = 50 writes key0 again
    // and overwrites are exercised as well as inserts.
    for (int i = 0;; ++i) {
        box->put(QStringLiteral("key%1").arg(i % 50), QJsonObject{{"n", i}, {"rows", big}});
        // Printed after put() has returned, so a number the parent reads stands for a finished
        // write. The flush is needed because stdout is buffered when it goes to a pipe.
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
}

} // namespace

// QTest runs the private slots as tests in the order declared, except for the _data slots, which
// supply rows, and calls init() and cleanup() around each test and each row. A test may therefore
// count on an empty data root, empty caches and the clock at kT0, and must create for itself
// whatever it wants to find after a restart.
class CacheTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void boxValuesRoundTrip_data();
    void boxValuesRoundTrip();
    void variantTextIsTheQJsonText_data();
    void variantTextIsTheQJsonText();
    void storedTextReadsAsThroughQJson_data();
    void storedTextReadsAsThroughQJson();
    void longListsDecodeAsThroughQJson_data();
    void longListsDecodeAsThroughQJson();
    void boxKeysAndDeletes();
    void readsSeeAnotherConnectionsWrites();
    void boxNamesAreChecked_data();
    void boxNamesAreChecked();
    void garbageDatabaseIsEmptied();
    void killedWriterLeavesStoreThatOpens();
    void commitsLeaveTheDatabaseFileAlone();
    void walStaysBoundedWhileWritesGoOn();
    void quitEmptiesTheWal();

    void unifiedExpiryRules();
    void refreshServesOldCopyWhenFetchFails();
    void hundredAndFirstKeyEvictsFirst();
    void equalContentRefreshesTimestampAndReturnsStoredCopy();
    void equalContentLeavesStoredDataAsItIs();
    void changedContentIsRewritten();
    void recordListsFromDisk_data();
    void recordListsFromDisk();
    void wrongStoredTypeIsDeletedAndFetched();
    void sweepDeletesOldEntriesOnItsTimer();
    void garbageCacheFileAppGoesOn();
    void failedInitialisationCountsAsDone();

    void priorityCacheWindow_data();
    void priorityCacheWindow();
    void priorityCacheNullIsAMiss();
    void priorityCacheItemWithoutPriorityReadsLow();
    void priorityCacheEvictionKeepsDiskCopy();
    void priorityCacheFetchFailure();
    void dataFetchServiceMergesRequests();

    void connectivityStatuses_data();
    void connectivityStatuses();
    void connectivityEmitsOnlyChanges();
    void connectivityRechecksOnLinkChange();

private:
    // Owns the data root of the current test. Replacing it in init() deletes the folder of the
    // test before, so no path below it may be kept from one test to the next.
    std::unique_ptr<QTemporaryDir> m_root;
};

void CacheTest::initTestCase()
{
    useTemporaryDataRoot();
}

void CacheTest::init()
{
    // Each test gets a data root (and so a documents folder and caches) of its own.
    m_root = std::make_unique<QTemporaryDir>();
    // The cache folder is found below this directory, as unifiedExpiryRules() checks, so the
    // variable has to be set before anything in the test opens a cache.
    qputenv("NAVRI_DATA_DIR", m_root->path().toUtf8());
    UnifiedCacheManager::resetForTesting();
    ProfessionalCacheManager::resetForTesting();
    // The sweep timer runs on real time while the tests move only Clock, so six hours keeps it
    // from firing during a test. A test that wants a sweep shortens the interval or calls sweep()
    // itself.
    UnifiedCacheManager::setSweepIntervalMs(6 * kHour);
    ProfessionalCacheManager::setSweepIntervalMs(6 * kHour);
    Clock::setNowMs(kT0);
}

// QTest calls this after a failed test too, so a link override or a shifted clock does not reach
// the next one. AppConfig values are left as they were set: a connectivity test has to set those
// it depends on.
void CacheTest::cleanup()
{
    UnifiedCacheManager::resetForTesting();
    ProfessionalCacheManager::resetForTesting();
    ConnectivityProbe::instance()->setLinkOverrideForTesting(std::nullopt);
    ConnectivityService::instance()->resetForTesting();
    Clock::reset();
}

// ---- Box store

void CacheTest::boxValuesRoundTrip_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("null") << QJsonValue();
    QTest::newRow("true") << QJsonValue(true);
    QTest::newRow("false") << QJsonValue(false);
    QTest::newRow("zero") << QJsonValue(0);
    // Too large for 32 bits, so it comes back intact only if whole numbers keep their full width.
    QTest::newRow("ms timestamp") << QJsonValue(qint64(1'700'000'123'456LL));
    QTest::newRow("negative double") << QJsonValue(-2.75);
    QTest::newRow("empty text") << QJsonValue(QString());
    // Quotes and SQL text inside a value have to come back as plain characters, which holds only
    // if the value reaches the database as data and not as part of a statement.
    QTest::newRow("text with quotes, brackets, unicode")
        << QJsonValue(QStringLiteral("[\"Ömba\" {x}] ' ; DROP TABLE box_x; -- 🎬"));
    QTest::newRow("empty list") << QJsonValue(QJsonArray());
    QTest::newRow("empty map") << QJsonValue(QJsonObject());
    // The form of a cache entry, data beside a timestamp, with a null, a bare number and an inner
    // list among the records.
    QTest::newRow("nested") << QJsonValue(QJsonObject{
        {"data", QJsonArray{QJsonObject{{"id", "1"}, {"vjs", QJsonObject{{"name", "VJ Zarino"}}}}, 5, QJsonValue(),
                            true, QJsonArray{"a", 1.5}}},
        {"timestamp", qint64(1'700'000'000'000LL)}});
}

void CacheTest::boxValuesRoundTrip()
{
    QFETCH(QJsonValue, value);
    const QString folder = m_root->filePath("boxes");
    {
        // The inner scope closes this store before the folder is opened again, so the second half
        // of the test reads from the file and not through the connection that wrote it.
        BoxStore store(folder);
        QVERIFY(store.open());
        store.openBox("values")->put("k", value);
        QCOMPARE(store.box("values")->get("k"), value);
    }
    BoxStore reopened(folder);
    QVERIFY(reopened.open());
    // A store that was reset is empty. Checking this first keeps a lost database from looking like
    // a value that was decoded wrongly.
    QVERIFY(!reopened.wasReset());
    const QJsonValue back = reopened.openBox("values")->get("k");
    QCOMPARE(back, value);
    QCOMPARE(back.type(), value.type());
    QVERIFY(sameVariant(reopened.box("values")->getVariant("k"), value.toVariant()));
    // A missing key gives an invalid variant, while a stored null gives a valid one that holds
    // nullptr, so the two can be told apart.
    QVERIFY(!reopened.box("values")->getVariant("missing").isValid());
}

// Values are written from QVariant and read into QVariant without QJsonValue; the text and
// the values read must be what the QJsonValue path gives, or stored hashes and existing
// stores would no longer match.
void CacheTest::variantTextIsTheQJsonText_data()
{
    QTest::addColumn<QVariant>("value");
    // 2^53. Up to here each whole number has a double of its own; beyond it they are two apart,
    // which makes p53 + 2 the next double.
    const double p53 = 9007199254740992.0;
    QTest::newRow("record list") << QVariant(QVariantList{
        QVariantMap{{"id", "m1"}, {"rating", 7.5}, {"year", qlonglong(2021)}, {"vjs", QVariantMap{{"name", "VJ Zarino"}}},
                    {"tags", QStringList{"a", "b"}}, {"poster", QVariant::fromValue(nullptr)}, {"published", true}},
        5, "text", QVariantList{}, QVariantMap{}});
    // Whole numbers held as doubles are where the two writers could part, between plain digits and
    // an exponent or over the sign of -0.0. The texts must match byte for byte.
    QTest::newRow("whole doubles") << QVariant(QVariantList{1.0, -0.0, p53, -p53, p53 + 2, 6e15, 1e16, 1e15, 1.5e300});
    // Edges of the number types: ULLONG_MAX does not fit a signed 64-bit integer, 0.1f is not the
    // same number as the double 0.1, and NaN and infinity have no JSON form, so QJson turns them
    // into null.
    QTest::newRow("other numbers") << QVariant(QVariantList{0.1, 5e-324, 1e-7, 0.1f, int(-3), uint(4000000000u),
                                                             qlonglong(LLONG_MIN), qulonglong(ULLONG_MAX),
                                                             QVariant::fromValue(short(-2)),
                                                             QVariant::fromValue(ushort(7)), qQNaN(), qInf()});
    // An empty text, the characters with short escapes, control characters including a zero inside
    // the text, and surrogates without a partner, which have no valid UTF-8 form.
    QTest::newRow("texts") << QVariant(QVariantList{
        QString(), QStringLiteral("quote \" back \\ slash / tab \t nl \n cr \r bs \b ff \f"),
        QString(QChar(0)) + QChar(0x1f) + QChar(0x7f) + QStringLiteral("é € 🎬") + QChar(0x2028) + QChar(0xFFFF),
        QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" and ") + QChar(0xDC00), QString(QChar(0xDBFF))});
    // Keys sort by UTF-16 unit. The emoji begins with a unit in the 0xD800 range and so comes
    // before U+E000, although its code point is the higher one; a writer that sorted UTF-8 bytes
    // would swap the two.
    QTest::newRow("keys in order") << QVariant(QVariantMap{{"b", 1}, {"a\"", 2}, {"Z", 3}, {QString(QChar(0xE000)), 4},
                                                           {QStringLiteral("🎬"), 5}, {"", 6}});
    // Types JSON has no form for, which must be converted as QJsonValue::fromVariant() does. A
    // QVariantHash has no fixed order, so its keys have to be sorted before they are written.
    QTest::newRow("other types") << QVariant(QVariantList{QVariant(), QVariantHash{{"b", 1}, {"a", 2}},
                                                           QUrl("http://example.org/a b"), QByteArray("raw\x01"),
                                                           QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), QChar('x')});
    QTest::newRow("single text") << QVariant(QStringLiteral("movies"));
    QTest::newRow("single number") << QVariant(qlonglong(1'700'000'000'000LL));
    // A variant holding nullptr and an invalid variant are different values in Qt, but both are
    // written as null.
    QTest::newRow("null") << QVariant::fromValue(nullptr);
    QTest::newRow("nothing") << QVariant();
}

void CacheTest::variantTextIsTheQJsonText()
{
    QFETCH(QVariant, value);
    // The QJsonValue path supplies the expected text, and the same bytes then go to both decoders,
    // so a difference in reading cannot come from a difference in writing.
    const QByteArray text = Box::encode(QJsonValue::fromVariant(value));
    QCOMPARE(Box::encodeVariant(value), text);
    bool ok = false;
    QVERIFY(sameVariant(Box::decodeVariant(text, &ok), Box::decode(text).toVariant()));
    QVERIFY(ok);
}

// Texts the writer does not produce itself but a store may hold.
void CacheTest::storedTextReadsAsThroughQJson_data()
{
    QTest::addColumn<QByteArray>("text");
    // Whole values written with a fraction or an exponent. Whether each reads as an integer or as
    // a double must follow QJson, since sameVariant() tells the two apart.
    QTest::newRow("fraction of a whole number") << QByteArray("[2.0, -0.0, 1e2, 1.5e1]");
    QTest::newRow("exponent above 2^53") << QByteArray("{\"n\":1e+16}");
    // The first number is too big for 64 bits; the second is the lowest signed 64-bit value and
    // still fits.
    QTest::newRow("integer beyond 64 bits") << QByteArray("[123456789012345678901, -9223372036854775808]");
    // 5e-324 is the smallest double above zero, and 2.5e-308 lies just above the smallest one with
    // full precision, about 2.2e-308.
    QTest::newRow("smallest double") << QByteArray("[5e-324, 2.5e-308]");
    QTest::newRow("timestamp as a double") << QByteArray("{\"data\":[{\"k\":1.5}],\"timestamp\":1.7e12}");
    // The first text holds a proper escaped pair that makes one character; in the second the high
    // half is followed by a blank.
    QTest::newRow("unpaired high surrogate") << QByteArray(R"(["\ud83c\udfac", "\ud800 x"])");
    QTest::newRow("unpaired low surrogate") << QByteArray(R"(["\ud83c\udfac", "\udc00"])");
    QTest::newRow("name given twice") << QByteArray(R"({"a":1,"a":2})");
    QTest::newRow("blanks around a text") << QByteArray(" \"x\"\n");
    QTest::newRow("number out of range") << QByteArray("[1e400]");
    // The bytes spell U+D800 in the UTF-8 pattern, which UTF-8 does not allow for surrogates. The
    // next two rows are a character written in more bytes than it needs and one whose second byte
    // is missing.
    QTest::newRow("encoded surrogate") << QByteArray("[\"\xed\xa0\x80\"]");
    QTest::newRow("overlong form") << QByteArray("{\"\xc0\xaf\":1}");
    QTest::newRow("cut character") << QByteArray("\"\xc3\"");
    QTest::newRow("cut list") << QByteArray("[{\"id\":1},");
    QTest::newRow("two values") << QByteArray("1 2");
    // Read on two threads; the underflow is in the later half.
    QByteArray longList = "[";
    // Each row is 10 bytes, such as {"n":3.5}, with its comma, so 60000 rows make about 600,000
    // bytes, past the 512 KB (524,288) that the long-list test also asks of its texts.
    for (int i = 0; i < 60000; ++i)
        longList += "{\"n\":" + QByteArray::number(i % 10) + ".5},";
    QTest::newRow("underflow at the end of a long list") << longList + "{\"n\":1e-400}]";
}

void CacheTest::storedTextReadsAsThroughQJson()
{
    QFETCH(QByteArray, text);
    bool expectedOk = false;
    const QVariant expected = Box::decode(text, &expectedOk).toVariant();
    // Starts as the opposite of the expected result, so the comparison fails if decodeVariant()
    // leaves the flag untouched.
    bool ok = !expectedOk;
    const QVariant value = Box::decodeVariant(text, &ok);
    QCOMPARE(ok, expectedOk);
    // For a text that is refused only the refusal itself has to agree; what the variant holds then
    // is not compared.
    if (ok)
        QVERIFY(sameVariant(value, expected));
}

// Lists long enough for the decoder to share what repeats between rows (member names, short texts,
// small lists and objects, a row shape's name order) and to build them on two threads: every row
// must still read as Qt reads it, in its place, however little it differs from the rows before.
void CacheTest::longListsDecodeAsThroughQJson_data()
{
    QTest::addColumn<QByteArray>("text");
    // `rows` rows of `row(i)`, enough of them to pass 512 KB.
    auto list = [](int rows, const std::function<QByteArray(int)> &row) {
        QByteArray text = "[";
        // The comma goes before each row but the first, so the list ends without a trailing comma,
        // which JSON does not allow.
        for (int i = 0; i < rows; ++i)
            text += (i ? "," : "") + row(i);
        return text + "]";
    };
    // Ids and titles differ in every row while the other members repeat in short cycles: i % 4 and
    // i % 5 together give 20 different genre_ids lists. A row therefore mixes values that can be
    // shared with values that must not be.
    const QByteArray catalogue = list(4000, [](int i) {
        const QByteArray n = QByteArray::number(i);
        return "{\"id\":" + n + ",\"title\":\"Title " + n + "\",\"vjs\":{\"name\":\"VJ " + QByteArray::number(i % 3)
            + "\"},\"genre_ids\":[\"" + QByteArray::number(i % 4) + "\",\"" + QByteArray::number(i % 5)
            + "\"],\"published\":" + (i % 2 ? "true" : "false") + ",\"rating\":" + QByteArray::number(i % 7) + ".5"
            + ",\"poster\":null,\"created_at\":\"2024-06-" + QByteArray::number(10 + i % 3) + "\"}";
    });
    QTest::newRow("catalogue rows") << catalogue;
    // The same rows one level down, under "data" as the caches store them, so the long list is not
    // the outermost value.
    QTest::newRow("rows in a cache entry") << "{\"data\":" + catalogue + ",\"timestamp\":1700000000000}";
    // Small values alike but for a type, a name, the last member or a blank text; 1, true and
    // null hash alike.
    const QList<QByteArray> alike = {
        "[1]", "[true]", "[null]", "[\"1\"]", "[1,2]", "[1,3]", "[\"a\",\"b\"]", "[\"a\",\"c\"]", "[\"\"]", "[[1]]", "[]",
        "{\"a\":1}", "{\"b\":1}", "{\"a\":true}", "{\"a\":null}", "{\"a\":\"\"}", "{\"a\":1,\"b\":2}", "{\"b\":2,\"a\":1}",
        "{\"a\":1,\"a\":2}", "{\"a\":1,\"b\":2,\"c\":3,\"d\":4}", "{\"a\":1,\"b\":2,\"c\":3,\"d\":5}",
        "{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":5}", "{\"a\":[1]}", "{\"a\":{\"b\":1}}", "{}", "[0.5]", "[2.0]", "[1e2]",
        "[9223372036854775807]", "[18446744073709551615]", "[\"a text far longer than the shared short ones, made so\"]",
        "{\"a\":\"a text far longer than the shared short ones, made so\"}", "[\"\\u00e9\"]", "[\"\xc3\xa9\"]"};
    // `v` takes the 34 values in order and `w` in steps of seven from the fourth: row 0 pairs [1]
    // with ["1"], row 1 pairs [true] with []. A value wrongly taken for a look-alike seen earlier
    // then shows up in a definite row.
    QTest::newRow("small values alike") << list(18000, [&alike](int i) {
        return "{\"v\":" + alike.at(i % alike.size()) + ",\"w\":" + alike.at((i * 7 + 3) % alike.size()) + "}";
    });
    // Rows change their names, their order, their count and repeat a name now and then.
    const QList<QByteArray> shapes = {"\"a\":1,\"b\":2,\"c\":3", "\"a\":1,\"b\":2,\"c\":3", "\"c\":1,\"b\":2,\"a\":3",
                                      "\"a\":1,\"b\":2", "\"a\":1,\"b\":2,\"c\":3,\"d\":4", "\"a\":1,\"a\":2,\"c\":3",
                                      "\"a\":1,\"x\":2,\"c\":3", "", "\"b\":{\"a\":1,\"b\":2},\"a\":[{\"b\":1,\"a\":2}]"};
    // i / 3 keeps a shape for three rows before moving on, so a name order remembered from the row
    // before is right twice and then wrong. As the first two shapes are the same, that one runs
    // for six rows at the start of each cycle of 27.
    QTest::newRow("row shapes change") << list(36000, [&shapes](int i) {
        return "{" + shapes.at((i / 3) % shapes.size()) + "}";
    });
}

void CacheTest::longListsDecodeAsThroughQJson()
{
    QFETCH(QByteArray, text);
    // Guards the test data: if rows became shorter or fewer, the lists could fall below the size
    // at which the decoder uses two threads, and the test would pass without covering that.
    QVERIFY(text.size() > 512 * 1024);
    const QJsonDocument qt = QJsonDocument::fromJson(text);
    // Makes sure that Qt itself accepts the text, so the comparisons below have a real reference.
    QVERIFY(!qt.isNull());
    QVariant exact;
    QVERIFY(JsonDecoder::decodeAsQJson(text, &exact));
    QVERIFY(sameVariant(exact, qt.toVariant()));
    // The lenient form differs from Qt's only in the type of a whole number written as a fraction.
    QVariant fast;
    QVERIFY(JsonDecoder::decode(text, &fast));
    // Compared as compact text because sameVariant() would fail on the allowed difference between
    // 2 and 2.0, which have the same text once Qt has written them.
    QCOMPARE(QJsonDocument::fromVariant(fast).toJson(QJsonDocument::Compact), qt.toJson(QJsonDocument::Compact));
}

void CacheTest::boxKeysAndDeletes()
{
    BoxStore store(m_root->filePath("boxes"));
    QVERIFY(store.open());
    Box *a = store.openBox("a");
    Box *b = store.openBox("b");
    a->put("x", 1);
    a->put("y&z=1)", 2); // keys are bound values, never spliced
    a->put("x", 3);      // overwriting keeps the key's place
    b->put("x", "other box");
    // Keys come in the order they were first written. An overwrite that deleted the row and
    // inserted it again would move x behind the second key.
    QCOMPARE(a->keys(), (QStringList{"x", "y&z=1)"}));
    QCOMPARE(a->get("x"), QJsonValue(3));
    // Undefined and not null, so that a missing key differs from a stored null.
    QVERIFY(a->get("missing").isUndefined());
    a->remove("x");
    QVERIFY(!a->contains("x"));
    QCOMPARE(a->count(), 1);
    // Both boxes use the key x, so this shows that the removal above stayed inside its own box.
    QCOMPARE(b->get("x"), QJsonValue("other box"));
}

// Statements are kept between uses; a kept read must not hold on to the database as it was.
void CacheTest::readsSeeAnotherConnectionsWrites()
{
    const QString folder = m_root->filePath("boxes");
    // Two stores on one folder have separate connections, so what one of them writes reaches the
    // other only through the database.
    BoxStore first(folder);
    BoxStore second(folder);
    QVERIFY(first.open());
    QVERIFY(second.open());
    Box *mine = first.openBox("shared");
    Box *theirs = second.openBox("shared");
    mine->put("k", QJsonArray{1, 2, 3});
    // Leaves `mine` with a read statement that has been used. Were it not reset, its open read
    // would pin the database as it was, and the later read would still give the list instead of 4.
    QCOMPARE(mine->getVariant("k"), QVariant(QVariantList{1, 2, 3}));
    QVERIFY(mine->contains("k"));

    theirs->put("other", true);
    theirs->put("k", 4);
    QVERIFY(mine->contains("other"));
    QCOMPARE(mine->getVariant("k"), QVariant(qlonglong(4)));
    QSqlQuery checkpoint(QSqlDatabase::database(second.connectionName()));
    // A TRUNCATE checkpoint has to wait for readers and writers on other connections, and the
    // first column of its result is 1 if one of them blocked it. This catches a kept statement
    // that was never reset.
    QVERIFY(checkpoint.exec("PRAGMA wal_checkpoint(TRUNCATE)") && checkpoint.next());
    QCOMPARE(checkpoint.value(0).toInt(), 0); // not blocked by a reader
}

void CacheTest::boxNamesAreChecked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("valid");
    // SQL cannot bind an identifier the way it binds keys and values, so a box name has to be
    // checked itself. The rows accept lower-case letters, digits and underscores, and refuse the
    // empty name, capitals, quotes, blanks, semicolons and dashes.
    QTest::newRow("cache box") << "unified_data_cache" << true;
    QTest::newRow("digits") << "box2" << true;
    QTest::newRow("upper case") << "Movies" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("quote") << "a\"b" << false;
    QTest::newRow("statement") << "x; DROP TABLE box_a" << false;
    QTest::newRow("dash") << "a-b" << false;
}

void CacheTest::boxNamesAreChecked()
{
    QFETCH(QString, name);
    QFETCH(bool, valid);
    BoxStore store(m_root->filePath("boxes"));
    QVERIFY(store.open());
    bool threw = false;
    try {
        // Opening and the first write share the try block, so the test does not fix which of the
        // two refuses a bad name.
        store.openBox(name)->put("k", 1);
    } catch (const AppException &) {
        threw = true;
    }
    QCOMPARE(threw, !valid);
}

void CacheTest::garbageDatabaseIsEmptied()
{
    const QString folder = m_root->filePath("boxes");
    {
        BoxStore store(folder);
        QVERIFY(store.open());
        store.openBox("a")->put("k", 1);
    }
    // The first store went out of scope above, so the file is overwritten with no connection open
    // on it.
    QFile file(QDir(folder).filePath(BoxStore::fileName()));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(8192, '\x5a'));
    file.close();

    BoxStore store(folder);
    // A file that is no database does not make open() fail. The store starts again empty, and only
    // wasReset() tells the caller that the earlier content is gone.
    QVERIFY(store.open());
    QVERIFY(store.wasReset());
    Box *box = store.openBox("a");
    QCOMPARE(box->count(), 0);
    box->put("k", 2);
    QCOMPARE(box->get("k"), QJsonValue(2));
}

void CacheTest::killedWriterLeavesStoreThatOpens()
{
    const QString folder = m_root->filePath("crash");
    QProcess writer;
    // Starts this same executable again; main() sees --writer and passes the folder on to
    // runWriter().
    writer.start(QCoreApplication::applicationFilePath(), {"--writer", folder});
    QVERIFY(writer.waitForStarted());
    int written = 0;
    QVERIFY(waitUntil([&] {
        // Reads every line that has arrived and keeps the last, so `written` is the newest
        // finished write. Counting starts at 0: a value of 30 means that 31 puts are done.
        while (writer.canReadLine())
            written = writer.readLine().trimmed().toInt();
        return written >= 30;
    }, 60000));
    ::kill(writer.processId(), SIGKILL); // in the middle of one of its writes
    // Waits until the child is gone, so that its locks and open files cannot affect the store
    // opened next.
    QVERIFY(writer.waitForFinished());

    BoxStore store(folder);
    QVERIFY(store.open());
    // A write cut short has to be recovered from and not answered with an emptied store.
    QVERIFY(!store.wasReset());
    Box *box = store.openBox("crash_box");
    QVERIFY(box->count() > 0);
    // Each key holds a whole value, the old or the new one: fewer than 2000 rows would mean that
    // part of a put became visible.
    for (const QString &key : box->keys())
        QCOMPARE(box->get(key).toObject().value("rows").toArray().size(), 2000);
    box->put("after", true);
    QCOMPARE(box->get("after"), QJsonValue(true));
}

// A commit never copies the WAL into the database file (SQLite would, inside the commit that
// crosses 1000 pages), neither on the calling thread nor on the worker; closing the store does,
// and leaves no WAL behind.
void CacheTest::commitsLeaveTheDatabaseFileAlone()
{
    const QString folder = m_root->filePath("boxes");
    const QString file = QDir(folder).filePath(BoxStore::fileName());
    const QByteArray text = longText(512 * 1024);
    {
        BoxStore store(folder);
        // Puts the store's own checkpoints out of reach, so that if the database file grew during
        // the loop, a commit would have caused it.
        store.setCheckpointDelays(INT_MAX, INT_MAX);
        QVERIFY(store.open());
        Box *box = store.openBox("big");
        // Measured after the box has been opened, so that nothing written while setting up counts
        // as growth.
        const qint64 before = fileSize(file);
        for (int i = 0; i < 6; ++i) { // 6 MB: past SQLite's automatic threshold on each connection
            box->putEncoded(QStringLiteral("here%1").arg(i), text);
            run(box->putEncodedAsync(QStringLiteral("worker%1").arg(i), text));
        }
        QCOMPARE(fileSize(file), before);
        // Twelve texts of 512 KB have been written and the database file has not grown, so all of
        // them must be in the WAL.
        QVERIFY(fileSize(file + "-wal") > 12 * text.size());
        QByteArray back;
        // Written on the worker and read here on the calling thread while the value is still only
        // in the WAL, so one connection's commits are visible to the other.
        QVERIFY(box->getEncoded("worker5", &back));
        QCOMPARE(back, text);
    }
    QVERIFY(!QFile::exists(file + "-wal"));
    QVERIFY(fileSize(file) > 12 * text.size());
    BoxStore reopened(folder);
    QVERIFY(reopened.open());
    QCOMPARE(reopened.openBox("big")->count(), 12);
}

// An app that never quits: passive checkpoints keep the WAL from growing with every write, once
// writes settle and, while they go on without a pause, at the latest delay.
void CacheTest::walStaysBoundedWhileWritesGoOn()
{
    const QString folder = m_root->filePath("boxes");
    const QString wal = QDir(folder).filePath(BoxStore::fileName()) + "-wal";
    BoxStore store(folder);
    // The first delay is the pause after which writes count as settled, the second the longest a
    // checkpoint is put off while they go on. Here only the first, 30, can run out between bursts.
    store.setCheckpointDelays(30, 60000);
    QVERIFY(store.open());
    Box *box = store.openBox("big");
    qint64 largest = 0;
    for (int i = 0; i < 60; ++i) { // 15 MB in all, in bursts of 2.5 MB
        // Five keys are overwritten in turn with a letter that moves on each time, so key 0 gets
        // 'a' and five writes later 'f'. Each overwrite thus changes its pages and really adds to
        // the WAL.
        run(box->putEncodedAsync(QString::number(i % 5), longText(256 * 1024, char('a' + i % 26))));
        largest = qMax(largest, fileSize(wal));
        // Ends a burst of ten writes and waits for the counter to rise, so that the next burst
        // starts after a checkpoint.
        if (i % 10 == 9) {
            const int done = store.checkpointsDone();
            QVERIFY(waitUntil([&] { return store.checkpointsDone() > done; }));
        }
    }
    // Somewhat more than two bursts of 2.5 MB. Without checkpoints the WAL would come to hold all
    // 15 MB.
    QVERIFY2(largest < 6 * 1024 * 1024, qPrintable(QString::number(largest)));
    QCOMPARE(box->count(), 5);

    // Writes without a pause long enough to settle.
    store.setCheckpointDelays(60000, 100);
    const int done = store.checkpointsDone();
    QElapsedTimer clock;
    clock.start();
    // Writes go on without a break until a checkpoint is counted; the 20-second limit makes a
    // missing one a failure and not an endless loop.
    while (store.checkpointsDone() == done && clock.elapsed() < 20000)
        run(box->putEncodedAsync("busy", QByteArray::number(clock.elapsed())));
    QVERIFY(store.checkpointsDone() > done);
}

// When the application quits, the WAL of a store that stays open goes into the database file.
void CacheTest::quitEmptiesTheWal()
{
    const QString folder = m_root->filePath("boxes");
    const QString file = QDir(folder).filePath(BoxStore::fileName());
    BoxStore store(folder);
    // Neither delay can run out within the test, so it must be quitting that empties the WAL.
    store.setCheckpointDelays(60000, 60000);
    QVERIFY(store.open());
    Box *box = store.openBox("big");
    const QByteArray text = longText(256 * 1024);
    run(box->putEncodedAsync("worker", text));
    // One value was written on the worker and one is written here, so both connections have a
    // commit in the WAL when the application quits.
    box->putEncoded("here", "1");
    QVERIFY(fileSize(file + "-wal") > text.size());
    // exit() has an effect only while an event loop is running, so it is queued and runs once
    // exec() has started.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    // fileSize() gives 0 for an empty file and for a missing one, so the WAL may have been cut to
    // nothing or removed.
    QCOMPARE(fileSize(file + "-wal"), 0);
    QVERIFY(fileSize(file) > text.size());
    QByteArray back;
    // The store is still open after the checkpoint at quit and must go on serving reads.
    QVERIFY(box->getEncoded("worker", &back));
    QCOMPARE(back, text);
}

// ---- Unified cache

void CacheTest::unifiedExpiryRules()
{
    int calls = 0;
    const QVariantList stored = records({1, 2});
    QCOMPARE(readList("movies_content_translated", &calls, 24 * kHour, stored), stored);
    QCOMPARE(calls, 1);
    QCOMPARE(UnifiedCacheManager::cacheFolder(), m_root->path() + "/documents/navri_cache");
    QVERIFY(QFile::exists(UnifiedCacheManager::cacheFolder() + "/boxes.sqlite"));

    // Next run, 23 hours later: a 24-hour read is served from disk.
    Clock::advanceMs(23 * kHour);
    // Drops what is in memory, so the next read can be answered without a fetch only from disk.
    UnifiedCacheManager::resetForTesting();
    QCOMPARE(readList("movies_content_translated", &calls), stored);
    QCOMPARE(calls, 1);

    // The copy put into memory got the read's time: 20 hours on (43 h after writing) memory still
    // serves it although the disk entry is past 24 hours.
    Clock::advanceMs(20 * kHour);
    QCOMPARE(readList("movies_content_translated", &calls), stored);
    QCOMPARE(calls, 1);

    // Next run: a 2-hour read finds the (43-hour-old) entry too old and deletes it, so a failing
    // fetch has no stale copy to fall back on.
    UnifiedCacheManager::resetForTesting();
    const QString sk = UnifiedCacheManager::storageKey("movies_content_translated");
    try {
        run(UnifiedCacheManager::cacheOrFetch<QVariantList>(
            "movies_content_translated", [&calls] { return failWith<QVariantList>(&calls, "offline"); }, false,
            2 * kHour, false));
        // QFAIL returns from the test and does not throw, so the catch below cannot swallow it.
        QFAIL("expected the fetch failure");
    } catch (const AppException &e) {
        // text() puts "Exception: " before the message given to the constructor.
        QCOMPARE(e.text(), QStringLiteral("Exception: offline"));
    }
    QCOMPARE(calls, 2);
    QVERIFY(!UnifiedCacheManager::dataBox()->contains(sk));
}

void CacheTest::refreshServesOldCopyWhenFetchFails()
{
    int calls = 0;
    const QVariantList stored = records({7});
    readList("genres_data_all", &calls, 24 * kHour, stored);
    // Three weeks makes the copy older than any expiration used in these tests.
    Clock::advanceMs(21 * 24 * kHour);

    // The true asks for a refresh: the fetch comes first and the stored copy is the fallback
    // whatever its age. This differs from the expired read in unifiedExpiryRules(), where the
    // entry is deleted before the fetch.
    const QVariantList old = run(UnifiedCacheManager::cacheOrFetch<QVariantList>(
        "genres_data_all", [&calls] { return failWith<QVariantList>(&calls, "Connection refused"); }, true));
    QCOMPARE(old, stored);
    QCOMPARE(calls, 2);

    // Without a stored copy the fetch's own failure reaches the caller.
    QVERIFY_THROWS_EXCEPTION(AppException, run(UnifiedCacheManager::cacheOrFetch<QVariantList>(
        "never_stored", [&calls] { return failWith<QVariantList>(&calls, "Connection refused"); }, true)));
}

void CacheTest::hundredAndFirstKeyEvictsFirst()
{
    int calls = 0;
    // Fills memory to exactly its limit of 100 entries, in the known order key_0 to key_99.
    for (int i = 0; i < 100; ++i)
        readList(QStringLiteral("key_%1").arg(i), &calls, 24 * kHour, records({i}));
    QCOMPARE(calls, 100);
    QCOMPARE(readList("key_0", &calls), records({0})); // a memory hit a moment ago …
    QCOMPARE(calls, 100);
    readList("key_100", &calls, 24 * kHour, records({100}));
    QVERIFY(!UnifiedCacheManager::memoryContains("key_0")); // … is still the first out
    QVERIFY(UnifiedCacheManager::memoryContains("key_1"));
    QCOMPARE(UnifiedCacheManager::memoryStorageKeys().size(), 100);
    // The disk copy stays.
    QCOMPARE(readList("key_0", &calls), records({0}));
    // The 100 first reads and key_100 make 101; key_0 came back from disk without a fetch although
    // memory had dropped it.
    QCOMPARE(calls, 101);
}

void CacheTest::equalContentRefreshesTimestampAndReturnsStoredCopy()
{
    // A non-map element shows which copy comes back: the stored one is read through the
    // conversion of record lists and has it wrapped.
    const QVariantList fetched{QVariantMap{{"id", "1"}}, 5};
    const QVariantList storedForm{QVariantMap{{"id", "1"}}, QVariantMap{{"data", 5}}};
    int calls = 0;
    const auto fetch = [&calls, fetched] { return give(&calls, fetched); };
    // Nothing is stored yet, so the value comes back as fetched, with the bare 5. The calls below
    // find equal content and return the stored form with the 5 wrapped.
    QCOMPARE(run(UnifiedCacheManager::cacheOrFetch<QVariantList>("vjs_content_all", fetch, true, {}, true)), fetched);
    const QString sk = UnifiedCacheManager::storageKey("vjs_content_all");
    QCOMPARE(UnifiedCacheManager::storedHash("vjs_content_all"),
             UnifiedCacheManager::contentHash(QJsonDocument(QJsonArray::fromVariantList(fetched)).toJson(QJsonDocument::Compact)));
    // The hash box uses the caller's key as it is, while the data box uses the form that
    // storageKey() gives.
    QCOMPARE(UnifiedCacheManager::hashBox()->get("vjs_content_all").toString(),
             UnifiedCacheManager::storedHash("vjs_content_all"));

    Clock::advanceMs(kHour);
    QCOMPARE(run(UnifiedCacheManager::cacheOrFetch<QVariantList>("vjs_content_all", fetch, true, {}, true)), storedForm);
    QCOMPARE(calls, 2);
    const QJsonObject entry = UnifiedCacheManager::dataBox()->get(sk).toObject();
    // Equal content still counts as a successful refresh: the entry gets the new time, which
    // starts its expiry afresh.
    QCOMPARE(entry.value("timestamp").toInteger(), kT0 + kHour);
    // On disk the 5 is stored unwrapped; the {"data": 5} form arises only when the entry is read
    // as a record list.
    QCOMPARE(entry.value("data").toArray(), QJsonArray::fromVariantList(fetched));

    // The hash is kept across runs.
    UnifiedCacheManager::resetForTesting();
    Clock::advanceMs(kHour);
    QCOMPARE(run(UnifiedCacheManager::cacheOrFetch<QVariantList>("vjs_content_all", fetch, true, {}, true)), storedForm);
    QCOMPARE(UnifiedCacheManager::dataBox()->get(sk).toObject().value("timestamp").toInteger(), kT0 + 2 * kHour);
}

void CacheTest::equalContentLeavesStoredDataAsItIs()
{
    int calls = 0;
    const QVariantList value = records({1, 2});
    const auto fetch = [&calls, value] { return give(&calls, value); };
    run(UnifiedCacheManager::cacheOrFetch<QVariantList>("movies_all", fetch, true, {}, true));
    const QString sk = UnifiedCacheManager::storageKey("movies_all");
    Box *box = UnifiedCacheManager::dataBox();

    // The stored text, equal in content, laid out otherwise than the cache writes it: a
    // rewrite of the data would show as a changed layout.
    QByteArray data;
    QVERIFY(box->getEncoded(sk, &data));
    // {"data": is 8 characters long, so this cuts out the list between it and the timestamp
    // member. No text in these records contains a comma, so widening each comma leaves valid JSON
    // with the same content.
    data = data.mid(8, data.lastIndexOf(",\"timestamp\":") - 8).replace(",", " , ");
    box->putEncoded(sk, "{\"data\": " + data + ",\"timestamp\":" + QByteArray::number(kT0) + "}");

    Clock::advanceMs(kHour);
    QCOMPARE(run(UnifiedCacheManager::cacheOrFetch<QVariantList>("movies_all", fetch, true, {}, true)), value);
    QByteArray stored;
    QVERIFY(box->getEncoded(sk, &stored));
    // Only the digits of the timestamp may differ. The blanks put in above are still there, so the
    // list was not written a second time.
    QCOMPARE(stored, "{\"data\": " + data + ",\"timestamp\":" + QByteArray::number(kT0 + kHour) + "}");

    // The sweep deletes entries but not their hashes: equal content with no entry writes it.
    box->remove(sk);
    // The hash still matches but there is no entry to give a new time to, so the cache has to
    // write the whole value; trusting the hash alone would leave nothing on disk.
    QCOMPARE(run(UnifiedCacheManager::cacheOrFetch<QVariantList>("movies_all", fetch, true, {}, true)), value);
    QCOMPARE(box->getVariant(sk).toMap().value("data").toList(), value);
    QCOMPARE(calls, 3);
}

void CacheTest::changedContentIsRewritten()
{
    int calls = 0;
    QVariantList value = records({1});
    // `value` is captured by reference, so assigning to it below changes what the next fetch
    // returns.
    const auto fetch = [&calls, &value] { return give(&calls, value); };
    run(UnifiedCacheManager::cacheOrFetch<QVariantList>("k", fetch, true, {}, true));
    const QString firstHash = UnifiedCacheManager::storedHash("k");
    value = records({1, 2});
    QCOMPARE(run(UnifiedCacheManager::cacheOrFetch<QVariantList>("k", fetch, true, {}, true)), value);
    QVERIFY(UnifiedCacheManager::storedHash("k") != firstHash);
    // The next read then has to come from disk, which shows that the new list was stored there and
    // not just kept in memory.
    UnifiedCacheManager::resetForTesting();
    QCOMPARE(readList("k", &calls), value);
    QCOMPARE(calls, 2);
}

// A large entry (a catalogue) is decoded on a worker thread, a small one where it is read: both
// come back alike.
void CacheTest::recordListsFromDisk_data()
{
    QTest::addColumn<int>("extraRecords");
    QTest::newRow("small entry") << 0;
    QTest::newRow("large entry") << 3000;
}

void CacheTest::recordListsFromDisk()
{
    QFETCH(int, extraRecords);
    int calls = 0;
    QVariantList mixed{QVariantMap{{"id", "1"}, {"vjs", QVariantMap{{"name", "VJ Omba"}}}}, 5, "text",
                       QVariantList{1, 2}, QVariant::fromValue(nullptr)};
    // The numbers are chosen to survive JSON with their types: 0.5 + i is never whole, so it stays
    // a double, and the year is a qlonglong, the type in which whole numbers are read back.
    for (int i = 0; i < extraRecords; ++i)
        mixed.append(QVariantMap{{"id", QString::number(i)}, {"rating", 0.5 + i}, {"year", qlonglong(1990 + i % 30)}});
    QCOMPARE(readList("mixed", &calls, 24 * kHour, mixed), mixed); // fresh: as fetched
    UnifiedCacheManager::resetForTesting();
    const QVariantList back = readList("mixed", &calls);
    QCOMPARE(calls, 1);
    QCOMPARE(back.size(), 5 + extraRecords);
    // The five leading elements are checked one by one below; from index 5 on, each record must
    // match in type as well as in value.
    for (int i = 5; i < back.size(); ++i)
        QVERIFY2(sameVariant(back.at(i), mixed.at(i)), qPrintable(QString::number(i)));
    QCOMPARE(back.at(0), mixed.at(0));
    QCOMPARE(back.at(0).typeId(), QMetaType::QVariantMap);
    // An element that is not a map comes back wrapped as {"data": element}, so a reader of record
    // lists gets a map for each entry.
    QCOMPARE(back.at(1), QVariant(QVariantMap{{"data", 5}}));
    QCOMPARE(back.at(2), QVariant(QVariantMap{{"data", "text"}}));
    QCOMPARE(back.at(3), QVariant(QVariantMap{{"data", QVariantList{1, 2}}}));
    QCOMPARE(back.at(4).toMap().value("data").isNull(), true);
}

void CacheTest::wrongStoredTypeIsDeletedAndFetched()
{
    int calls = 0;
    run(UnifiedCacheManager::cacheOrFetch<QVariantMap>(
        "shape", [&calls] { return give(&calls, QVariantMap{{"not", "a list"}}); }));
    UnifiedCacheManager::resetForTesting();
    const QString sk = UnifiedCacheManager::storageKey("shape");
    // Has to be registered before the read that logs it. QTest also fails the test if the message
    // never comes, so this checks the warning as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("⚠️ Cache type conversion error for %1: stored value is a map, not QVariantList").arg(sk)));
    QTest::ignoreMessage(QtWarningMsg, "⚠️ Expected type: QVariantList");
    QCOMPARE(readList("shape", &calls, 24 * kHour, records({3})), records({3}));
    QCOMPARE(calls, 2);
}

void CacheTest::sweepDeletesOldEntriesOnItsTimer()
{
    int calls = 0;
    readList("old", &calls, 24 * kHour, records({1}));
    Clock::advanceMs(2 * kHour);
    readList("young", &calls, 24 * kHour, records({2}));
    // The genre list is read with 7 days, but the sweep always uses 24 hours.
    Clock::advanceMs(22 * kHour + kMinute);

    // Shortened only after the entries have aged, so the first sweep to run already sees the final
    // ages.
    UnifiedCacheManager::setSweepIntervalMs(30);
    QVERIFY(UnifiedCacheManager::isSweepTimerActive());
    Box *box = UnifiedCacheManager::dataBox();
    QVERIFY(waitUntil([&] { return !box->contains(UnifiedCacheManager::storageKey("old")); }));
    QVERIFY(box->contains(UnifiedCacheManager::storageKey("young")));
    QVERIFY(!UnifiedCacheManager::memoryContains("old"));
    QVERIFY(UnifiedCacheManager::memoryContains("young"));
}

void CacheTest::garbageCacheFileAppGoesOn()
{
    int calls = 0;
    readList("movies", &calls, 24 * kHour, records({1}));
    // Lets go of the database before its file is overwritten below.
    UnifiedCacheManager::resetForTesting();
    const QString file = UnifiedCacheManager::cacheFolder() + "/boxes.sqlite";
    // The WAL and its index belong to the database being replaced; if they stayed, SQLite could
    // take pages from them into the new file.
    QFile::remove(file + "-wal");
    QFile::remove(file + "-shm");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("this is not a database, it was overwritten by something else entirely");
    f.close();

    // The fetch offers record 2 where the lost entry held record 1, so the result shows that
    // nothing old was served.
    QCOMPARE(readList("movies", &calls, 24 * kHour, records({2})), records({2}));
    QCOMPARE(calls, 2);
    UnifiedCacheManager::resetForTesting();
    // One more restart: this hit shows that the store made in place of the broken file keeps its
    // data.
    QCOMPARE(readList("movies", &calls), records({2}));
    QCOMPARE(calls, 2);
}

void CacheTest::failedInitialisationCountsAsDone()
{
    // The cache folder's place is taken by a file: the folder cannot be made.
    QDir().mkpath(m_root->path() + "/documents");
    QFile blocker(m_root->path() + "/documents/navri_cache");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // All three are called before any is awaited, as when several callers need the cache at
    // startup; each of them has to finish although the folder cannot be made.
    std::vector<QCoro::Task<>> inits;
    for (int i = 0; i < 3; ++i)
        inits.push_back(UnifiedCacheManager::initialize());
    for (auto &t : inits)
        run(std::move(t));
    QVERIFY(UnifiedCacheManager::isInitialized());
    // Being initialised does not promise that there are boxes: after a failure dataBox() is null,
    // so code that uses it has to check.
    QVERIFY(!UnifiedCacheManager::dataBox());
    // Without boxes a fetched value is still returned (and kept in memory for the run); a
    // failed fetch is the fetch's own failure.
    int calls = 0;
    // Both ways of storing are tried, with and without the content comparison, since the second
    // would also have to reach the hash box.
    for (const bool checkContentChange : {false, true}) {
        const QString key = checkContentChange ? "genres" : "movies";
        QCOMPARE(run(UnifiedCacheManager::cacheOrFetch<QVariantList>(
                     key, [&calls] { return give(&calls, records({7})); }, true, {}, checkContentChange)),
                 records({7}));
        QVERIFY(UnifiedCacheManager::memoryContains(key));
    }
    QCOMPARE(calls, 2);
    try {
        run(UnifiedCacheManager::cacheOrFetch<QVariantList>(
            "series", []() -> QCoro::Task<QVariantList> {
                throw AppException("backend unreachable");
                co_return QVariantList{};
            }));
        QFAIL("a failed fetch without boxes succeeded");
    } catch (const AppException &e) {
        QCOMPARE(e.text(), QString("Exception: backend unreachable"));
    }
}

// ---- Priority cache

void CacheTest::priorityCacheWindow_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("served");
    // The limit is 4 hours; the two rows lie one minute on either side of it.
    QTest::newRow("3 h 59 min") << 3 * kHour + 59 * kMinute << true;
    QTest::newRow("4 h 1 min") << 4 * kHour + kMinute << false;
}

void CacheTest::priorityCacheWindow()
{
    QFETCH(qint64, age);
    QFETCH(bool, served);
    int calls = 0;
    // The argument is worked out before give() counts the call, so with `calls` at 0 the fetch
    // returns records({1}).
    const auto fetch = [&calls] { return give(&calls, records({calls + 1})); };
    run(ProfessionalCacheManager::fetchOrCache<QVariantList>("vjs_list", fetch));
    // No priority is passed, so the item is stored with `normal`, as a number.
    QCOMPARE(ProfessionalCacheManager::dataBox()->get(ProfessionalCacheManager::storageKey("vjs_list"))
                 .toObject().value("priority").toInt(), int(CachePriority::normal));
    for (bool restart : {false, true}) { // from memory, then from disk
        if (restart)
            ProfessionalCacheManager::resetForTesting();
        // Set from kT0 and not advanced, so the item has the same age in the memory round and in
        // the disk round.
        Clock::setNowMs(kT0 + age);
        calls = 0;
        const QVariantList got = run(ProfessionalCacheManager::fetchOrCache<QVariantList>("vjs_list", fetch));
        QCOMPARE(calls, served ? 0 : 1);
        if (!served) {
            // The stale item was deleted on read; the fresh one replaced it.
            QCOMPARE(got, records({1}));
            // The fresh item carries the new time, so a round after a restart would be served and
            // could not show expiry.
            break;
        }
    }
}

void CacheTest::priorityCacheNullIsAMiss()
{
    int calls = 0;
    const auto fetch = [&calls] { return give(&calls, QVariant::fromValue(nullptr)); };
    run(ProfessionalCacheManager::fetchOrCache<QVariant>("nothing", fetch));
    // The null is stored, and yet the second call fetches again: what makes it a miss is the value
    // that is read and not a missing entry.
    QVERIFY(ProfessionalCacheManager::dataBox()->contains(ProfessionalCacheManager::storageKey("nothing")));
    run(ProfessionalCacheManager::fetchOrCache<QVariant>("nothing", fetch));
    QCOMPARE(calls, 2);
}

void CacheTest::priorityCacheItemWithoutPriorityReadsLow()
{
    // Nothing has been fetched yet, so the box has to be opened before an item can be put into it
    // directly.
    run(ProfessionalCacheManager::initialize());
    ProfessionalCacheManager::dataBox()->put(ProfessionalCacheManager::storageKey("legacy"),
                                             QJsonObject{{"data", QJsonArray{QJsonObject{{"id", "4"}}}},
                                                         {"timestamp", kT0}});
    const CacheItem item = CacheItem::fromJson(
        ProfessionalCacheManager::dataBox()->get(ProfessionalCacheManager::storageKey("legacy")).toObject());
    QCOMPARE(int(item.priority), int(CachePriority::low));
    QCOMPARE(priorityName(item.priority), QStringLiteral("CachePriority.low"));
    int calls = 0;
    // The item is recent, so it is served from disk as record 4; record 9 from the fetcher would
    // mean that a missing priority made the item unreadable.
    QCOMPARE(run(ProfessionalCacheManager::fetchOrCache<QVariantList>(
                 "legacy", [&calls] { return give(&calls, records({9})); })),
             (QVariantList{QVariantMap{{"id", "4"}}}));
    QCOMPARE(calls, 0);
}

void CacheTest::priorityCacheEvictionKeepsDiskCopy()
{
    int calls = 0;
    // The bound is inclusive: 101 keys, one more than memory holds, which pushes out k0.
    for (int i = 0; i <= 100; ++i) {
        run(ProfessionalCacheManager::fetchOrCache<QVariantList>(
            QStringLiteral("k%1").arg(i), [&calls, i] { return give(&calls, records({i})); }));
    }
    QVERIFY(!ProfessionalCacheManager::memoryContains("k0"));
    QVERIFY(ProfessionalCacheManager::memoryContains("k1"));
    // The fetcher would return record -1, so getting record 0 back proves that the copy on disk
    // was used.
    QCOMPARE(run(ProfessionalCacheManager::fetchOrCache<QVariantList>(
                 "k0", [&calls] { return give(&calls, records({-1})); })),
             records({0}));
    QCOMPARE(calls, 101);
}

void CacheTest::priorityCacheFetchFailure()
{
    int calls = 0;
    QVERIFY_THROWS_EXCEPTION(AppException, run(ProfessionalCacheManager::fetchOrCache<QVariantList>(
        "none", [&calls] { return failWith<QVariantList>(&calls, "offline"); })));
    // The sweep removes items past 4 hours from disk and memory.
    run(ProfessionalCacheManager::fetchOrCache<QVariantList>("old", [&calls] { return give(&calls, records({1})); }));
    Clock::advanceMs(4 * kHour + kMinute);
    run(ProfessionalCacheManager::sweep());
    QVERIFY(!ProfessionalCacheManager::memoryContains("old"));
    QVERIFY(!ProfessionalCacheManager::dataBox()->contains(ProfessionalCacheManager::storageKey("old")));
}

void CacheTest::dataFetchServiceMergesRequests()
{
    int calls = 0;
    const auto fetch = [&calls] { return giveLater(&calls, records({1, 2}), 50); };
    // Both tasks are made before either is awaited, and the fetch waits 50 ms, so the second
    // request comes while the first is still under way and has to join it.
    auto first = DataFetchService::fetchMovieData("vj_7_movies", fetch);
    auto second = DataFetchService::fetchMovieData("vj_7_movies", fetch);
    QCOMPARE(DataFetchService::pendingCount(), 1);
    QCOMPARE(run(std::move(first)), records({1, 2}));
    QCOMPARE(run(std::move(second)), records({1, 2}));
    QCOMPARE(calls, 1);
    // The pending entry must go once the fetch is done, or a later request would join one that is
    // already finished.
    QCOMPARE(DataFetchService::pendingCount(), 0);
    QVERIFY(ProfessionalCacheManager::memoryContains(DataFetchService::cacheKey("vj_7_movies")));
}

// ---- Connectivity

void CacheTest::connectivityStatuses_data()
{
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("backendUrl");
    QTest::addColumn<ConnectivityStatus>("expected");
    // Names under .invalid are reserved and never resolve, so these rows do not depend on the
    // network the test runs in.
    const QString backend = "http://no-such-backend.invalid:54321";
    QTest::newRow("link and a resolving host") << true << "localhost" << backend << ConnectivityStatus::connected;
    QTest::newRow("link, host does not resolve")
        << true << "no-such-host.invalid" << backend << ConnectivityStatus::disconnected;
    QTest::newRow("no link at all") << false << "localhost" << backend << ConnectivityStatus::disconnected;
    // Without a probe host the backend's host is looked up.
    QTest::newRow("no probe host, backend host resolves")
        << true << "" << "http://localhost:54321/" << ConnectivityStatus::connected;
    QTest::newRow("no probe host, backend host does not resolve")
        << true << "" << backend << ConnectivityStatus::disconnected;
    QTest::newRow("no probe host, no backend address") << true << "" << "" << ConnectivityStatus::disconnected;
}

void CacheTest::connectivityStatuses()
{
    QFETCH(bool, link);
    QFETCH(QString, host);
    QFETCH(QString, backendUrl);
    QFETCH(ConnectivityStatus, expected);
    ConnectivityProbe::instance()->setLinkOverrideForTesting(link);
    AppConfig::instance().set("connectivity.probeHost", host);
    AppConfig::instance().set("backend.url", backendUrl);
    auto *service = ConnectivityService::instance();
    // Puts the service back to `checking`, so that the status compared at the end comes from this
    // row's check and not from the row before.
    service->resetForTesting();
    QCOMPARE(service->currentStatus(), ConnectivityStatus::checking);
    QElapsedTimer timer;
    timer.start();
    run(service->checkConnectivity());
    // A lookup without an answer must be given up at its time limit; the extra second allows for a
    // slow machine.
    QVERIFY2(timer.elapsed() < ConnectivityService::kLookupTimeoutMs + 1000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(service->currentStatus(), expected);
}

void CacheTest::connectivityEmitsOnlyChanges()
{
    ConnectivityProbe::instance()->setLinkOverrideForTesting(true);
    AppConfig::instance().set("connectivity.probeHost", "localhost");
    auto *service = ConnectivityService::instance();
    service->resetForTesting();
    QSignalSpy spy(service, &ConnectivityService::statusChanged);
    // Checks the log line as well as hiding it: the test fails if the message does not appear.
    QTest::ignoreMessage(QtDebugMsg, "Connectivity status changed: ConnectivityStatus.connected");
    run(service->checkConnectivity());
    // Ends in the same status as the check before it, so the count of 1 below shows that only a
    // change is signalled.
    run(service->checkConnectivity());
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<ConnectivityStatus>(), ConnectivityStatus::connected);

    // A listener that starts now hears nothing until the status changes.
    QSignalSpy late(service, &ConnectivityService::statusChanged);
    run(service->checkConnectivity());
    QCOMPARE(late.count(), 0);
    QVERIFY(service->isConnected());
}

void CacheTest::connectivityRechecksOnLinkChange()
{
    ConnectivityProbe::instance()->setLinkOverrideForTesting(true);
    AppConfig::instance().set("connectivity.probeHost", "localhost");
    auto *service = ConnectivityService::instance();
    service->resetForTesting();
    // Makes the first check; from here on the test never calls checkConnectivity() itself, so
    // later changes must come from the service following the link.
    run(service->initialize());
    QCOMPARE(service->currentStatus(), ConnectivityStatus::connected);
    ConnectivityProbe::instance()->setLinkOverrideForTesting(false); // the cable is pulled
    // The new check runs asynchronously after the link has changed, so the status is waited for
    // and not read at once.
    QVERIFY(waitUntil([&] { return service->currentStatus() == ConnectivityStatus::disconnected; }));
    ConnectivityProbe::instance()->setLinkOverrideForTesting(true);
    QVERIFY(waitUntil([&] { return service->currentStatus() == ConnectivityStatus::connected; }));
}

// The writer branch comes before the QCoreApplication below because runWriter() creates its own
// and a process may have only one. It needs the folder as its second argument, hence argc >= 3;
// any other arguments go on to QTest.
int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(argc, argv);
    QCoreApplication app(argc, argv);
    CacheTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cache.moc"
