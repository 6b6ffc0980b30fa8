// Integration tests of navri-devserver over real HTTP against an in-process server.
#include <DevServer.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using navri::dev::DevServer;
using navri::dev::DevServerOptions;

namespace {

// Plain copy of a finished answer, filled by send(), so tests need not manage the lifetime of a
// QNetworkReply. Header names are stored in lower case, so lookups must use lower case too, such
// as "content-range".
struct Reply
{
    // Stays 0 when no HTTP status line arrived, because an unset attribute converts to 0. faults()
    // relies on this to recognise a dropped connection.
    int status = 0;
    QByteArray body;
    // Qt sets this for 4xx and 5xx answers as well as for transport failures. A status of 200
    // together with an error therefore means that the headers arrived but the body was cut off.
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QHash<QByteArray, QByteArray> headers;

    // Parses the body anew on each call. A body that is not JSON gives a null document, and
    // array() and object() then come back empty. The same happens when the shape differs: array()
    // on an error object has size 0.
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
    QJsonArray array() const { return json().array(); }
    QJsonObject object() const { return json().object(); }
};

} // namespace

// Most tests share one server, one data directory and one client, and Qt Test runs the slots in
// declaration order. Rows written by one test are still there for the next, so tests that write
// sign up under their own addresses. Client and server live on the same thread: whatever waits for
// an answer must spin the event loop, as a blocking wait would stop the server too.
class TestDevServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void appConfigPointsAtServer();
    // Qt Test pairs a slot with the one of the same name plus "_data" and calls the test once per
    // row. Renaming one of the two breaks the pair.
    void queryForms_data();
    void queryForms();
    void nullOrdering_data();
    void nullOrdering();
    void translatedListNeedsVj();
    void containsOnTextArrays_data();
    void containsOnTextArrays();
    void singleObjectShapes_data();
    void singleObjectShapes();
    void badInputGivesErrorJson_data();
    void badInputGivesErrorJson();
    void rowOwnershipBetweenUsers();
    void upsertMergesOnPrimaryKey();
    void timestampsKeepTheirInstant_data();
    void timestampsKeepTheirInstant();
    void writesAnswerWithoutBodyUnlessAsked_data();
    void writesAnswerWithoutBodyUnlessAsked();
    void tokenExpiryAndRefresh();
    void mediaRanges_data();
    void mediaRanges();
    void mediaNeedsCredentials();
    void listingsResolveToFiles();
    void mediaPathsStayInsideRoot_data();
    void mediaPathsStayInsideRoot();
    void faults();
    void faultsThroughHttp();

private:
    Reply send(const QByteArray &method, const QString &path, const QList<QPair<QByteArray, QByteArray>> &headers = {},
               const QByteArray &body = {}, DevServer *server = nullptr);
    Reply rest(const QString &pathAndQuery, const QString &token = {}, const QByteArray &method = "GET",
               const QByteArray &body = {}, const QList<QPair<QByteArray, QByteArray>> &extra = {});
    QJsonObject signUp(const QString &email, DevServer *server = nullptr);
    // The parentheses matter: user, colon and password are joined first and encoded as one text.
    // For user "abc" and password "def" the header is "Basic YWJjOmRlZg==".
    QByteArray basicAuth() const
    {
        return "Basic " + (m_server.mediaUser() + QLatin1Char(':') + m_server.mediaPassword()).toUtf8().toBase64();
    }
    QString firstMoviePath();

    // Declared before m_server because members are destroyed in reverse order: the client goes
    // first, then the server, and only then is the directory with the server's files removed.
    QTemporaryDir m_dir;
    DevServer m_server;
    QNetworkAccessManager m_nam;
};

// Turns one asynchronous request into a blocking call by running a local event loop until the
// reply finishes or 20 seconds pass. After a timeout the fields hold whatever had arrived by then.
// A null server means the shared m_server. The path must begin with a slash and be percent-encoded
// already, since it is simply appended to the base URL.
Reply TestDevServer::send(const QByteArray &method, const QString &path,
                          const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body, DevServer *server)
{
    DevServer *s = server ? server : &m_server;
    QNetworkRequest request(QUrl(s->baseUrl() + path));
    // Redirects are handed back instead of followed, so that listingsResolveToFiles() can see the
    // 301 and its Location header.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // setRawHeader() replaces an earlier value of the same name, so when a name occurs twice in
    // the list the later entry wins.
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    // Comes after the caller's headers, so an explicit Content-Type is kept and JSON is only the
    // default for requests with a body.
    if (!body.isEmpty() && !request.hasRawHeader("Content-Type"))
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // HEAD goes through head(): as a custom verb the client would wait for a body.
    QNetworkReply *reply = method == "HEAD" ? m_nam.head(request) : m_nam.sendCustomRequest(request, method, body);
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Passing the loop as context object ties the timer to it: once the loop is gone at the end of
    // this call, a timer still pending does nothing.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    Reply r;
    // Everything is copied out before deleteLater(), so the returned value does not depend on the
    // reply object.
    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    r.error = reply->error();
    for (const auto &pair : reply->rawHeaderPairs())
        r.headers.insert(pair.first.toLower(), pair.second);
    reply->deleteLater();
    return r;
}

// Sends a table request to the shared server with its anon key; a request to another server has to
// go through send() with that server's key. An empty token leaves out the Authorization header,
// which makes the request anonymous. Extra headers are added last and so override the ones set
// here.
Reply TestDevServer::rest(const QString &pathAndQuery, const QString &token, const QByteArray &method,
                          const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &extra)
{
    QList<QPair<QByteArray, QByteArray>> headers = {{"apikey", m_server.anonKey().toLatin1()}};
    if (!token.isEmpty())
        headers.append({"Authorization", "Bearer " + token.toLatin1()});
    headers.append(extra);
    return send(method, QStringLiteral("/rest/v1/") + pathAndQuery, headers, body);
}

