// The backend client and SupabaseService against the in-process stand-in backend, over real HTTP.
// Run inside scripts/with-keyring.sh so the session store has a keyring to write to.

#include <DevServer.h>
#include <HttpTypes.h>
#include <QtQml/QQmlExtensionPlugin>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>
#include <time.h>

#include "TestSupport.h"
#include "constants/AvatarConstants.h"
#include "core/backend/BackendClient.h"
#include "core/backend/BackendQueries.h"
#include "core/platform/AppConfig.h"
#include "core/platform/CredentialStore.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/account/AuthService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/Clock.h"

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace navri::dev;
namespace {

// Runs a task to its end. Its failure is caught inside a coroutine and rethrown here: a failure
// that reached QCoro::waitFor itself would leave its event loop running for ever.
template<typename T>
T run(QCoro::Task<T> &&task)
{
    std::exception_ptr error;
    auto wrapped = [](QCoro::Task<T> t, std::exception_ptr *error) -> QCoro::Task<std::optional<T>> {
        try {
            T value = co_await t;
            co_return value;
        } catch (...) {
            *error = std::current_exception();
        }
        co_return std::nullopt;
    }(std::move(task), &error);
    std::optional<T> result = QCoro::waitFor(wrapped);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

void run(QCoro::Task<> &&task)
{
    std::exception_ptr error;
    auto wrapped = [](QCoro::Task<> t, std::exception_ptr *error) -> QCoro::Task<bool> {
        try {
            co_await t;
        } catch (...) {
            *error = std::current_exception();
        }
        co_return true;
    }(std::move(task), &error);
    QCoro::waitFor(wrapped);
    if (error)
        std::rethrow_exception(error);
}

// The text of the failure a task ends with, or "" when it succeeds.
template<typename T>
QString failureOf(QCoro::Task<T> &&task)
{
    try {
        run(std::move(task));
    } catch (const AppException &e) {
        return e.text();
    } catch (...) {
        return QStringLiteral("non-AppException failure");
    }
    return QString();
}

QStringList ids(const ContentRecordList &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.value(QStringLiteral("id")).toString();
    return out;
}

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull() || v.metaType().id() == QMetaType::Nullptr;
}

// The machine's time zone for a while (a POSIX TZ text: "JST-9" is UTC+9, "EST5" UTC-5).
class ZoneScope
{
public:
    explicit ZoneScope(const char *tz) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// The order in which rows' text values of `key` identify them, e.g. the movie ids of a list.
int indexOf(const ContentRecordList &rows, const QString &key, const QString &value)
{
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].value(key).toString() == value)
            return i;
    return -1;
}

} // namespace

class TestBackend : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_serverDir;
    DevServer m_server;
    BackendClient *client() { return BackendClient::instance(); }

    QString signUpUser(const QString &email)
    {
        const AuthResponse r = run(SupabaseService::signUp(email, QStringLiteral("secret-pass-1")));
        return r.user ? r.user->id : QString();
    }
    void signInDemo()
    {
        const AuthResponse r = run(SupabaseService::signIn(m_server.demoEmail(), m_server.demoPassword()));
        QVERIFY(r.session);
    }

