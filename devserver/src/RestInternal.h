#pragma once

// The parts of the REST API shared between its files: errors, the read plan (what a select
// fetches and embeds), SQL building, row encoding and the writes. Every identifier that reaches
// SQL is checked against the schema; every value is bound.

#include "RestApi.h"
#include "RestQuery.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>
#include <QVector>
#include <memory>
#include <optional>
#include <vector>

namespace navri::dev::rest {

using Error = RestApi::Error;
using Row = QVector<QVariant>;

// ----- errors (RestApi.cpp)

Error badRequest(const QString &code, const QString &message, const QJsonValue &details = QJsonValue::Null,
                 int status = 400);
Error columnMissing(const Table &t, const QString &column);
QString typeName(ColType t);
Error invalidInput(ColType t, const QString &value);
Error tableMissing(const QString &table);
HttpResponse errorResponse(const Error &e);

// ----- values (RestFilters.cpp)

// Parses a PostgreSQL array literal {a,b,"c d"} or a JSON array into texts.
std::optional<QStringList> parseTextArray(const QString &literal);
QString textListToJson(const QStringList &items);
Error invalidTimestamp(const QString &value);
// Converts a filter value (text from the query string) to a bound SQL value.
std::optional<Error> filterValue(const Column &c, const QString &text, QVariant &out);
// A bound value of a column of `type` as the store takes it: as is for SQLite; for PostgreSQL a
// boolean for 0/1 and an array literal for the JSON text of an array.
QVariant storeValue(ColType type, const QVariant &value, Store store);

// ----- the read plan (RestFilters.cpp)

struct Node;

struct Embed
{
    std::unique_ptr<Node> child;
    QString key;
    bool inner = false;
    bool manyToOne = true;
    int parentIndex = -1;    // index into the parent's fetched columns
    QString childColumn;     // column of the child compared with the parent's value
    int childIndex = -1;     // index into the child's fetched columns
};

struct Out
{
    QString key;
    int index = -1;          // fetched column, or -1 for an embed
    ColType type = ColType::Text;
    int embed = -1;
};

struct Node
{
    const Table *table = nullptr;
    QStringList fetched;
    QList<Out> outs;
    std::vector<Embed> embeds;

    int ensure(const QString &col)
    {
        const int i = fetched.indexOf(col);
        if (i >= 0)
            return i;
        fetched.append(col);
        return fetched.size() - 1;
    }
};

// SQL text plus its bound values, built left to right so that positions line up.
struct Sql
{
    QString text;
    QVariantList binds;
    Sql &add(const QString &s) { text += s; return *this; }
    Sql &bind(const QVariant &v) { text += QLatin1Char('?'); binds.append(v); return *this; }
};

QString col(const QString &alias, const QString &name);
// Restricts `alias` of `t` to the rows `who` may read.
void visibility(Sql &sql, const Table &t, const QString &alias, const RequestIdentity &who);
// The select (with its embeds) of the request, or "*".
std::optional<Error> planFromRequest(const HttpRequest &req, const Table &t, Node &node);
// The filters of the request's query string on `alias` of `t`.
std::optional<Error> addFilters(Sql &sql, const Table &t, const QString &alias, const HttpRequest &req, Store store);

// Embedded rows are fetched this many parent keys at a time.
constexpr int kEmbedBatch = 500;
// The query for the rows of embed `e` whose join column holds one of `keys` (texts of the
// parent's values), visible to `who`.
Sql childBatchQuery(const Embed &e, const QList<QByteArray> &keys, const RequestIdentity &who);

// What a read of `node` takes from the request.
struct ReadOptions
{
    bool useFilters = true;
    // Only these rows (SQLite rowids, PostgreSQL ctids), in that order unless ordered.
    const QVariantList *rowids = nullptr;
    bool useOrderAndLimit = true;
    // The server's row cap (PostgREST's max-rows): a read answers at most this many rows, whatever
    // limit it asks for; 0 for none.
    qlonglong maxRows = 0;
};

// The SQL of a read of `node`; `where` gets its conditions alone (for counting).
std::optional<Error> readQuery(const Node &node, const HttpRequest &req, const RequestIdentity &who,
                               const ReadOptions &options, Sql &sql, Sql &where);

// ----- query values (RestQuery.cpp)

// A non-negative integer parameter (limit, offset); -1 when absent.
std::optional<Error> parseNonNegative(const HttpRequest &req, const QString &key, qlonglong &out);
// The ORDER BY clause of an `order` parameter (empty for none).
std::optional<Error> orderClause(const Table &t, const QString &alias, const QString &order, QString &out);

// ----- reading and encoding (RestEncode.cpp)

// A PostgreSQL error as the gateway answers it: its code, message, details and hint, with
// PostgREST's status for the code; 503 when the connection is lost.
Error databaseError(const QSqlError &error);
// Prepares and runs `sql`; a failure is answered as PostgREST's internal error (SQLite) or as
// databaseError (PostgreSQL).
std::optional<Error> execSql(QSqlQuery &q, const Sql &sql);
std::optional<Error> runQuery(QSqlDatabase db, const Sql &sql, int columns, QVector<Row> &rows);

// A read's rows, each encoded as a JSON object.
struct ReadResult
{
    QVector<QByteArray> rows;
    qlonglong total = -1;
};

std::optional<Error> readRows(QSqlDatabase db, const Node &node, const HttpRequest &req, const RequestIdentity &who,
                              const ReadOptions &options, bool wantCount, ReadResult &result);
// The rows as a JSON array (with Content-Range), or the single object the Accept header asks for.
HttpResponse rowsResponse(const HttpRequest &req, const ReadResult &result, int okStatus, qlonglong offset);

// ----- writes (RestWrite.cpp)

HttpResponse insertRows(QSqlDatabase db, const HttpRequest &req, const Table &t, const RequestIdentity &who,
                        const Prefer &prefer);
HttpResponse updateOrDeleteRows(QSqlDatabase db, const HttpRequest &req, const Table &t, const RequestIdentity &who,
                                const Prefer &prefer);

} // namespace navri::dev::rest