// Returns the session as JSON, from which tests take access_token, refresh_token and user.id. On
// failure it only warns and returns the error object, so the caller sees empty tokens and its own
// checks fail. The anon key must come from the same server that receives the request.
QJsonObject TestDevServer::signUp(const QString &email, DevServer *server)
{
    DevServer *s = server ? server : &m_server;
    const Reply r = send("POST", QStringLiteral("/auth/v1/signup"), {{"apikey", s->anonKey().toLatin1()}},
                         QJsonDocument(QJsonObject{{"email", email}, {"password", "secret-pass1"}}).toJson(), s);
    if (r.status != 200)
        qWarning() << "sign-up failed" << r.status << r.body;
    return r.object();
}

// Asks for the single-object form, so the answer is the row itself and not an array around it.
// Only the path of the stored URL is returned, because send() puts the server's own base URL in
// front. The demo title with id 1 must point at a file under /media/ for the media tests to work.
QString TestDevServer::firstMoviePath()
{
    const Reply r = rest(QStringLiteral("movies?select=video_url&id=eq.1"), {}, "GET", {},
                         {{"Accept", "application/vnd.pgrst.object+json"}});
    return QUrl(r.object().value("video_url").toString()).path();
}

// Qt Test calls this once before all other slots and runs none of them if it fails. The demo seed
// is what later tests count on: their row counts and ids such as series 1003 or movie 60 come from
// it, so a change to the seed means adjusting those rows.
void TestDevServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QString error;
    DevServerOptions opts;
    opts.dataDir = m_dir.filePath("data");
    opts.seed = "demo";
    QVERIFY2(m_server.start(opts, &error), qPrintable(error));
    QVERIFY(m_server.port() != 0);
}

// Writes the settings file and reads it back through QSettings, then compares the entries with the
// running server. The loop over the keys catches a missing entry as well as an empty one, since
// both read as an empty string.
void TestDevServer::appConfigPointsAtServer()
{
    const QString ini = m_dir.filePath("navri.ini");
    QVERIFY(m_server.writeAppConfig(ini));
    QSettings s(ini, QSettings::IniFormat);
    const QStringList keys = {"backend/url", "backend/anonKey", "website/baseUrl", "tmdb/apiBaseUrl", "tmdb/apiKey",
                              "tmdb/imageBaseUrl", "youtube/baseUrl", "media/host", "media/user", "media/password",
                              "connectivity/probeHost", "update/configUrl", "update/defaultDownloadUrl"};
    for (const QString &k : keys)
        QVERIFY2(!s.value(k).toString().isEmpty(), qPrintable(k));
    QCOMPARE(s.value("backend/url").toString(), m_server.baseUrl());
    QCOMPARE(s.value("media/host").toString(), QStringLiteral("127.0.0.1:%1").arg(m_server.port()));
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(s.value("tmdb/apiKey").toString()).hasMatch());
    // The anon key is a JWT, three base64url parts joined by dots: header, claims, signature. The
    // size check has to come before parts[1] is used, as QCOMPARE leaves the function when it
    // fails.
    const QStringList parts = s.value("backend/anonKey").toString().split('.');
    QCOMPARE(parts.size(), 3);
    const QJsonObject claims = QJsonDocument::fromJson(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding)).object();
    QCOMPARE(claims.value("role").toString(), QStringLiteral("anon"));
    // The update document answers at the configured address.
    const Reply update = send("GET", QUrl(s.value("update/configUrl").toString()).path());
    QCOMPARE(update.status, 200);
    QVERIFY(update.object().contains("latest_build_number"));
}

// minRows is a lower bound, so the seed may grow without breaking a row. It must stay at 1 or
// more, because the key check in queryForms() loops over the rows and would pass on an empty list.
void TestDevServer::queryForms_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("minRows");
    QTest::addColumn<QString>("mustHaveKey");

    // The %20 after the comma is deliberate input: a blank inside the select list must not become
    // part of the embed's name.
    QTest::newRow("translated movies") << "movies?select=*,%20vjs(name)&published=eq.true&vj_id=not.is.null&order=created_at.desc.nullslast" << 40 << "vjs";
    QTest::newRow("exclusive series") << "series?select=*,vjs(name)&published=eq.true&exclusive_from_navri=eq.true&order=created_at.desc.nullslast" << 1 << "exclusive_from_navri";
    QTest::newRow("by vj, limit") << "movies?select=*,vjs(name)&published=eq.true&vj_id=eq.1&order=created_at.desc.nullslast&limit=6" << 6 << "vjs";
    QTest::newRow("column list") << "movies?select=video_url,trailer_url,videolink_url,title,tmdb_id&id=eq.60" << 1 << "videolink_url";
    // With "!inner" a parent row is kept only if the embedded row exists. Here that applies on two
    // levels, from episode to season and from season to series.
    QTest::newRow("inner with nested inner") << "episodes?select=*,seasons!inner(*,series!inner(*))&id=eq.1" << 1 << "seasons";
    QTest::newRow("inner series_id only") << "episodes?select=video_url,title,episode_number,season_number,seasons!inner(series_id)&id=eq.2" << 1 << "seasons";
    QTest::newRow("plain embed") << "episodes?select=*,seasons(*)&id=eq.1" << 1 << "seasons";
    // Two filters on the same column must both apply. "neq." with nothing after the dot compares
    // with the empty string, so rows with null and rows with empty text are both left out.
    QTest::newRow("not null and neq") << "episodes?select=id,title,video_url,published,season_id&video_url=not.is.null&video_url=neq." << 10 << "video_url";
    // The column sorted by is itself called "order", a reserved word in SQL, so this row fails if
    // the name reaches the database unquoted.
    QTest::newRow("seasons published") << "seasons?select=*&series_id=eq.1004&published=eq.true&order=order.desc.nullslast" << 1 << "order";
    QTest::newRow("vjs by name") << "vjs?select=id,name&order=name.desc" << 8 << "name";
    QTest::newRow("one-to-many embed") << "series?select=id,seasons(id,published)&id=eq.1003" << 1 << "seasons";
}

void TestDevServer::queryForms()
{
    QFETCH(QString, query);
    QFETCH(int, minRows);
    QFETCH(QString, mustHaveKey);
    const Reply r = rest(query);
    QCOMPARE(r.status, 200);
    const QJsonArray rows = r.array();
    QVERIFY2(rows.size() >= minRows, r.body.left(300).constData());
    for (const QJsonValue &v : rows)
        QVERIFY(v.toObject().contains(mustHaveKey));
}