private slots:
    void initTestCase()
    {
        TestSupport::useTemporaryDataRoot();
        QString error;
        QVERIFY2(m_server.start({m_serverDir.path(), 0, QStringLiteral("demo")}, &error), qPrintable(error));
        AppConfig::instance().set(QStringLiteral("backend.url"), m_server.baseUrl());
        AppConfig::instance().set(QStringLiteral("backend.anonKey"), m_server.anonKey());
        AppConfig::instance().set(QStringLiteral("website.baseUrl"), m_server.baseUrl());
        run(SupabaseService::initialize());
        QVERIFY(client()->isInitialized());
        run(SupabaseService::initialize()); // a second call only logs
    }

    void cleanup()
    {
        Clock::reset();
        client()->setTimeoutMs(30000);
    }

    // The client's own JSON decoding gives what QJsonDocument gives for valid JSON and refuses
    // broken JSON (more strictly than QJsonDocument: raw control characters, unknown escapes and
    // nesting deeper than 512 are refused too).
    void jsonDecoding_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("rows") << QByteArray("[{\"id\":1,\"t\":\"a\",\"n\":null,\"b\":true,\"x\":[1,2.5,-3e2],\"o\":{\"k\":\"v\"}},{\"id\":2,\"t\":\"b\"}]") << true;
        QTest::newRow("escapes") << QByteArray("{\"s\":\"q\\\"\\\\\\/\\b\\f\\n\\r\\t \\u00e9 \\ud83c\\udfac \\u0000 é\"}") << true;
        QTest::newRow("numbers") << QByteArray("[0,-0,12345678901234,1.5e10,-2.25,9223372036854775807]") << true;
        QTest::newRow("blanks and empties") << QByteArray(" \n{ \"a\" : [ ] , \"b\" : { } }\t ") << true;
        QTest::newRow("repeated key, last wins") << QByteArray("{\"a\":1,\"a\":2}") << true;
        QTest::newRow("key order differs by row") << QByteArray("[{\"a\":1,\"b\":2},{\"b\":3,\"a\":4},{\"c\":5}]") << true;
        QTest::newRow("rows change their names") << QByteArray("[{\"b\":1,\"a\":2},{\"b\":3,\"a\":4},{\"b\":5,\"c\":6},{\"b\":7,\"a\":8},{\"b\":9}]") << true;
        QTest::newRow("repeated name in a later row") << QByteArray("[{\"a\":1,\"b\":2},{\"a\":3,\"a\":4},{\"a\":5,\"b\":6}]") << true;
        QTest::newRow("truncated") << QByteArray("[{\"id\":1,\"t\":\"a") << false;
        QTest::newRow("trailing comma") << QByteArray("[1,2,]") << false;
        QTest::newRow("garbage after") << QByteArray("{\"a\":1}x") << false;
        QTest::newRow("bad escape") << QByteArray("[\"\\x\"]") << false;
        QTest::newRow("leading zero") << QByteArray("[01]") << false;
        QTest::newRow("raw control character") << QByteArray("[\"a\tb\"]") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("number too large for a double") << QByteArray("[1e400]") << false;
        QTest::newRow("negative number too large") << QByteArray("{\"a\":-2.5e309}") << false;
        QTest::newRow("too deep") << QByteArray(600, '[') + QByteArray(600, ']') << false;
    }
    void jsonDecoding()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QString ours;
        QVariant value;
        try {
            value = BackendClient::decodeJson(text);
        } catch (const AppException &e) {
            ours = e.text();
        }
        if (!valid) {
            QVERIFY2(ours.startsWith("Exception: Invalid JSON response"), qPrintable(ours));
            return;
        }
        QVERIFY2(ours.isEmpty(), qPrintable(ours));
        QCOMPARE(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact),
                 QJsonDocument::fromJson(text).toJson(QJsonDocument::Compact));
    }

    // The list forms: only published rows with a VJ, newest first, rows without a date last.
    void translatedLists_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("movies") << "movies";
        QTest::newRow("series") << "series";
    }
    void translatedLists()
    {
        QFETCH(QString, table);
        const ContentRecordList got = run(table == QLatin1String("movies") ? SupabaseService::getTranslatedMovies()
                                                                            : SupabaseService::getTranslatedSeries());
        const QVariantList all = run(client()->from(table).select(QStringLiteral("*")).list());
        QVERIFY(!got.isEmpty());
        int expected = 0, excluded = 0;
        for (const QVariant &v : all) {
            const QVariantMap row = v.toMap();
            if (row.value(QStringLiteral("published")).toBool() && !isNull(row.value(QStringLiteral("vj_id"))))
                ++expected;
            else
                ++excluded;
        }
        QVERIFY2(excluded > 0, "the seed should hold unpublished rows or rows without a VJ");
        QCOMPARE(got.size(), expected);
        bool sawNull = false;
        QString previous;
        for (const ContentRecord &row : got) {
            QVERIFY(row.value(QStringLiteral("published")).toBool());
            QVERIFY(!isNull(row.value(QStringLiteral("vj_id"))));
            QVERIFY(row.value(QStringLiteral("vjs")).toMap().contains(QStringLiteral("name")));
            const QVariant created = row.value(QStringLiteral("created_at"));
            if (isNull(created)) {
                sawNull = true;
                continue;
            }
            QVERIFY2(!sawNull, "a dated row after an undated one");
            if (!previous.isEmpty())
                QVERIFY(created.toString() <= previous);
            previous = created.toString();
        }
    }

    // The catalogue reads that several screens share go out exactly so (the stand-in and the
    // caches key on these words), and the stand-in answers each with its rows.
    void sharedCatalogueReads_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("request");
        const QString translated = QStringLiteral("?select=%2A%2Cvjs%28name%29&published=eq.true&vj_id=not.is.null"
                                                  "&order=created_at.desc.nullslast");
        QTest::newRow("translated movies") << "translated movies" << "movies" + translated;
        QTest::newRow("translated series") << "translated series" << "series" + translated;
        QTest::newRow("exclusive movies") << "exclusive movies"
                                          << "movies?select=%2A%2Cvjs%28name%29&published=eq.true"
                                             "&exclusive_from_navri_movies=eq.true&order=created_at.desc.nullslast";
        QTest::newRow("one VJ's movies") << "vj movies"
                                         << "movies?select=%2A%2Cvjs%28name%29&published=eq.true&vj_id=eq.1"
                                            "&order=created_at.desc.nullslast&limit=6";
    }
    void sharedCatalogueReads()
    {
        QFETCH(QString, name);
        QFETCH(QString, request);
        const QueryBuilder query = name == "translated movies"   ? BackendQueries::translatedTitles(client(), "movies")
                                 : name == "translated series" ? BackendQueries::translatedTitles(client(), "series")
                                 : name == "exclusive movies"
                                     ? BackendQueries::flaggedTitles(client(), "movies", "exclusive_from_navri_movies")
                                     : BackendQueries::titlesOfVj(client(), "movies", "1").limit(6);
        QCOMPARE(query.url().toString(QUrl::FullyEncoded), m_server.baseUrl() + "/rest/v1/" + request);
        const QVariantList rows = run(query.list());
        QVERIFY(!rows.isEmpty());
        QVERIFY(rows.first().toMap().contains(QStringLiteral("vjs")));
    }

    void otherQueryForms()
    {
        const ContentRecordList vjs = run(SupabaseService::getVJs());
        QVERIFY(vjs.size() > 1);
        QCOMPARE(vjs.first().keys(), (QStringList{"id", "name"}));
        for (int i = 1; i < vjs.size(); ++i)
            QVERIFY(vjs[i - 1].value("name").toString() >= vjs[i].value("name").toString());

        // Exactly one row: the row, or a failure; at most one row: the row or nothing.
        const ContentRecord one = run(client()->from("movies").select("video_url").eq("id", 1).single());
        QCOMPARE(one.keys(), QStringList{"video_url"});
        QVERIFY(!failureOf(client()->from("movies").select("*").eq("id", 999999).single()).isEmpty());
        QVERIFY(!failureOf(SupabaseService::getMovieVideoUrlById("999999")).isEmpty());
        QVERIFY(!run(client()->from("movies").eq("id", 999999).maybeSingle()).has_value());
        QVERIFY(run(client()->from("movies").eq("id", 2).maybeSingle()).has_value());

        // Embedded relations with !inner, and the limit.
        const ContentRecord ep = run(client()->from("episodes").select("*, seasons!inner(*, series!inner(*))").eq("id", 1).single());
        QVERIFY(ep.value("seasons").toMap().value("series").toMap().contains("title"));
        QCOMPARE(run(client()->from("movies").select("id").limit(6).list()).size(), 6);

        // A genre's rows contain it; an element with a comma stays one element.
        const QVariantList genre1 = run(client()->from("movies").select("id, genre_ids").contains("genre_ids", {"1"}).list());
        QVERIFY(!genre1.isEmpty());
        for (const QVariant &row : genre1)
            QVERIFY(row.toMap().value("genre_ids").toList().contains(QVariant("1"))
                    || row.toMap().value("genre_ids").toStringList().contains("1"));
        QVERIFY(run(client()->from("movies").select("id").contains("genre_ids", {"1,2"}).list()).isEmpty());

        // One of a list of values; a value holding the list's quotes and commas stays one value.
        const QVariantList byId = run(client()->from("movies").select("id, title").order("id").limit(2).list());
        const QString first = byId.value(0).toMap().value("title").toString();
        const QString second = byId.value(1).toMap().value("title").toString();
        QCOMPARE(run(client()->from("movies").select("id").in("title", {first, second}).list()).size(), 2);
        QCOMPARE(run(client()->from("movies").select("id").in("title", {first, "x\",\"" + second}).list()).size(), 1);
        QVERIFY(run(client()->from("movies").select("id").in("title", {}).list()).isEmpty());

        // A range of the ordered rows; a server with a row cap answers fewer, whatever is asked.
        const QVariantList ordered = run(client()->from("movies").select("id").order("id").list());
        QCOMPARE(run(client()->from("movies").select("id").order("id").range(2, 5).list()), ordered.mid(2, 4));
        m_server.setMaxRows(3);
        QCOMPARE(run(client()->from("movies").select("id").order("id").list()), ordered.mid(0, 3));
        QCOMPARE(run(client()->from("movies").select("id").order("id").range(2, 5).list()), ordered.mid(2, 3));
        QCOMPARE(run(client()->from("movies").select("id").order("id").limit(2).list()).size(), 2);
        m_server.setMaxRows(0);
        QCOMPARE(run(client()->from("movies").select("id").list()).size(), ordered.size());

        // A PostgREST error arrives with the server's message.
        const QString error = failureOf(client()->from("movies").select("no_such_column").list());
        QVERIFY2(error.startsWith("Exception: ") && error.contains("no_such_column"), qPrintable(error));
    }

    void historyKeepsOneRowPerTitle()
    {
        signInDemo();
        const QString user = client()->auth()->currentUser()->id;
        const ContentRecord movie{{"id", 7}, {"title", "Seven"}, {"last_watched", "x"}};
        Clock::setNowMs(QDateTime(QDate(2024, 3, 1), QTime(10, 0)).toMSecsSinceEpoch());
        run(SupabaseService::addToHistory(user, movie));
        Clock::setNowMs(QDateTime(QDate(2024, 3, 2), QTime(11, 30, 15, 250)).toMSecsSinceEpoch());
        run(SupabaseService::addToHistory(user, movie));
        const ContentRecordList history = run(SupabaseService::getHistory(user));
        int rows = 0;
        for (const auto &row : history) {
            if (row.value("movie_id").toString() != QLatin1String("7"))
                continue;
            ++rows;
            const QDateTime played(QDate(2024, 3, 2), QTime(11, 30, 15, 250));
            QCOMPARE(row.value("watched_at").toString(),
                     played.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzz") + QStringLiteral("000+00:00"));
            QCOMPARE(row.value("movie_data").toMap().value("last_watched").toString(), QStringLiteral("x"));
        }
        QCOMPARE(rows, 1);
    }

    // Times go to the server as instants: a play in Tokyo and one an hour later in London keep
    // their order, and a position saved in New York is the newest when read in Moscow.
    void timesKeepTheirInstantAcrossZones()
    {
        signInDemo();
        const QString user = client()->auth()->currentUser()->id;
        // Later than anything the demo data or the other tests hold.
        const qint64 t0 = QDateTime(QDate(2031, 6, 1), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
        {
            ZoneScope tokyo("JST-9");
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(t0).offsetFromUtc(), 9 * 3600);
            QCOMPARE(Clock::isoWithOffset(QDateTime::fromMSecsSinceEpoch(t0)), QStringLiteral("2031-06-01T21:00:00.000000+09:00"));
            Clock::setNowMs(t0);
            run(SupabaseService::addToHistory(user, ContentRecord{{"id", "zone-tokyo"}}));
            run(SupabaseService::savePlaybackPosition(user, "zone-older", 10));
        }
        {
            ZoneScope london("UTC0");
            Clock::setNowMs(t0 + 3600 * 1000);
            run(SupabaseService::addToHistory(user, ContentRecord{{"id", "zone-london"}}));
        }
        {
            ZoneScope newYork("EST5");
            QCOMPARE(QDateTime::fromMSecsSinceEpoch(t0).offsetFromUtc(), -5 * 3600);
            Clock::setNowMs(t0 + 2 * 3600 * 1000);
            run(SupabaseService::savePlaybackPosition(user, "zone-newest", 42));
        }
        ZoneScope moscow("MSK-3");
        const ContentRecordList history = run(SupabaseService::getHistory(user));
        const int london = indexOf(history, "movie_id", "zone-london");
        const int tokyo = indexOf(history, "movie_id", "zone-tokyo");
        QVERIFY2(london == 0 && tokyo == 1, qPrintable(QStringLiteral("london %1, tokyo %2").arg(london).arg(tokyo)));
        QCOMPARE(history[london].value("watched_at").toString(), QStringLiteral("2031-06-01T13:00:00.000000+00:00"));
        const QVariantList positions = run(client()->from("playback_positions").select("movie_id, updated_at")
                                               .eq("user_id", user).order("updated_at", QueryBuilder::Descending).list());
        QVERIFY(positions.size() >= 2);
        QCOMPARE(positions[0].toMap().value("movie_id").toString(), QStringLiteral("zone-newest"));
        QCOMPARE(positions[0].toMap().value("updated_at").toString(), QStringLiteral("2031-06-01T14:00:00.000000+00:00"));
        QCOMPARE(run(SupabaseService::getPlaybackPosition(user, "zone-newest")), std::optional<int>(42));
        run(client()->from("history").eq("user_id", user).eq("movie_id", "zone-london").remove());
        run(client()->from("history").eq("user_id", user).eq("movie_id", "zone-tokyo").remove());
    }

    // The app's writes are the official client's requests (devserver/conformance/official-writes.json,
    // which the conformance run holds the official client to): rows are asked back only by the
    // profile update, which logs them.
    void writesAreTheOfficialClientsForms()
    {
        QFile file(QStringLiteral(NAVRI_OFFICIAL_WRITES));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject official = QJsonDocument::fromJson(file.readAll()).object().value("writes").toObject();
        QVERIFY(official.size() == 4);
        signInDemo();
        const QString user = client()->auth()->currentUser()->id;
        const QString movie = QStringLiteral("wire-1");
        QList<HttpRequest> sent;
        m_server.setRequestObserver([&sent](const HttpRequest &r) {
            if (r.path.startsWith(QLatin1String("/rest/v1/")))
                sent << r;
        });
        auto expect = [&](const QString &what, const QList<std::pair<QString, QString>> &forms) {
            QCOMPARE(sent.size(), forms.size());
            for (int i = 0; i < forms.size(); ++i) {
                const auto &[table, name] = forms[i];
                const QJsonObject form = official.value(name).toObject();
                const HttpRequest &r = sent[i];
                const QString where = what + QStringLiteral(" / ") + name;
                QVERIFY2(!form.isEmpty(), qPrintable(where));
                QCOMPARE(QString::fromLatin1(r.method), form.value("method").toString());
                QCOMPARE(r.path, QStringLiteral("/rest/v1/") + table);
                QList<std::pair<QString, QString>> query, expected;
                for (const auto &item : r.query.queryItems(QUrl::FullyDecoded))
                    query.append({item.first, item.second});
                for (const QJsonValue &v : form.value("query").toArray())
                    expected.append({v[0].toString(), v[1].toString().replace("{user}", user).replace("{movie}", movie)});
                QVERIFY2(query == expected, qPrintable(where + QStringLiteral(": ") + QString::fromLatin1(r.rawQuery)));
                QStringList prefer;
                for (const QByteArray &p : r.header("prefer").split(','))
                    if (!p.trimmed().isEmpty())
                        prefer << QString::fromLatin1(p.trimmed());
                QVERIFY2(prefer == form.value("prefer").toVariant().toStringList(),
                         qPrintable(where + QStringLiteral(": ") + prefer.join(',')));
                QCOMPARE(QString::fromLatin1(r.header("content-type")), form.value("contentType").toString());
            }
            sent.clear();
        };
        run(SupabaseService::addToHistory(user, ContentRecord{{"id", movie}}));
        expect("history", {{"history", "delete"}, {"history", "insert"}});
        run(SupabaseService::savePlaybackPosition(user, movie, 12));
        expect("position", {{"playback_positions", "upsert"}});
        run(SupabaseService::addToWatchlist(user, ContentRecord{{"id", movie}}));
        expect("watchlist add", {{"watchlist", "upsert"}});
        run(SupabaseService::removeFromWatchlist(user, movie));
        expect("watchlist remove", {{"watchlist", "delete"}});
        Profile profile = run(SupabaseService::getCurrentUserProfile()).value_or(Profile{});
        profile.id = user;
        sent.clear();
        run(SupabaseService::updateProfile(profile));
        expect("profile", {{"profiles", "upsert returning rows"}});
        m_server.setRequestObserver(nullptr);

        // Nothing comes back unless asked for.
        const QVariantMap row{{"user_id", user}, {"movie_id", movie}, {"position_seconds", 13}};
        QVERIFY(isNull(run(client()->from("playback_positions").upsert(row))));
        const QVariant rows = run(client()->from("playback_positions").upsert(row, QueryBuilder::Rows));
        QCOMPARE(rows.toList().size(), 1);
        QCOMPARE(rows.toList().first().toMap().value("position_seconds").toInt(), 13);
        QVERIFY(isNull(run(client()->from("history").eq("user_id", user).eq("movie_id", movie).remove())));
    }

    void playbackPosition()
    {
        signInDemo();
        const QString user = client()->auth()->currentUser()->id;
        QVERIFY(!run(SupabaseService::getPlaybackPosition(user, "pos-1")).has_value());
        run(SupabaseService::savePlaybackPosition(user, "pos-1", 10));
        Clock::advanceMs(60000);
        run(SupabaseService::savePlaybackPosition(user, "pos-1", 42));
        QCOMPARE(run(SupabaseService::getPlaybackPosition(user, "pos-1")), std::optional<int>(42));
    }

    // An id with the query's own separators reaches the server as one value.
    void specialCharactersStayOneValue()
    {
        signInDemo();
        const QString user = client()->auth()->currentUser()->id;
        const QString tricky = QStringLiteral("a&movie_id=neq.x,b)c=d+e#f%20g");
        run(SupabaseService::savePlaybackPosition(user, tricky, 77));
        run(SupabaseService::savePlaybackPosition(user, "a", 5));
        QCOMPARE(run(SupabaseService::getPlaybackPosition(user, tricky)), std::optional<int>(77));
        const QVariantList rows = run(client()->from("playback_positions").select("movie_id").eq("movie_id", tricky).list());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().toMap().value("movie_id").toString(), tricky);
        run(SupabaseService::removeFromWatchlist(user, tricky)); // a delete with it is harmless
    }

    void initialProfile()
    {
        const QString email = QStringLiteral("first.last+tag@example.com");
        const QString id = signUpUser(email);
        QVERIFY(!id.isEmpty());
        QCOMPARE(client()->auth()->currentUser()->id, id);
        Clock::setNowMs(1700000000003);
        {
            ZoneScope tokyo("JST-9"); // the creation time is an instant, whatever the zone
            run(SupabaseService::createInitialProfile(id, email));
        }
        auto profile = run(SupabaseService::getCurrentUserProfile());
        QVERIFY(profile);
        QVERIFY(profile->createdAt);
        QCOMPARE(profile->createdAt->toMSecsSinceEpoch(), Q_INT64_C(1700000000003));
        QCOMPARE(profile->name, QStringLiteral("first.last+tag"));
        QCOMPARE(profile->avatarUrl, std::optional<QString>("avatar_4"));
        QCOMPARE(profile->role, QStringLiteral("user"));
        QVERIFY(profile->createdAt);
        QVERIFY(!profile->favoriteVjs);

        // A user with a profile keeps it as it is.
        Profile changed = *profile;
        changed.name = QStringLiteral("Renamed");
        run(SupabaseService::updateProfile(changed));
        Clock::setNowMs(1700000000001);
        run(SupabaseService::createInitialProfile(id, email));
        profile = run(SupabaseService::getProfile(id));
        QCOMPARE(profile->name, QStringLiteral("Renamed"));
        QCOMPARE(profile->avatarUrl, std::optional<QString>("avatar_4"));
        QVERIFY(!run(SupabaseService::getProfile(QStringLiteral("00000000-0000-0000-0000-000000000000"))));
    }

    void watchlistIsPerUser()
    {
        const QString alice = signUpUser(QStringLiteral("alice@example.com"));
        run(SupabaseService::addToWatchlist(alice, ContentRecord{{"id", "m-1"}, {"title", "One"}}));
        run(SupabaseService::addToWatchlist(alice, ContentRecord{{"id", "m-1"}, {"title", "One again"}})); // upsert
        ContentRecordList list = run(SupabaseService::getWatchlist(alice));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().value("movie_data").toMap().value("title").toString(), QStringLiteral("One again"));

        signUpUser(QStringLiteral("bob@example.com"));
        QVERIFY(run(SupabaseService::getWatchlist(alice)).isEmpty());
        run(SupabaseService::removeFromWatchlist(alice, "m-1")); // removes nothing of alice's
        run(SupabaseService::signOut());
        QVERIFY(!client()->auth()->currentSession());
        QVERIFY(run(SupabaseService::getWatchlist(alice)).isEmpty()); // anonymous: nothing

        run(SupabaseService::signIn("alice@example.com", "secret-pass-1"));
        QCOMPARE(ids(run(SupabaseService::getWatchlist(alice))).size(), 1);
        run(SupabaseService::removeFromWatchlist(alice, "m-1"));
        QVERIFY(run(SupabaseService::getWatchlist(alice)).isEmpty());
    }

    // Every kind of failure is an AppException with a text, never a crash.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<bool>("brokenJson");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dropped connection") << 0 << 0 << true << false << "Network connection error";
        QTest::newRow("500") << 500 << 0 << false << false << "Server error 500: Injected fault";
        QTest::newRow("broken JSON") << 200 << 0 << false << true << "Invalid JSON response";
        QTest::newRow("wrong value type") << 200 << 0 << false << false << "expected a list of rows";
        QTest::newRow("time limit") << 0 << 2000 << false << false << "Network timeout";
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(int, delayMs);
        QFETCH(bool, drop);
        QFETCH(bool, brokenJson);
        QFETCH(QString, expected);
        client()->setTimeoutMs(500);
        // Qt sends a request again, once, when a reused connection drops.
        m_server.addFault("/rest/v1/movies", drop ? 2 : 1, status, delayMs, drop, brokenJson);
        const QString error = failureOf(SupabaseService::getTranslatedMovies());
        QVERIFY2(error.startsWith("Exception: ") && error.contains(expected), qPrintable(error));
        client()->setTimeoutMs(30000);
        // Once the faults are used up, requests work again.
        for (int i = 0; i < 2 && !failureOf(SupabaseService::getTranslatedMovies()).isEmpty(); ++i) {
        }
        QVERIFY(failureOf(SupabaseService::getTranslatedMovies()).isEmpty());
    }

    void passwordOperations()
    {
        const QString email = QStringLiteral("carol@example.com");
        signUpUser(email);
        run(SupabaseService::updatePassword("new-secret-2"));
        run(SupabaseService::signOut());
        QVERIFY(!failureOf(SupabaseService::signIn(email, "secret-pass-1")).isEmpty());
        run(SupabaseService::signIn(email, "new-secret-2"));

        // A link token the server refuses fails with the reworded text.
        run(SupabaseService::signOut());
        QVERIFY(failureOf(SupabaseService::confirmPasswordReset("x-secret-3", "not.a.token"))
                    .startsWith("Exception: Failed to reset password: "));

        run(SupabaseService::resetPassword(email));
        m_server.addFault("/auth/v1/recover", 1, 500, 0, false, false);
        QVERIFY(failureOf(SupabaseService::resetPassword(email)).startsWith("Exception: Failed to send password reset email: "));
    }

    void validateResetToken_data()
    {
        QTest::addColumn<QString>("access");
        QTest::addColumn<QString>("refresh");
        QTest::newRow("empty refresh token") << "a.b.c" << "";
        QTest::newRow("empty access token") << "" << "r";
        QTest::newRow("not a token") << "not-a-token" << "r";
        QTest::newRow("forged token") << "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ4IiwiZXhwIjo0MTAyNDQ0ODAwfQ.c2lnbmF0dXJl" << "r";
    }
    void validateResetToken()
    {
        QFETCH(QString, access);
        QFETCH(QString, refresh);
        QCOMPARE(failureOf(SupabaseService::validateResetToken(access, refresh)),
                 QStringLiteral("Exception: Invalid or expired reset token"));
    }

    // A link's tokens act as the link's account only: the new password is that account's, and
    // the client's session, its user and the event stream stay as they were.
    void recoveryLinkChangesThatAccountOnly()
    {
        const QString email = QStringLiteral("dave@example.com");
        signUpUser(email);
        run(SupabaseService::signOut());
        signUpUser(QStringLiteral("eve@example.com")); // someone else is signed in on this client
        // The tokens a recovery link carries: a fresh session of dave's.
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(m_server.baseUrl() + "/auth/v1/token?grant_type=password"));
        req.setRawHeader("apikey", m_server.anonKey().toUtf8());
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = nam.post(req, R"({"email":"dave@example.com","password":"secret-pass-1"})");
        QVERIFY(TestSupport::waitUntil([reply] { return reply->isFinished(); }));
        const QJsonObject tokens = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();

        QList<AuthEvent> events;
        QObject context;
        client()->auth()->onAuthStateChange(&context, [&events](AuthEvent e, const auto &) { events << e; });
        QTest::qWait(20);
        events.clear();
        const BackendSession link =
            run(SupabaseService::validateResetToken(tokens["access_token"].toString(), tokens["refresh_token"].toString()));
        QCOMPARE(link.user.email, email);
        // Without a token of the link's the change is refused, not made as the signed-in user.
        QVERIFY(failureOf(SupabaseService::confirmPasswordReset("eve-changed-9", QString()))
                    .startsWith("Exception: Failed to reset password: "));
        run(SupabaseService::confirmPasswordReset("dave-new-pass", link.accessToken));
        QCOMPARE(client()->auth()->currentUser()->email, QStringLiteral("eve@example.com"));
        QCOMPARE(events, QList<AuthEvent>{});
        run(SupabaseService::signOut());
        run(SupabaseService::signIn(email, "dave-new-pass"));
        run(SupabaseService::signOut());
        QVERIFY(failureOf(SupabaseService::signIn("eve@example.com", "eve-changed-9")).contains("Invalid login credentials"));
        QVERIFY(failureOf(SupabaseService::signIn("eve@example.com", "dave-new-pass")).contains("Invalid login credentials"));
    }

    void eventStreamReplaysLatest()
    {
        signInDemo();
        QList<AuthEvent> events;
        QObject context;
        client()->auth()->onAuthStateChange(&context, [&events](AuthEvent e, const auto &) { events << e; });
        QVERIFY(events.isEmpty()); // the replay comes on the next turn of the event loop
        QVERIFY(TestSupport::waitUntil([&] { return !events.isEmpty(); }));
        QCOMPARE(events, QList<AuthEvent>{AuthEvent::SignedIn});
        run(SupabaseService::signOut());
        QCOMPARE(events, (QList<AuthEvent>{AuthEvent::SignedIn, AuthEvent::SignedOut}));
        // AuthService reads the client's session.
        QVERIFY(!AuthService::instance()->isSessionValid());
        signInDemo();
        QVERIFY(AuthService::instance()->isSessionValid());
    }

    // The session is kept in the credential store: a new client finds it, the preferences do not.
    void sessionSurvivesRestart()
    {
        QString keyring;
        try {
            run(CredentialStore::write("probe", "1"));
        } catch (const AppException &e) {
            keyring = e.text();
        }
        NAVRI_REQUIRE(keyring.isEmpty(), "no keyring here (run inside scripts/with-keyring.sh): " + keyring);
        signInDemo();
        const QString user = client()->auth()->currentUser()->id;
        QTest::qWait(50);
        BackendClient restarted;
        QList<AuthEvent> events;
        QObject context;
        restarted.auth()->onAuthStateChange(&context, [&events](AuthEvent e, const auto &) { events << e; });
        run(restarted.initialize(m_server.baseUrl(), m_server.anonKey()));
        QVERIFY(restarted.auth()->currentSession());
        QCOMPARE(restarted.auth()->currentUser()->id, user);
        QCOMPARE(events.last(), AuthEvent::InitialSession);
        QVERIFY(failureOf(restarted.from("history").eq("user_id", user).list()).isEmpty());

        // Nothing of it in the preferences file.
        QFile prefs(PreferencesStore::instance().path());
        if (prefs.open(QIODevice::ReadOnly))
            QVERIFY(!prefs.readAll().contains(client()->auth()->currentSession()->refreshToken.toUtf8()));

        run(SupabaseService::signOut());
        BackendClient afterSignOut;
        run(afterSignOut.initialize(m_server.baseUrl(), m_server.anonKey()));
        QVERIFY(!afterSignOut.auth()->currentSession());
    }

    // With short-lived tokens the client refreshes before expiry and when it starts with an
    // expired stored session.
    void tokenRefresh()
    {
        QTemporaryDir dir;
        DevServer shortLived;
        QVERIFY(shortLived.start({dir.path(), 0, QStringLiteral("demo"), 0, 3}));
        BackendClient c;
        run(c.initialize(shortLived.baseUrl(), shortLived.anonKey()));
        QList<AuthEvent> events;
        QObject context;
        c.auth()->onAuthStateChange(&context, [&events](AuthEvent e, const auto &) { events << e; });
        run(c.auth()->signInWithPassword(shortLived.demoEmail(), shortLived.demoPassword()));
        const QString firstToken = c.auth()->currentSession()->accessToken;
        const QString user = c.auth()->currentUser()->id;

        // The timer refreshes shortly before expiry.
        QVERIFY(TestSupport::waitUntil([&] { return events.contains(AuthEvent::TokenRefreshed); }, 6000));
        QVERIFY(c.auth()->currentSession()->accessToken != firstToken);

        // Well past the first token's lifetime, requests still work.
        QTest::qWait(3500);
        QVERIFY(failureOf(c.from("watchlist").eq("user_id", user).list()).isEmpty());

        // A stored session whose token has run out is refreshed when a client starts.
        c.resetForTesting(); // stops this client's refreshing; the stored copy stays
        QTest::qWait(3200);
        BackendClient restarted;
        run(restarted.initialize(shortLived.baseUrl(), shortLived.anonKey()));
        if (restarted.auth()->currentSession()) { // without a keyring nothing was stored
            QCOMPARE(restarted.auth()->currentUser()->id, user);
            QVERIFY(*restarted.auth()->currentSession()->expiresAt > Clock::nowMs() / 1000);
            QVERIFY(failureOf(restarted.from("watchlist").eq("user_id", user).list()).isEmpty());
            run(restarted.auth()->signOut());
        }
    }

    // A 401 is answered by one refresh and one retry, never more.
    void retryAfter401()
    {
        signInDemo();
        const QString user = client()->auth()->currentUser()->id;
        m_server.resetRequestCounts();
        m_server.addFault("/rest/v1/watchlist", 1, 401, 0, false, false);
        QVERIFY(failureOf(SupabaseService::getWatchlist(user)).isEmpty());
        QCOMPARE(m_server.requestCount("/auth/v1/token"), 1);
        QCOMPARE(m_server.requestCount("/rest/v1/watchlist"), 2);

        m_server.resetRequestCounts();
        m_server.addFault("/rest/v1/watchlist", 2, 401, 0, false, false);
        QCOMPARE(failureOf(SupabaseService::getWatchlist(user)), QStringLiteral("Exception: Injected fault"));
        QCOMPARE(m_server.requestCount("/rest/v1/watchlist"), 2);
        QVERIFY(client()->auth()->currentSession()); // still signed in
    }
};

QTEST_MAIN(TestBackend)
#include "tst_backend.moc"
