// The stand-in's PostgREST dialect: filters, select with embedded relations, order, limit and
// offset, on_conflict and the Prefer header, run against a small catalogue in memory. Whatever the
// query says, it is answered or refused with a client error: a server error would mean the text
// shaped the SQL.
//
// Input: byte 0 picks the method, byte 1 the table, byte 2 whether a user is signed in; then
// lines: the query string, the Prefer header, the Accept header, and the body (rest of the text).

#include "FuzzSupport.h"

#include "RestApi.h"
#include "Schema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace navri::dev;

namespace {

const QString kConnection = QStringLiteral("fuzz-rest");

void openCatalogue()
{
    if (QSqlDatabase::contains(kConnection)) {
        QSqlDatabase::database(kConnection, false).close();
        QSqlDatabase::removeDatabase(kConnection);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kConnection);
    db.setDatabaseName(QStringLiteral(":memory:"));
    if (!db.open())
        fuzz::fail("cannot open the database", db.lastError().text());
    QStringList statements{QStringLiteral("PRAGMA case_sensitive_like=ON")};
    statements << Schema::instance().createStatements()
               << QStringLiteral("INSERT INTO vjs (id, name) VALUES (1, 'Omba'), (2, 'Zarino')")
               << QStringLiteral("INSERT INTO genres (id, name) VALUES (1, 'Action'), (2, 'Drama')")
               << QStringLiteral("INSERT INTO movies (id, title, vj_id, published) VALUES "
                                 "(1, 'First', 1, 1), (2, 'Second', 2, 1), (3, 'Draft', NULL, 0)")
               << QStringLiteral("INSERT INTO series (id, title, vj_id, published) VALUES (1, 'Show', 1, 1)")
               << QStringLiteral("INSERT INTO seasons (id, series_id, title, season_number, \"order\", published) "
                                 "VALUES (1, 1, 'One', 1, 1, 1)")
               << QStringLiteral("INSERT INTO episodes (id, season_id, title, episode_number, season_number, published) "
                                 "VALUES (1, 1, 'Pilot', 1, 1, 1), (2, 1, 'Next', 2, 1, 1)");
    for (const QString &s : statements) {
        QSqlQuery q(db);
        if (!q.exec(s))
            fuzz::fail("cannot prepare the catalogue", s + QStringLiteral(": ") + q.lastError().text());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLog();
    fuzz::ensureApplication();
    openCatalogue();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QByteArray methods[] = {"GET", "HEAD", "POST", "PATCH", "DELETE"};
    static const RestApi api(kConnection);
    if (size < 3)
        return 0;
    const QList<Table> &tables = Schema::instance().tables();
    const QByteArray method = methods[data[0] % 5];
    const Table &table = tables.at(data[1] % tables.size());
    const RequestIdentity who{data[2] % 2 ? QStringLiteral("6f1c1a52-8a55-4a7e-9b0e-2f6c1d3a9e01") : QString()};

    const QList<QByteArray> parts = fuzz::bytes(data + 3, size - 3).split('\n');
    HttpRequest req;
    req.method = method;
    req.path = QStringLiteral("/rest/v1/") + table.name;
    req.rawQuery = parts.value(0);
    req.target = req.path.toUtf8() + '?' + req.rawQuery;
    // As the server reads a query string: '+' is a blank.
    QByteArray queryForParse = req.rawQuery;
    queryForParse.replace('+', "%20");
    req.query.setQuery(QString::fromLatin1(queryForParse));
    if (parts.size() > 1)
        req.headers.insert("prefer", parts.at(1));
    if (parts.size() > 2)
        req.headers.insert("accept", parts.at(2));
    if (parts.size() > 3) {
        req.body = parts.mid(3).join('\n');
        req.headers.insert("content-type", "application/json");
    }

    const HttpResponse response = api.handle(req, table.name, who);
    FUZZ_CHECK(response.status != 500 || response.body.contains("constraint failed"),
               QStringLiteral("%1 %2?%3 -> %4 %5")
                   .arg(QString::fromLatin1(method), table.name, QString::fromLatin1(req.rawQuery))
                   .arg(response.status)
                   .arg(QString::fromUtf8(response.body)));
    // Writes start the next input from the same catalogue.
    if (method != "GET" && method != "HEAD" && response.status < 300)
        openCatalogue();
    return 0;
}
