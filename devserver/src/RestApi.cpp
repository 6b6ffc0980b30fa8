#include "RestApi.h"

#include "JsonUtil.h"
#include "RestInternal.h"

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

HttpResponse RestApi::handle(const HttpRequest &req, const QString &tableName, const RequestIdentity &who) const
{
    const Table *t = Schema::instance().table(tableName);
    if (!t)
        return errorResponse(tableMissing(tableName));
    QSqlDatabase database = db();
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
