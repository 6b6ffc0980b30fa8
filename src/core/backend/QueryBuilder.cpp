/*
 * Collects a table request as text fragments and turns them into a REST call when a terminal
 * operation runs. The chained methods store the select, the filters in "op.value" form, the order
 * and the paging; nothing is sent until then. Reads and deletes pass these through buildQuery,
 * while inserts and upserts carry a JSON body instead, and BackendClient::send does the transfer.
 * Reads also check the shape of the answer before handing it on. The client pointer is not owned,
 * so the client must outlive the builder and its running tasks.
 */
#include "QueryBuilder.h"

#include "core/backend/BackendClient.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A filter value in the text form the REST interface reads.
QString valueText(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // Seventeen significant digits let a double survive the trip through text unchanged: 0.1
        // is written as 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    default:
        // A null value becomes empty text here, so eq with null yields "eq."; isNull is the filter
        // that tests for null.
        return value.toString();
    }
}

// Removes blanks outside double quotes from a select text, as the official clients do
// ("*, vjs(name)" is sent as "*,vjs(name)").
QString compactSelect(const QString &columns)
{
    QString out;
    out.reserve(columns.size());
    bool quoted = false;
    for (const QChar c : columns) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        // Blanks inside quotes belong to a column name: "my col", id becomes "my col",id.
        if (c.isSpace() && !quoted)
            continue;
        out.append(c);
    }
    return out;
}

// An array literal whose every element is quoted, so a value containing , } or " stays one element.
QString arrayLiteral(const QStringList &values)
{
    QStringList quoted;
    quoted.reserve(values.size());
    for (QString v : values) {
        // Backslashes are doubled before quotes are escaped. In the other order the backslash
        // added for a quote would itself be doubled, and the quote would end the element early.
        v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        v.replace(QLatin1Char('"'), QStringLiteral("\\\""));
        quoted << QLatin1Char('"') + v + QLatin1Char('"');
    }
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

QByteArray rowBody(const QVariantMap &row)
{
    return QJsonDocument(QJsonObject::fromVariantMap(row)).toJson(QJsonDocument::Compact);
}

// Accepts an empty list, but throws for the null that send returns for an empty body. The
// exception carries status 0, so isClientError() is false for it.
QVariantList expectRows(const QVariant &value, const QString &table)
{
    if (value.metaType().id() != QMetaType::QVariantList)
        throw BackendException(QStringLiteral("Unexpected response from %1: expected a list of rows").arg(table));
    const QVariantList rows = value.toList();
    for (const QVariant &row : rows)
        if (row.metaType().id() != QMetaType::QVariantMap)
            throw BackendException(QStringLiteral("Unexpected response from %1: a row is not an object").arg(table));
    return rows;
}



} // namespace

QueryBuilder::QueryBuilder(BackendClient *client, QString table) : m_client(client), m_table(std::move(table)) {}

QueryBuilder &QueryBuilder::select(const QString &columns)
{
    // A later select replaces an earlier one, and empty text means every column.
    m_select = compactSelect(columns.isEmpty() ? QStringLiteral("*") : columns);
    return *this;
}

QueryBuilder &QueryBuilder::eq(const QString &column, const QVariant &value)
{
    // Filters are appended, never replaced, so two on the same column are both sent and both must
    // hold. eq("published", true) is stored as published with "eq.true".
    m_filters.append({column, QStringLiteral("eq.") + valueText(value)});
    return *this;
}

QueryBuilder &QueryBuilder::neq(const QString &column, const QVariant &value)
{
    m_filters.append({column, QStringLiteral("neq.") + valueText(value)});
    return *this;
}

QueryBuilder &QueryBuilder::isNull(const QString &column)
{
    m_filters.append({column, QStringLiteral("is.null")});
    return *this;
}

QueryBuilder &QueryBuilder::notNull(const QString &column)
{
    m_filters.append({column, QStringLiteral("not.is.null")});
    return *this;
}

QueryBuilder &QueryBuilder::contains(const QString &column, const QStringList &values)
{
    m_filters.append({column, QStringLiteral("cs.") + arrayLiteral(values)});
    return *this;
}