// The defaults follow PostgreSQL, where null sorts as if larger than any value: last when
// ascending, first when descending. An explicit nullsfirst or nullslast overrides that.
void TestDevServer::nullOrdering_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("nullsFirst");
    QTest::newRow("desc defaults to nulls first") << "created_at.desc" << true;
    QTest::newRow("desc nullslast") << "created_at.desc.nullslast" << false;
    QTest::newRow("asc defaults to nulls last") << "created_at.asc" << false;
    QTest::newRow("asc nullsfirst") << "created_at.asc.nullsfirst" << true;
    QTest::newRow("bare column is ascending") << "created_at" << false;
}

// Splits the answer into the positions of null rows and the list of real values, then checks both
// on their own. For the answer null, "2024-03", "2024-01" with descending order, firstNull is 0
// and the two remaining values already match their sorted copy.
void TestDevServer::nullOrdering()
{
    QFETCH(QString, order);
    QFETCH(bool, nullsFirst);
    const Reply r = rest("movies?select=id,created_at&order=" + order);
    QCOMPARE(r.status, 200);
    const QJsonArray rows = r.array();
    QVERIFY(rows.size() > 4);
    const bool desc = order.contains("desc");
    QStringList values;
    int firstNull = -1, lastNull = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonValue v = rows[i].toObject().value("created_at");
        if (v.isNull()) {
            if (firstNull < 0)
                firstNull = i;
            lastNull = i;
        } else {
            values << v.toString();
        }
    }
    // Without at least one null in the demo data the position checks below would have nothing to
    // test.
    QVERIFY(firstNull >= 0);
    if (nullsFirst)
        QCOMPARE(firstNull, 0);
    else
        QCOMPARE(lastNull, int(rows.size() - 1));
    QStringList sorted = values;
    // Comparing as text gives time order only because the timestamps come back in one fixed-width
    // UTC form. A mix of offsets or of fraction lengths would break this check.
    std::sort(sorted.begin(), sorted.end(), [desc](const QString &a, const QString &b) { return desc ? a > b : a < b; });
    QCOMPARE(values, sorted);
}

// Counts the titles with a VJ in the unfiltered list and expects the filtered query to return
// exactly that many, so no number from the seed is written down here.
void TestDevServer::translatedListNeedsVj()
{
    const Reply all = rest("movies?select=id,vj_id&published=eq.true");
    const Reply translated = rest("movies?select=id,vj_id,vjs(name)&published=eq.true&vj_id=not.is.null");
    QCOMPARE(translated.status, 200);
    int withVj = 0;
    // A key missing from the row reads as undefined, for which isNull() is false, so vj_id has to
    // stay in the select list or every row would be counted.
    for (const QJsonValue &v : all.array())
        withVj += v.toObject().value("vj_id").isNull() ? 0 : 1;
    QVERIFY(withVj < all.array().size());   // the demo has published titles without a VJ
    QCOMPARE(translated.array().size(), withVj);
    for (const QJsonValue &v : translated.array()) {
        QVERIFY(!v.toObject().value("vj_id").isNull());
        QVERIFY(v.toObject().value("vjs").toObject().value("name").isString());
    }
    // Without the filter, a title without a VJ embeds null.
    const Reply withNull = rest("movies?select=id,vjs(name)&vj_id=is.null");
    QVERIFY(!withNull.array().isEmpty());
    // Needs an explicit null in the JSON: if the server left the key out, the value would be
    // undefined and this check would fail.
    QVERIFY(withNull.array().first().toObject().value("vjs").isNull());
}

// Decoded, the four literals are {8}, {8,4}, {"8"} and ["9"]. The first three are PostgreSQL array
// notation, with and without quotes, and the last is a JSON array.
void TestDevServer::containsOnTextArrays_data()
{
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QStringList>("needles");
    QTest::newRow("one id") << "%7B8%7D" << QStringList{"8"};
    QTest::newRow("two ids") << "%7B8,4%7D" << QStringList{"8", "4"};
    QTest::newRow("quoted element") << "%7B%228%22%7D" << QStringList{"8"};
    QTest::newRow("json array") << "%5B%229%22%5D" << QStringList{"9"};
}

// "cs" means contains: a row matches when its array holds all the needles, in any order. The test
// works out the expected count itself from the full list. For {8,4}, a title with ["4","8","9"]
// counts and one with ["8"] does not.
void TestDevServer::containsOnTextArrays()
{
    QFETCH(QString, literal);
    QFETCH(QStringList, needles);
    const Reply r = rest("movies?select=id,genre_ids&genre_ids=cs." + literal);
    QCOMPARE(r.status, 200);
    // Keeps the final comparison from passing as 0 equals 0.
    QVERIFY(!r.array().isEmpty());
    const Reply all = rest("movies?select=id,genre_ids");
    int expected = 0;
    for (const QJsonValue &v : all.array()) {
        const QJsonArray g = v.toObject().value("genre_ids").toArray();
        bool hasAll = true;
        // The needle is compared as a JSON string, so genre_ids must come back as strings; a
        // number 8 would not match "8".
        for (const QString &n : needles)
            hasAll = hasAll && g.contains(QJsonValue(n));
        expected += hasAll ? 1 : 0;
    }
    QCOMPARE(r.array().size(), expected);
}

// The requested media type demands exactly one row. None and several are both answered 406, and
// the details text gives the count, so the 8 for vjs is an exact number from the demo seed.
void TestDevServer::singleObjectShapes_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("details");
    QTest::newRow("one row") << "movies?select=id,title&id=eq.3" << 200 << "";
    QTest::newRow("no row") << "movies?select=id&id=eq.424242" << 406 << "The result contains 0 rows";
    QTest::newRow("several rows") << "vjs?select=id" << 406 << "The result contains 8 rows";
    QTest::newRow("inner excludes row") << "episodes?select=id,seasons!inner(id)&id=eq.999999" << 406 << "The result contains 0 rows";
}

