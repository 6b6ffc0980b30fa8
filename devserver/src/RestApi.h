#pragma once

#include "HttpTypes.h"
#include "Schema.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace navri::dev {

// Where the tables live. SQLite: the stand-in decides who sees and writes which rows itself.
// PostgreSQL (the backend's migrations): each request runs in one transaction as `anon` or
// `authenticated` with the token's claims set, and row-level security decides.
enum class Store { Sqlite, Postgres };

// Who is asking: the signed-in user's id, or none for the anonymous key; the verified token's
// claims; and the store the request runs on.
struct RequestIdentity
{
    QString userId;
    QJsonObject claims;
    Store store = Store::Sqlite;
    bool authenticated() const { return !userId.isEmpty(); }
    bool postgres() const { return store == Store::Postgres; }
};

// PostgREST-compatible table access under /rest/v1/<table>.
// Every identifier that reaches SQL is checked against the schema; every value is bound.
class RestApi
{
public:
    explicit RestApi(const QString &connectionName, Store store = Store::Sqlite)
        : m_connection(connectionName), m_store(store)
    {
    }

    HttpResponse handle(const HttpRequest &request, const QString &tableName,
                        const RequestIdentity &who) const;
    // Reads answer at most this many rows (0: no cap), as a hosted server configured with
    // max-rows does.
    void setMaxRows(int rows) { m_maxRows = rows > 0 ? rows : 0; }
    int maxRows() const { return m_maxRows; }

    struct Error
    {
        int status = 400;
        QByteArray body;
    };

private:
    QSqlDatabase db() const { return QSqlDatabase::database(m_connection, false); }
    HttpResponse handleTables(QSqlDatabase database, const HttpRequest &request, const Table &table,
                              const RequestIdentity &who) const;
    HttpResponse handleOnPostgres(const HttpRequest &request, const Table &table, const RequestIdentity &who) const;
    QString m_connection;
    int m_maxRows = 0;
    Store m_store;
};

} // namespace navri::dev