QueryBuilder &QueryBuilder::in(const QString &column, const QStringList &values)
{
    // The list form of the REST interface: every element quoted, as in an array literal.
    const QString literal = arrayLiteral(values);
    // Swaps the literal's braces for parentheses: {"a","b"} becomes in.("a","b"), and an empty
    // list becomes in.().
    m_filters.append({column, QStringLiteral("in.(") + literal.mid(1, literal.size() - 2) + QLatin1Char(')')});
    return *this;
}

QueryBuilder &QueryBuilder::match(const QVariantMap &columnsAndValues)
{
    // QVariantMap iterates in key order, so equal maps give the same filter order. An empty map
    // adds no filter.
    for (auto it = columnsAndValues.cbegin(); it != columnsAndValues.cend(); ++it)
        eq(it.key(), it.value());
    return *this;
}

QueryBuilder &QueryBuilder::order(const QString &column, Direction direction)
{
    // PostgreSQL puts nulls first when descending, hence the explicit nullslast; ascending order
    // already puts them last.
    m_order << (direction == Descending ? column + QStringLiteral(".desc.nullslast") : column + QStringLiteral(".asc"));
    return *this;
}

QueryBuilder &QueryBuilder::limit(int count)
{
    m_limit = count;
    return *this;
}

QueryBuilder &QueryBuilder::range(int from, int to)
{
    // Both ends are included: range(20, 39) gives offset 20 and limit 20. It shares m_limit with
    // limit(), so whichever is called last decides the count.
    m_offset = from;
    m_limit = to - from + 1;
    return *this;
}

// Every value goes through QUrl::toPercentEncoding before it enters the query, so the separators
// & = + # and the value's own % can only ever be data, never structure.
static void addEncoded(QUrlQuery &query, const QString &key, const QString &value)
{
    query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)),
                       QString::fromLatin1(QUrl::toPercentEncoding(value)));
}

static QUrlQuery buildQuery(const QString &select, const QList<std::pair<QString, QString>> &filters,
                            const QStringList &order, std::optional<int> limit, std::optional<int> offset,
                            bool withSelect)
{
    QUrlQuery q;
    if (withSelect)
        addEncoded(q, QStringLiteral("select"), select);
    for (const auto &[column, filter] : filters)
        addEncoded(q, column, filter);
    if (!order.isEmpty())
        addEncoded(q, QStringLiteral("order"), order.join(QLatin1Char(',')));
    // Tests whether a limit was set, not its value, so limit(0) is still sent.
    if (limit)
        addEncoded(q, QStringLiteral("limit"), QString::number(*limit));
    if (offset)
        addEncoded(q, QStringLiteral("offset"), QString::number(*offset));
    return q;
}

QUrl QueryBuilder::url() const
{
    // Uses the same path and query parts as list(), so it shows the address of a read, not that of
    // a write.
    QUrl u(m_client->url() + QStringLiteral("/rest/v1/") + m_table);
    u.setQuery(buildQuery(m_select, m_filters, m_order, m_limit, m_offset, true));
    return u;
}

namespace {

BackendClient::Request restRequest(const QString &table, QUrlQuery query, QByteArray method = "GET")
{
    // Leaves authenticated on and bearer empty, so send uses the session's token and may refresh
    // it after a 401.
    BackendClient::Request r;
    r.method = std::move(method);
    r.path = QStringLiteral("/rest/v1/") + table;
    r.query = std::move(query);
    return r;
}

} // namespace

QCoro::Task<QVariantList> QueryBuilder::list() const
{
    BackendClient *client = m_client;
    const QString table = m_table;
    auto request = restRequest(table, buildQuery(m_select, m_filters, m_order, m_limit, m_offset, true));
    // The lambda captures nothing on purpose. Coroutine parameters are copied into its frame,
    // whereas captures would die with the temporary lambda at the first suspension, as would a
    // temporary builder.
    return [](BackendClient *client, QString table, BackendClient::Request request) -> QCoro::Task<QVariantList> {
        const QVariant body = co_await client->send(std::move(request));
        QVariantList rows = expectRows(body, table); // never throw inside a co_return operand
        co_return rows;
    }(client, table, std::move(request));
}

QCoro::Task<ContentRecordList> QueryBuilder::records() const
{
    return [](QCoro::Task<QVariantList> rows) -> QCoro::Task<ContentRecordList> {
        const QVariantList list = co_await rows;
        ContentRecordList out;
        out.reserve(list.size());
        for (const QVariant &row : list)
            out.append(row.toMap());
        co_return out;
    }(list());
}