void TestDevServer::singleObjectShapes()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(QString, details);
    const Reply r = rest(query, {}, "GET", {}, {{"Accept", "application/vnd.pgrst.object+json"}});
    QCOMPARE(r.status, status);
    QVERIFY(r.json().isObject());
    if (status == 200) {
        // The expected id is fixed, so any further row with status 200 in the data table has to
        // select title 3 as well.
        QCOMPARE(r.object().value("id").toInt(), 3);
    } else {
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("PGRST116"));
        QCOMPARE(r.object().value("details").toString(), details);
        QVERIFY(r.object().contains("hint"));
        QVERIFY(r.object().value("message").isString());
    }
}

// Two families of codes appear: those starting with PGRST are PostgREST's own, for requests it
// cannot parse or names it cannot find, and the five-character ones are PostgreSQL error codes,
// for columns, values and operators the database would reject.
void TestDevServer::badInputGivesErrorJson_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::newRow("unknown table") << "nosuch?select=*" << 404 << "PGRST205";
    QTest::newRow("unknown column in select") << "movies?select=id,nope" << 400 << "42703";
    QTest::newRow("unknown filter column") << "movies?nope=eq.1" << 400 << "42703";
    QTest::newRow("unknown operator") << "movies?id=like2.1" << 400 << "PGRST100";
    QTest::newRow("filter without operator") << "movies?id=1" << 400 << "PGRST100";
    // Decodes to "1 OR 1=1". The whole value has to be an integer; a parser that stopped after the
    // leading 1 would answer 200 here.
    QTest::newRow("not an integer") << "movies?id=eq.1%20OR%201=1" << 400 << "22P02";
    QTest::newRow("not a uuid") << "profiles?id=eq.abc" << 400 << "22P02";
    QTest::newRow("bad is value") << "movies?vj_id=is.maybe" << 400 << "PGRST100";
    QTest::newRow("unknown relation") << "movies?select=*,nowhere(*)" << 400 << "PGRST200";
    QTest::newRow("broken select") << "movies?select=*,vjs(name" << 400 << "PGRST100";
    // Everything up to the first dot or comma is taken as a column name, so this text ends as an
    // unknown column (42703). The quotes in the next row are already refused while the select list
    // is parsed, hence PGRST100.
    QTest::newRow("identifier injection in order") << "movies?order=id;DROP%20TABLE%20movies" << 400 << "42703";
    QTest::newRow("identifier injection in select") << "movies?select=id%22,%22title" << 400 << "PGRST100";
    QTest::newRow("bad order modifier") << "movies?order=id.sideways" << 400 << "PGRST100";
    QTest::newRow("negative limit") << "movies?limit=-1" << 400 << "PGRST100";
    QTest::newRow("cs on a text column") << "movies?title=cs.%7Ba%7D" << 400 << "42883";
}

// Each bad query must give a JSON error with a code and a message. The full count of 60 titles is
// read again after every row, so damage shows up at the query that caused it.
void TestDevServer::badInputGivesErrorJson()
{
    QFETCH(QString, query);
    QFETCH(int, status);
    QFETCH(QString, code);
    const Reply r = rest(query);
    QCOMPARE(r.status, status);
    QCOMPARE(r.object().value("code").toString(), code);
    QVERIFY(r.object().value("message").isString());
    // The catalogue is untouched whatever came in.
    QCOMPARE(rest("movies?select=id").array().size(), 60);
}

// A writes one row, B tries to read, overwrite and delete it, and then A looks again. Hidden rows
// show as an empty list and not as an error, which is why the state is checked through A's token
// as well as by the answers B gets.
void TestDevServer::rowOwnershipBetweenUsers()
{
    const QJsonObject a = signUp("owner-a@example.com");
    const QJsonObject b = signUp("owner-b@example.com");
    const QString tokenA = a.value("access_token").toString();
    const QString tokenB = b.value("access_token").toString();
    const QString idA = a.value("user").toObject().value("id").toString();
    QVERIFY(!tokenA.isEmpty() && !tokenB.isEmpty());

    const QByteArray row = QJsonDocument(QJsonObject{{"user_id", idA}, {"movie_id", "7"}, {"movie_data", QJsonObject{{"id", 7}}}}).toJson();
    QCOMPARE(rest("watchlist", tokenA, "POST", row).status, 201);
    QCOMPARE(rest("watchlist?user_id=eq." + idA, tokenA).array().size(), 1);

    // B sees nothing of A, cannot write rows in A's name and cannot delete A's rows.
    QCOMPARE(rest("watchlist?user_id=eq." + idA, tokenB).array().size(), 0);
    QCOMPARE(rest("watchlist", tokenB).array().size(), 0);
    // With merge-duplicates the existing key is not a conflict, so the request would turn into an
    // update of A's row. The refusal has to come from the ownership check: 403 with 42501, not
    // 409.
    const Reply steal = rest("watchlist", tokenB, "POST", row, {{"Prefer", "resolution=merge-duplicates"}});
    QCOMPARE(steal.status, 403);
    QCOMPARE(steal.object().value("code").toString(), QStringLiteral("42501"));
    // A delete that matches nothing also answers 204, so this status alone says little. A's count
    // of 1 a few lines down is what shows that the row survived.
    QCOMPARE(rest("watchlist?user_id=eq." + idA, tokenB, "DELETE").status, 204);
    QCOMPARE(rest("profiles", tokenB, "POST", QJsonDocument(QJsonObject{{"id", idA}, {"name", "x"}}).toJson(),
                  {{"Prefer", "resolution=merge-duplicates"}}).status, 403);
    QCOMPARE(rest("watchlist?user_id=eq." + idA, tokenA).array().size(), 1);

    // Without a user nothing per-user is read or written.
    QCOMPARE(rest("history").array().size(), 0);
    // No user at all gives 401, while a signed-in user without the right to write gets 403, as in
    // the checks above and below.
    QCOMPARE(rest("watchlist", {}, "POST", row).status, 401);

    // A deletes its own row.
    QCOMPARE(rest("watchlist?user_id=eq." + idA + "&movie_id=eq.7", tokenA, "DELETE").status, 204);
    QCOMPARE(rest("watchlist?user_id=eq." + idA, tokenA).array().size(), 0);
    // Catalogue tables are read-only for users.
    QCOMPARE(rest("movies", tokenA, "POST", R"({"id":999,"title":"x"})").status, 403);
}

