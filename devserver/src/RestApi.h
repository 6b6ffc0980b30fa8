#pragma once

#include "HttpTypes.h"
#include "Schema.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

namespace navri::dev {

// Who is asking: the signed-in user's id, or none for the anonymous key.
struct RequestIdentity
{
    QString userId;
    bool authenticated() const { return !userId.isEmpty(); }
};

// PostgREST-compatible table access under /rest/v1/<table>.
// Every identifier that reaches SQL is checked against the schema; every value is bound.
class RestApi
{
public:
    explicit RestApi(const QString &connectionName) : m_connection(connectionName) {}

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
    QString m_connection;
    int m_maxRows = 0;
};

} // namespace navri::dev
