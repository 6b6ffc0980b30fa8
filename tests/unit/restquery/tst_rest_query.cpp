// The stand-in's PostgREST query parsing on its own: a read's query string turned into SQL, or the
// error the server answers, without a database or a server.
#include <RestQuery.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using navri::dev::parseRead;
using navri::dev::RequestIdentity;

// Feeds query strings straight into parseRead and inspects what comes back: either an error with a
// status and JSON body, or SQL text with its list of bound values. Each _data slot fills a table
// whose rows Qt Test passes one at a time to the slot of the same name, which fetches the columns
// by name. The slots share no state, so a new case is usually just a new row.
class TestRestQuery : public QObject
{
    Q_OBJECT

private slots:
    // What the query string holds reaches SQL only as a bound value, whatever the operator.
    void valuesAreBound_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QVariantList>("binds");
        const QString quote = QStringLiteral("x' OR '1'='1");
        // The second = is left unencoded, so the row also needs the pair split at the first =
        // only: title, then eq.x' OR '1'='1.
        QTest::newRow("eq") << QByteArray("title=eq.x%27%20OR%20%271%27=%271") << QVariantList{quote};
        QTest::newRow("not.eq") << QByteArray("title=not.eq.x%27%20OR%20%271%27=%271") << QVariantList{quote};
        // Each * wildcard becomes SQL's %, while the decoded quote stays inside the bound pattern.
        QTest::newRow("ilike") << QByteArray("title=ilike.*a%27b*") << QVariantList{QStringLiteral("%a'b%")};
        QTest::newRow("in") << QByteArray("id=in.(3,4)") << QVariantList{qlonglong(3), qlonglong(4)};
        // Decodes to cs.{"a\"b"}: the array literal is bound as one JSON text, ["a\"b"], with the
        // inner quote still escaped.
        QTest::newRow("cs") << QByteArray("genre_ids=cs.%7B%22a%5C%22b%22%7D")
                            << QVariantList{QStringLiteral("[\"a\\\"b\"]")};
        QTest::newRow("limit and offset") << QByteArray("limit=5&offset=2") << QVariantList{qlonglong(5), qlonglong(2)};
    }
    void valuesAreBound()
    {
        QFETCH(QByteArray, query);
        QFETCH(QVariantList, binds);
        const auto read = parseRead(QStringLiteral("movies"), query);
        QVERIFY2(!read.error, read.error ? read.error->body.constData() : "");
        QCOMPARE(read.binds, binds);
        // Forbids quoted constants too, so a parser that writes any literal into the SQL for these
        // rows fails here.
        QVERIFY(!read.sql.contains(QLatin1Char('\'')));
    }

    // Malformed queries give PostgREST's status and code, as the server answers them.
    void errors_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown table") << "nowhere" << QByteArray() << 404 << "PGRST205";
        QTest::newRow("unknown column") << "movies" << QByteArray("select=id,nope") << 400 << "42703";
        QTest::newRow("broken select") << "movies" << QByteArray("select=*,vjs(name") << 400 << "PGRST100";
        QTest::newRow("unknown relation") << "movies" << QByteArray("select=*,nowhere(*)") << 400 << "PGRST200";
        // The brackets balance, ten opened and ten closed, so this is not the unclosed bracket of
        // "broken select".
        QTest::newRow("select nested too deeply")
            << "movies" << QByteArray("select=") + QByteArray("vjs(").repeated(10) + QByteArray(")").repeated(10) << 400
            << "PGRST100";
        QTest::newRow("unknown operator") << "movies" << QByteArray("id=like2.1") << 400 << "PGRST100";
        // Decodes to 1 OR 1=1; the whole value must be refused, not cut down to its leading 1.
        QTest::newRow("not an integer") << "movies" << QByteArray("id=eq.1%20OR%201=1") << 400 << "22P02";
        QTest::newRow("order by an embed") << "movies" << QByteArray("order=vjs(name)") << 400 << "PGRST100";
        QTest::newRow("negative limit") << "movies" << QByteArray("limit=-1") << 400 << "PGRST100";
    }
    void errors()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, query);
        QFETCH(int, status);
        QFETCH(QString, code);
        const auto read = parseRead(table, query);
        // A failed QVERIFY leaves the slot, so the dereferences below run only when an error
        // exists.
        QVERIFY(read.error);
        QCOMPARE(read.error->status, status);
        QCOMPARE(QJsonDocument::fromJson(read.error->body).object().value("code").toString(), code);
    }

    // A per-user table (profiles included: a profile is its owner's alone) yields nothing to the
    // anonymous key and only the user's own rows otherwise.
    void perUserRows_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QVariantList>("filterBinds");
        QTest::newRow("history") << "history" << QByteArray("select=movie_id&movie_id=eq.m1") << QVariantList{"m1"};
        QTest::newRow("profiles") << "profiles" << QByteArray("select=name") << QVariantList{};
    }
    void perUserRows()
    {
        QFETCH(QString, table);
        QFETCH(QByteArray, query);
        QFETCH(QVariantList, filterBinds);
        const auto anonymous = parseRead(table, query);
        QVERIFY(!anonymous.error);
        // The false condition empties the result while the read still parses without an error.
        QVERIFY(anonymous.sql.contains(QLatin1String(" AND 0")));
        const QString user = QStringLiteral("7d0c4a7e-1111-4222-8333-944455556666");
        const auto own = parseRead(table, query, RequestIdentity{user});
        QVERIFY(!own.error);
        QVERIFY(!own.sql.contains(QLatin1String(" AND 0")));
        // Order matters: the user id is bound after the query's own filters, so "history" gives
        // m1, then the user.
        QCOMPARE(own.binds, filterBinds + QVariantList{user});
    }
};

// Needs no GUI application, as only parsing runs; the moc include below is required because the
// Q_OBJECT class lives in a .cpp.
QTEST_GUILESS_MAIN(TestRestQuery)
#include "tst_rest_query.moc"