// The key is user_id together with movie_id. Three upserts with 10, 20 and 30 seconds must leave
// one row holding 30, and each is answered 201 whether it inserted or merged.
void TestDevServer::upsertMergesOnPrimaryKey()
{
    const QJsonObject a = signUp("upsert@example.com");
    const QString token = a.value("access_token").toString();
    const QString id = a.value("user").toObject().value("id").toString();
    for (int seconds : {10, 20, 30}) {
        const QByteArray row = QJsonDocument(QJsonObject{{"user_id", id}, {"movie_id", "5"}, {"position_seconds", seconds},
                                                         {"updated_at", "2024-05-01T10:00:00.000000"}}).toJson();
        const Reply r = rest("playback_positions", token, "POST", row,
                             {{"Prefer", "resolution=merge-duplicates,return=representation"}});
        QCOMPARE(r.status, 201);
        QCOMPARE(r.array().first().toObject().value("position_seconds").toInt(), seconds);
    }
    const Reply rows = rest("playback_positions?select=position_seconds&user_id=eq." + id + "&movie_id=eq.5", token);
    QCOMPARE(rows.array().size(), 1);
    QCOMPARE(rows.array().first().toObject().value("position_seconds").toInt(), 30);
    // A plain insert of the same key is a conflict.
    const QByteArray again = QJsonDocument(QJsonObject{{"user_id", id}, {"movie_id", "5"}, {"position_seconds", 1}}).toJson();
    // The same key goes in without a Prefer header, so nothing is merged and the unique violation
    // 23505 comes back as 409.
    const Reply conflict = rest("playback_positions", token, "POST", again);
    QCOMPARE(conflict.status, 409);
    QCOMPARE(conflict.object().value("code").toString(), QStringLiteral("23505"));
    // A number past what an integer column holds is refused, never cast.
    const QByteArray huge = QJsonDocument(QJsonObject{{"user_id", id}, {"movie_id", "6"}, {"position_seconds", 1e90}}).toJson();
    const Reply refused = rest("playback_positions", token, "POST", huge);
    QCOMPARE(refused.status, 400);
    QCOMPARE(refused.object().value("code").toString(), QStringLiteral("22P02"));
}

// A timestamptz value keeps its instant when it has a zone; a zone-less one is read in the
// server's zone (UTC). Stored and sent back as UTC with microseconds, so ordering follows time.
void TestDevServer::timestampsKeepTheirInstant_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("stored"); // "" = refused with 22007
    QTest::newRow("zone-less is UTC") << "2024-05-01T10:00:00.123456" << "2024-05-01T10:00:00.123456+00:00";
    // 03:01:49.73 at nine hours ahead of UTC is 18:01:49.73 on the day before, so the date moves
    // back from 1 May to 30 April.
    QTest::newRow("offset east") << "2024-05-01T03:01:49.730000+09:00" << "2024-04-30T18:01:49.730000+00:00";
    // 22:30 at five hours behind UTC is 03:30 on the next day. The missing fraction is stored as
    // six zeros.
    QTest::newRow("offset west") << "2024-05-01T22:30:00-05:00" << "2024-05-02T03:30:00.000000+00:00";
    // The fraction ".5" is half a second, 500000 microseconds, and not 5 milliseconds; digits are
    // filled up on the right.
    QTest::newRow("Z, milliseconds") << "2024-05-01T10:00:00.5Z" << "2024-05-01T10:00:00.500000+00:00";
    QTest::newRow("blank separator, short offset") << "2024-05-01 10:00:00+02" << "2024-05-01T08:00:00.000000+00:00";
    // 59.9999996 seconds round up to 60.000000, and the carry has to run through minute, hour, day
    // and month into the new year.
    QTest::newRow("beyond microseconds rounds") << "2024-12-31T23:59:59.9999996Z" << "2025-01-01T00:00:00.000000+00:00";
    QTest::newRow("not a time") << "yesterday" << "";
    // 2024 is a leap year, but February still ends on the 29th. The date must be refused, not
    // moved on to 1 March.
    QTest::newRow("impossible date") << "2024-02-30T00:00:00Z" << "";
}

// All rows write to the same key, movie "z", through an upsert, so each replaces the one before
// and the closing filter finds exactly one row. That filter value is percent-encoded because a
// bare "+" in a query string can be read as a blank.
void TestDevServer::timestampsKeepTheirInstant()
{
    QFETCH(QString, written);
    QFETCH(QString, stored);
    // Static because this function runs once per data row: the sign-up happens only the first time
    // and later rows reuse the session.
    static QJsonObject user = signUp("zones@example.com");
    const QString token = user.value("access_token").toString();
    const QString id = user.value("user").toObject().value("id").toString();
    const QByteArray row = QJsonDocument(QJsonObject{{"user_id", id}, {"movie_id", "z"}, {"position_seconds", 1},
                                                     {"updated_at", written}}).toJson();
    const Reply r = rest("playback_positions", token, "POST", row,
                         {{"Prefer", "resolution=merge-duplicates,return=representation"}});
    if (stored.isEmpty()) {
        QCOMPARE(r.status, 400);
        QCOMPARE(r.object().value("code").toString(), QStringLiteral("22007"));
        return;
    }
    QCOMPARE(r.status, 201);
    QCOMPARE(r.array().first().toObject().value("updated_at").toString(), stored);
    // A filter value is read the same way.
    QCOMPARE(rest("playback_positions?select=movie_id&movie_id=eq.z&updated_at=eq." + QUrl::toPercentEncoding(written), token)
                 .array().size(), 1);
}

