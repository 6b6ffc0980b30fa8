#pragma once

// Parsing of PostgREST query strings: the select list with its embedded resources, the Prefer
// header, and a whole read (select, filters, order, limit, offset) turned into the SQL it would
// run. None of it needs a database or a server.

#include "RestApi.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <optional>

namespace navri::dev {

// One item of a select list: `*`, a column (`alias:name`) or an embedded resource
// (`alias:table!hint!inner(items)`).
struct SelectItem
{
    enum Kind { Star, Col, Embed } kind = Col;
    QString name;
    QString alias;
    QString hint;
    bool inner = false;
    QList<SelectItem> children;
};

// Parses a select list; the reason when it is malformed.
std::optional<QString> parseSelect(const QString &select, QList<SelectItem> &items);

struct Prefer
{
    QString returnMode;   // minimal | representation | headers-only
    QString resolution;   // merge-duplicates | ignore-duplicates
    QString count;
};

Prefer parsePrefer(const QByteArray &header);

// A read of a table as SQL, or the error response PostgREST gives for the query.
struct ParsedRead
{
    std::optional<RestApi::Error> error;
    QString sql;
    QVariantList binds;
};

// Parses the query string (without '?', as sent) of GET /rest/v1/<table> for `who`.
ParsedRead parseRead(const QString &table, const QByteArray &rawQuery, const RequestIdentity &who = {});

} // namespace navri::dev
