#include "RestApi.h"

#include "JsonUtil.h"
#include "RestInternal.h"

#include <QSqlError>
#include <QSqlQuery>

namespace navri::dev {

namespace rest {

Error badRequest(const QString &code, const QString &message, const QJsonValue &details, int status)
{
    return Error{status, postgrestError(code, message, details)};
}

Error columnMissing(const Table &t, const QString &column)
{
    return badRequest(QStringLiteral("42703"),
                      QStringLiteral("column %1.%2 does not exist").arg(t.name, column));
}

// Gives PostgreSQL's names for the column types, for use in error texts. The switch has no default
// label, so a compiler can warn when a new ColType is not handled.
QString typeName(ColType t)
{
    switch (t) {
    case ColType::Int: return QStringLiteral("bigint");
    case ColType::Bool: return QStringLiteral("boolean");
    case ColType::Uuid: return QStringLiteral("uuid");
    case ColType::Json: return QStringLiteral("jsonb");
    case ColType::TextArray: return QStringLiteral("text[]");
    case ColType::Timestamp: return QStringLiteral("timestamp with time zone");
    case ColType::Text: break;
    }
    return QStringLiteral("text");
}

// For an Int column and the value abc the message reads: invalid input syntax for type bigint:
// "abc". Passing both strings in one arg() call keeps a %1 or %2 inside the value from being
// replaced.
Error invalidInput(ColType t, const QString &value)
{
    return badRequest(QStringLiteral("22P02"),
                      QStringLiteral("invalid input syntax for type %1: \"%2\"")
                          .arg(typeName(t), value));
}

Error tableMissing(const QString &table)
{
    return Error{404, postgrestError(QStringLiteral("PGRST205"),
                                     QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(table))};
}

HttpResponse errorResponse(const Error &e)
{
    return HttpResponse::json(e.status, e.body);
}

} // namespace rest

using namespace rest;

HttpResponse RestApi::handle(const HttpRequest &req, const QString &tableName, const RequestIdentity &asking) const
{
    const Table *t = Schema::instance().table(tableName);
    if (!t)
        return errorResponse(tableMissing(tableName));
    if (m_store == Store::Postgres) {
        RequestIdentity who = asking;
        who.store = Store::Postgres;
        return handleOnPostgres(req, *t, who);
    }
    return handleTables(db(), req, *t, asking);
}

namespace {

// Starts the request's transaction as the gateway does: the role of the token and its claims
// (for auth.uid()) set for the transaction alone, in one statement of bound values.
bool beginRequest(QSqlDatabase db, const RequestIdentity &who, QSqlError &error)
{
    if (!db.transaction()) {
        error = db.lastError();
        return false;
    }
    QJsonObject claims = who.claims;
    if (claims.isEmpty())
        claims.insert(QStringLiteral("role"), QStringLiteral("anon"));
    QSqlQuery set(db);
    set.prepare(QStringLiteral("SELECT set_config('role', ?, true), set_config('request.jwt.claims', ?, true)"));
    set.addBindValue(who.authenticated() ? QStringLiteral("authenticated") : QStringLiteral("anon"));
    set.addBindValue(QString::fromUtf8(compactJson(claims)));
    if (!set.exec()) {
        error = set.lastError();
        return false;
    }
    return true;
}

} // namespace

HttpResponse RestApi::handleOnPostgres(const HttpRequest &req, const Table &t, const RequestIdentity &who) const
{
    QSqlDatabase database = db();
    // A connection lost earlier is opened again here; one found lost before this request did
    // anything is opened again and the request retried once.
    for (int attempt = 0;; ++attempt) {
        QSqlError error;
        if (!database.isOpen() && !database.open())
            return errorResponse(databaseError(database.lastError()));
        if (beginRequest(database, who, error))
            break;
        const Error e = databaseError(error);
        database.rollback();
        if (e.status != 503 || attempt > 0) {
            if (e.status == 503)
                database.close();
            return errorResponse(e);
        }
        database.close();
    }
    HttpResponse r = handleTables(database, req, t, who);
    if (r.status < 400 && !database.commit())
        r = errorResponse(databaseError(database.lastError()));
    if (r.status >= 400)
        database.rollback();
    if (r.status == 503)
        database.close();
    // Refused for want of rights: 401 without a signed-in user, 403 with one, as the gateway says.
    if (r.status == 403 && !who.authenticated())
        r.status = 401;
    return r;
}

HttpResponse RestApi::handleTables(QSqlDatabase database, const HttpRequest &req, const Table &table,
                                   const RequestIdentity &who) const
{
    const Table *t = &table;
    const Prefer prefer = parsePrefer(req.header("prefer"));

    if (req.method == "GET" || req.method == "HEAD") {
        Node node;
        if (auto e = planFromRequest(req, *t, node))
            return errorResponse(*e);
        ReadResult result;
        const bool wantCount = prefer.count == QLatin1String("exact") || prefer.count == QLatin1String("planned")
            || prefer.count == QLatin1String("estimated");
        ReadOptions options;
        options.maxRows = m_maxRows;
        if (auto e = readRows(database, node, req, who, options, wantCount, result))
            return errorResponse(*e);
        qlonglong offset = 0;
        parseNonNegative(req, QStringLiteral("offset"), offset);
        return rowsResponse(req, result, 200, offset);
    }
    if (req.method == "POST")
        return insertRows(database, req, *t, who, prefer);
    if (req.method == "DELETE" || req.method == "PATCH")
        return updateOrDeleteRows(database, req, *t, who, prefer);

    HttpResponse r = HttpResponse::json(405, postgrestError(QStringLiteral("PGRST117"),
                                                            QStringLiteral("Unsupported HTTP method: %1")
                                                                .arg(QString::fromLatin1(req.method))));
    r.setHeader("Allow", "GET, HEAD, POST, PATCH, DELETE");
    return r;
}

} // namespace navri::dev