// Without "return=representation" a write is answered 201 (insert, upsert) or 204 (delete)
// without a body, as the real service answers the official client.
void TestDevServer::writesAnswerWithoutBodyUnlessAsked_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("prefer");
    QTest::addColumn<int>("status");
    // True when the answer must carry the one affected row, false when the body must be empty.
    QTest::addColumn<bool>("rows");
    QTest::newRow("insert") << QByteArray("POST") << QByteArray() << 201 << false;
    QTest::newRow("insert, minimal") << QByteArray("POST") << QByteArray("return=minimal") << 201 << false;
    QTest::newRow("upsert") << QByteArray("POST") << QByteArray("resolution=merge-duplicates") << 201 << false;
    // The blank after the comma is part of the test: both preferences have to be recognised
    // despite it.
    QTest::newRow("upsert, rows") << QByteArray("POST") << QByteArray("resolution=merge-duplicates, return=representation") << 201 << true;
    QTest::newRow("delete") << QByteArray("DELETE") << QByteArray() << 204 << false;
    // Status 204 cannot carry a body, so a delete that returns its rows is answered 200.
    QTest::newRow("delete, rows") << QByteArray("DELETE") << QByteArray("return=representation") << 200 << true;
}

void TestDevServer::writesAnswerWithoutBodyUnlessAsked()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, prefer);
    QFETCH(int, status);
    QFETCH(bool, rows);
    static QJsonObject user = signUp("minimal@example.com");
    const QString token = user.value("access_token").toString();
    const QString id = user.value("user").toObject().value("id").toString();
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!prefer.isEmpty())
        headers.append({"Prefer", prefer});
    // The delete under test removes this history row, so it is put back for each DELETE case. A
    // plain insert works every time for the same reason.
    if (method == "DELETE") // something to delete
        QCOMPARE(rest("history", token, "POST", QJsonDocument(QJsonObject{{"user_id", id}, {"movie_id", "d"}}).toJson()).status, 201);
    const QByteArray row = QJsonDocument(QJsonObject{{"user_id", id}, {"movie_id", "w"}, {"movie_data", QJsonObject{}}}).toJson();
    const Reply r = method == "POST" ? rest("watchlist", token, "POST", row, headers)
                                     : rest("history?user_id=eq." + id + "&movie_id=eq.d", token, "DELETE", {}, headers);
    QCOMPARE(r.status, status);
    if (rows)
        QCOMPARE(r.array().size(), 1);
    else
        QVERIFY2(r.body.isEmpty(), r.body.constData());
    // Limited to the case without a Prefer header, where the first insert has just left the row in
    // place.
    if (method == "POST" && prefer.isEmpty()) // a plain insert of the same row again is a conflict
        QCOMPARE(rest("watchlist", token, "POST", row).status, 409);
    // Clears the watchlist for the next data row. If the row stayed, the plain "insert, minimal"
    // case would get 409 instead of 201.
    rest("watchlist?user_id=eq." + id, token, "DELETE");
}

// Runs a second server whose tokens live for one second, so the sessions of the shared server are
// not affected. It goes through an expired token, a refresh, a second use of the same refresh
// token and an altered signature, in that order, since each step uses the result of an earlier
// one.
void TestDevServer::tokenExpiryAndRefresh()
{
    QTemporaryDir dir;
    DevServer shortLived;
    DevServerOptions opts;
    opts.dataDir = dir.path();
    opts.tokenLifetimeSeconds = 1;
    QString error;
    QVERIFY2(shortLived.start(opts, &error), qPrintable(error));
    const QJsonObject session = signUp("expiry@example.com", &shortLived);
    const QString token = session.value("access_token").toString();
    const QString refresh = session.value("refresh_token").toString();
    QCOMPARE(session.value("expires_in").toInt(), 1);
    const QList<QPair<QByteArray, QByteArray>> key = {{"apikey", shortLived.anonKey().toLatin1()}};
    // Copies the list before adding to it, so key itself stays free of a bearer token for the
    // refresh requests.
    auto withToken = [&](const QString &t) {
        auto h = key;
        h.append({"Authorization", "Bearer " + t.toLatin1()});
        return h;
    };

    // Longer than the lifetime of one second because token times are whole seconds: issued at 10.9
    // and rounded up to 11, a token runs until 12, and the wait ends at 13.0. qWait() keeps the
    // event loop running meanwhile.
    QTest::qWait(2100);
    const Reply expired = send("GET", "/rest/v1/history", withToken(token), {}, &shortLived);
    QCOMPARE(expired.status, 401);
    QCOMPARE(expired.object().value("code").toString(), QStringLiteral("PGRST303"));
    // The same expired token is answered differently by the two services: 401 from the table
    // service, 403 from the auth service.
    QCOMPARE(send("GET", "/auth/v1/user", withToken(token), {}, &shortLived).status, 403);

    const QByteArray body = QJsonDocument(QJsonObject{{"refresh_token", refresh}}).toJson();
    // Needs the anon key only; the expired access token is not sent. The answer brings a new
    // refresh token, and the old one is used up.
    const Reply refreshed = send("POST", "/auth/v1/token?grant_type=refresh_token", key, body, &shortLived);
    QCOMPARE(refreshed.status, 200);
    const QString newToken = refreshed.object().value("access_token").toString();
    QVERIFY(refreshed.object().value("refresh_token").toString() != refresh);
    // The new token lives for one second as well, so no waiting may be added before this check.
    QCOMPARE(send("GET", "/auth/v1/user", withToken(newToken), {}, &shortLived).status, 200);

    const Reply reused = send("POST", "/auth/v1/token?grant_type=refresh_token", key, body, &shortLived);
    QCOMPARE(reused.status, 400);
    QCOMPARE(reused.object().value("error_code").toString(), QStringLiteral("refresh_token_already_used"));

    // A token signed with another key is refused.
    QString forged = newToken;
    // Changes the last character but one. The final character of unpadded base64url can contain
    // unused bits, so altering that one might still decode to the same signature.
    forged[forged.size() - 2] = forged[forged.size() - 2] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    QCOMPARE(send("GET", "/rest/v1/history", withToken(forged), {}, &shortLived).status, 401);
}