QCoro::Task<ContentRecord> QueryBuilder::single() const
{
    auto request = restRequest(m_table, buildQuery(m_select, m_filters, m_order, m_limit, m_offset, true));
    // Asks PostgREST for one bare object instead of an array; it answers with an error unless
    // exactly one row matches. This replaces the default Accept header, because sendOnce applies
    // the request's own headers last.
    request.addHeader("Accept", "application/vnd.pgrst.object+json");
    return [](BackendClient *client, QString table, BackendClient::Request request) -> QCoro::Task<ContentRecord> {
        const QVariant body = co_await client->send(std::move(request));
        if (body.metaType().id() != QMetaType::QVariantMap)
            throw BackendException(QStringLiteral("Unexpected response from %1: expected one row").arg(table));
        co_return body.toMap();
    }(m_client, m_table, std::move(request));
}

QCoro::Task<std::optional<ContentRecord>> QueryBuilder::maybeSingle() const
{
    return [](QCoro::Task<QVariantList> rows) -> QCoro::Task<std::optional<ContentRecord>> {
        const QVariantList list = co_await rows;
        if (list.isEmpty())
            co_return std::nullopt;
        // Reads through list(), so extra rows are seen here and reported with the status and code
        // PostgREST uses for single(). Adding limit(1) beforehand would hide duplicates.
        if (list.size() > 1)
            throw BackendException(QStringLiteral("JSON object requested, multiple (or no) rows returned"), 406,
                                   QStringLiteral("PGRST116"));
        co_return list.first().toMap();
    }(list());
}

QCoro::Task<QVariant> QueryBuilder::insert(const QVariantMap &row, Returning returning) const
{
    return insertJson(rowBody(row), returning);
}

QCoro::Task<QVariant> QueryBuilder::upsert(const QVariantMap &row, Returning returning) const
{
    return upsertJson(rowBody(row), returning);
}

// A write's request: the select (and "return=representation") only when the rows are wanted.
// `prefer` holds the write's own preferences, e.g. "resolution=merge-duplicates".
static BackendClient::Request writeRequest(const QString &table, QByteArray method, QUrlQuery query,
                                           QByteArray prefer, const QString &select,
                                           QueryBuilder::Returning returning)
{
    if (returning == QueryBuilder::Rows) {
        QUrlQuery withSelect;
        addEncoded(withSelect, QStringLiteral("select"), select);
        // Copies the items in encoded form behind the select, so a value's escaped & stays data.
        for (const auto &item : query.queryItems(QUrl::FullyEncoded))
            withSelect.addQueryItem(item.first, item.second);
        query = withSelect;
        // Preferences share one header, separated by commas: an upsert wanting rows sends
        // "resolution=merge-duplicates,return=representation".
        prefer += prefer.isEmpty() ? "return=representation" : ",return=representation";
    }
    auto request = restRequest(table, std::move(query), std::move(method));
    if (!prefer.isEmpty())
        request.addHeader("Prefer", prefer);
    return request;
}

QCoro::Task<QVariant> QueryBuilder::insertJson(const QByteArray &jsonRow, Returning returning) const
{
    // The empty query means filters, order and paging set on the builder do not affect an insert;
    // the select matters only with Rows.
    auto request = writeRequest(m_table, "POST", QUrlQuery(), QByteArray(), m_select, returning);
    request.body = jsonRow;
    return m_client->send(std::move(request));
}

QCoro::Task<QVariant> QueryBuilder::upsertJson(const QByteArray &jsonRow, Returning returning) const
{
    auto request = writeRequest(m_table, "POST", QUrlQuery(), "resolution=merge-duplicates", m_select, returning);
    request.body = jsonRow;
    return m_client->send(std::move(request));
}

QCoro::Task<QVariant> QueryBuilder::remove(Returning returning) const
{
    // The select is left out here because writeRequest adds it when rows are wanted. The filters
    // alone narrow the delete by column, so set them first: without them the address names the
    // whole table.
    auto request = writeRequest(m_table, "DELETE", buildQuery(m_select, m_filters, m_order, m_limit, m_offset, false),
                                QByteArray(), m_select, returning);
    return m_client->send(std::move(request));
}