void TestDevServer::mediaRanges_data()
{
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    // A negative value counts from the end of the file, as in the suffix case.
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("length");   // -1: to the end of the file

    QTest::newRow("no range") << QByteArray() << 200 << qint64(0) << qint64(-1);
    QTest::newRow("first byte") << QByteArray("bytes=0-0") << 206 << qint64(0) << qint64(1);
    // Both ends of a byte range are inclusive, so 1000-1999 is 1000 bytes and 0-0 is one byte.
    QTest::newRow("middle") << QByteArray("bytes=1000-1999") << 206 << qint64(1000) << qint64(1000);
    QTest::newRow("open end") << QByteArray("bytes=5000-") << 206 << qint64(5000) << qint64(-1);
    QTest::newRow("suffix") << QByteArray("bytes=-100") << 206 << qint64(-100) << qint64(100);
    QTest::newRow("past the end") << QByteArray("bytes=999999999-") << 416 << qint64(0) << qint64(0);
}

// Compares the served bytes with the file on disk. For a file of 8000 bytes, "bytes=-100" gives
// start 7900 and length 100, and the header must read "bytes 7900-7999/8000".
void TestDevServer::mediaRanges()
{
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(qint64, first);
    QFETCH(qint64, length);
    const QString path = firstMoviePath();
    QVERIFY(path.startsWith("/media/"));
    // The URL path is appended directly to the data directory, so /media/ in the address has to be
    // the folder media in there.
    QFile file(m_dir.filePath("data") + path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    // Ranges in the table reach beyond byte 5000, so a smaller demo file would turn them into
    // other cases.
    QVERIFY(whole.size() > 6000);
    const qint64 size = whole.size();

    QList<QPair<QByteArray, QByteArray>> headers = {{"Authorization", basicAuth()}};
    if (!range.isEmpty())
        headers.append({"Range", range});
    const Reply r = send("GET", path, headers);
    QCOMPARE(r.status, status);
    if (status == 416) {
        // With no valid range to report, the header carries a star and the full size, which tells
        // the client how long the file is.
        QCOMPARE(r.headers.value("content-range"), "bytes */" + QByteArray::number(size));
        return;
    }
    const qint64 start = first < 0 ? size + first : first;
    const qint64 len = length < 0 ? size - start : length;
    QCOMPARE(r.body.size(), len);
    QCOMPARE(r.body, whole.mid(start, len));
    QCOMPARE(r.headers.value("accept-ranges"), QByteArray("bytes"));
    if (status == 206)
        QCOMPARE(r.headers.value("content-range"), "bytes " + QByteArray::number(start) + '-'
                 + QByteArray::number(start + len - 1) + '/' + QByteArray::number(size));

    // Sent without a Range header, so it must report the length of the whole file whatever range
    // the data row asked for.
    const Reply head = send("HEAD", path, {{"Authorization", basicAuth()}});
    QCOMPARE(head.status, 200);
    QCOMPARE(head.headers.value("content-length"), QByteArray::number(size));
    QVERIFY(head.body.isEmpty());
}

// Nothing is connected to the client's authenticationRequired signal, so a 401 comes back to the
// test and is not retried with other credentials. The last request shows that the same path works
// with the right ones.
void TestDevServer::mediaNeedsCredentials()
{
    const QString path = firstMoviePath();
    const Reply none = send("HEAD", path);

    QCOMPARE(none.status, 401);
    QVERIFY(none.headers.value("www-authenticate").startsWith("Basic realm="));
    const Reply wrong = send("GET", path, {{"Authorization", "Basic " + QByteArray("navri-media:wrong").toBase64()}});
    QCOMPARE(wrong.status, 401);
    QCOMPARE(send("HEAD", path, {{"Authorization", basicAuth()}}).status, 200);
}

void TestDevServer::listingsResolveToFiles()
{
    // "*" is the wildcard in a like filter, standing in for SQL's "%", which would need escaping
    // in a URL.
    const Reply eps = rest("episodes?select=id,video_url&video_url=like.*/public/*");
    QVERIFY(!eps.array().isEmpty());
    int resolved = 0, withoutLowerCase = 0;
    for (const QJsonValue &v : eps.array()) {
        const QUrl listingUrl(v.toObject().value("video_url").toString());
        QVERIFY(listingUrl.path().endsWith('/'));
        const Reply listing = send("GET", listingUrl.path());   // no credentials needed on the open host
        QCOMPARE(listing.status, 200);
        QVERIFY(listing.headers.value("content-type").startsWith("text/html"));
        QVERIFY(listing.body.contains("<a href=\"../\">../</a>"));
        static const QRegularExpression anchor(QStringLiteral("<a href=\"([^\"]+)\">"));
        QString video;
        // Takes the first link that ends in a lower-case video extension. The parent link "../"
        // matches the pattern too but has no such ending. The comparison is case-sensitive, so a
        // folder with only ".MP4" leaves video empty and is counted apart.
        for (auto it = anchor.globalMatch(QString::fromUtf8(listing.body)); it.hasNext();) {
            const QString href = it.next().captured(1);
            if (href.endsWith(".mp4") || href.endsWith(".mkv")) {
                video = href;
                break;
            }
        }
        if (video.isEmpty()) {
            ++withoutLowerCase;
            continue;
        }
        // A relative link replaces whatever follows the last slash, so this works only because the
        // folder address ends in one, as checked above.
        const QUrl fileUrl = listingUrl.resolved(QUrl(video));
        // send() parses the path as URL text, so it must stay encoded: a decoded "#" or "?" in a
        // file name would cut the path short.
        QCOMPARE(send("HEAD", fileUrl.path(QUrl::FullyEncoded)).status, 200);
        ++resolved;
    }
    // Both counters must be above zero, otherwise the demo data no longer covers both kinds of
    // folder.
    QVERIFY(resolved > 0);
    QVERIFY(withoutLowerCase > 0);   // one folder holds only an upper-case ".MP4"
    // A folder without its trailing slash is redirected like a common web server does.
    const QString folder = QUrl(eps.array().first().toObject().value("video_url").toString()).path();
    const Reply redirect = send("GET", folder.chopped(1));
    QCOMPARE(redirect.status, 301);
    QVERIFY(redirect.headers.value("location").endsWith('/'));
}

void TestDevServer::mediaPathsStayInsideRoot_data()
{
    QTest::addColumn<QString>("path");
    // Without a check this would lead from media up into the data directory, where the server
    // keeps its own files. The next row hides the same dots behind percent-encoding, so the check
    // has to look at the decoded path.
    QTest::newRow("dot dot") << "/media/../devserver-secrets.json";
    QTest::newRow("encoded dot dot") << "/media/%2e%2e/devserver-secrets.json";
    QTest::newRow("open host dot dot") << "/public/../navri-devserver.sqlite";
    QTest::newRow("missing file") << "/media/movies/none.mp4";
}

void TestDevServer::mediaPathsStayInsideRoot()
{
    QFETCH(QString, path);
    // Sent raw so that the client does not normalise the dots away.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_server.port());
    QVERIFY(QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000));
    // Valid credentials are sent on purpose: without them a 401 could come first and the path
    // would not be tested at all.
    socket.write("GET " + path.toLatin1() + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: " + basicAuth()
                 + "\r\n\r\n");
    // The server shares this thread, so wait by spinning the event loop, not by blocking.
    QByteArray answer;
    // readAll() empties the socket each time, so the pieces are collected in answer until the
    // blank line after the headers has arrived or the server has closed the connection.
    QTest::qWaitFor([&] {
        answer += socket.readAll();
        return answer.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
    }, 5000);
    QVERIFY2(answer.startsWith("HTTP/1.1 400") || answer.startsWith("HTTP/1.1 404"), answer.left(40).constData());
    QVERIFY(!answer.contains("jwt_secret"));
}

// Each rule applies to paths beginning with its prefix and is used up after the given number of
// requests. The short form takes count, status, delay in milliseconds, drop and broken JSON; a
// status of 0 keeps the normal one.
void TestDevServer::faults()
{
    // Earlier tests have already called these paths, and the exact counts further down hold only
    // from a fresh start.
    m_server.resetRequestCounts();
    m_server.addFault("/rest/v1/genres", 1, 503, 0, false, false);
    QCOMPARE(rest("genres?select=*").status, 503);
    QCOMPARE(rest("genres?select=*").status, 200);   // only the next request fails

    m_server.addFault("/rest/v1/genres", 1, 0, 0, false, true);
    const Reply broken = rest("genres?select=*");
    QCOMPARE(broken.status, 200);
    QJsonParseError pe;
    QJsonDocument::fromJson(broken.body, &pe);
    QVERIFY(pe.error != QJsonParseError::NoError);

    // The client resends once when a reused connection closes, so drop twice.
    m_server.addFault("/3/", 2, 0, 0, true, false);
    const Reply dropped = send("GET", "/3/movie/910001?api_key=" + m_server.tmdbApiKey());
    QVERIFY(dropped.error != QNetworkReply::NoError);
    QCOMPARE(dropped.status, 0);
    // Removes what may be left of the drop rule, since how many of its two uses were spent depends
    // on whether the client sent its request again.
    QCOMPARE(send("DELETE", "/_dev/faults").status, 200);

    m_server.addFault("/rest/v1/vjs", 1, 0, 300, false, false);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(rest("vjs?select=*").status, 200);
    // Only a lower bound is checked, as the request itself takes time on top of the delay.
    QVERIFY(timer.elapsed() >= 300);

    // Requests hit by a fault count as well: the 503, the normal 200 and the broken JSON make 3.
    // The shorter prefix adds the delayed vjs request and gives 4.
    QCOMPARE(m_server.requestCount("/rest/v1/genres"), 3);
    QCOMPARE(m_server.requestCount("/rest/v1/"), 4);
    QVERIFY(m_server.requestCount("/3/") >= 1);

    // Cut halfway: the headers promise more than arrives. Empty: a 200 without a body.
    navri::dev::DevServer::FaultRule cut;
    cut.dropMidBody = true;
    // Fetched before the rule is added, because the rule would otherwise be spent on this request
    // and there would be no full size to compare with.
    const Reply whole = rest("genres?select=*");
    m_server.addFault("/rest/v1/genres", cut);
    const Reply half = rest("genres?select=*");
    // The status comes from headers that did arrive, so only the error and the shorter body show
    // the cut.
    QCOMPARE(half.status, 200);
    QVERIFY(half.error != QNetworkReply::NoError);
    QVERIFY(!half.body.isEmpty() && half.body.size() < whole.body.size());
    m_server.addFault("/media/", cut);
    const Reply media = send("GET", "/media/", {{"Authorization", basicAuth()}});
    QVERIFY(media.error != QNetworkReply::NoError);
    navri::dev::DevServer::FaultRule empty;
    empty.emptyBody = true;
    m_server.addFault("/rest/v1/genres", empty);
    const Reply none = rest("genres?select=*");
    QCOMPARE(none.status, 200);
    // Unlike the cut answer, this one is complete as far as HTTP is concerned, so the client
    // reports no error for it.
    QCOMPARE(none.error, QNetworkReply::NoError);
    QVERIFY(none.body.isEmpty());
}

// Sets the same kind of rule through the server's own HTTP address. A count of 2 makes two logins
// fail with 500 and lets the third through, which also leaves no rule behind. A request that names
// no path is refused with 400.
void TestDevServer::faultsThroughHttp()
{
    const QByteArray body = R"({"path":"/auth/v1/token","count":2,"status":500})";
    QCOMPARE(send("POST", "/_dev/faults", {}, body).status, 200);
    const QList<QPair<QByteArray, QByteArray>> key = {{"apikey", m_server.anonKey().toLatin1()}};
    const QByteArray login = QJsonDocument(QJsonObject{{"email", m_server.demoEmail()},
                                                       {"password", m_server.demoPassword()}}).toJson();
    QCOMPARE(send("POST", "/auth/v1/token?grant_type=password", key, login).status, 500);
    QCOMPARE(send("POST", "/auth/v1/token?grant_type=password", key, login).status, 500);
    QCOMPARE(send("POST", "/auth/v1/token?grant_type=password", key, login).status, 200);
    QCOMPARE(send("POST", "/_dev/faults", {}, R"({"count":1})").status, 400);
}

// Supplies main() with the application object that event loops and networking need. The .moc file
// is included below because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestDevServer)
#include "tst_devserver.moc"
