#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <optional>

#include "core/backend/ContentRecord.h"

class BackendClient;

// One REST request on a table, built step by step and sent by one of the terminal operations:
//
//   co_await BackendClient::instance()->from("movies")
//       .select("*, vjs(name)").eq("published", true).notNull("vj_id")
//       .order("created_at", QueryBuilder::Descending).list();
//
// Every value is percent-encoded as one query value, so an id containing & , ) or = never adds or
// changes a filter. The builder is a plain value: copy it, keep it, send it more than once. The
// terminal operations copy what they need, so the builder may be a temporary.
//
// Failures are AppException: the server's message for a PostgREST error, a text for a network
// failure, a time-out (30 s), a 5xx, an unreadable body or a body of the wrong shape.
class QueryBuilder
{
public:
    enum Direction { Ascending, Descending };

    QueryBuilder(BackendClient *client, QString table);

    // Columns and embedded relations, e.g. "*", "video_url", "*, vjs(name)",
    // "*, seasons!inner(*, series!inner(*))". Default "*".
    QueryBuilder &select(const QString &columns = QStringLiteral("*"));

    // Filters (all combined with AND). Values: text, integers, doubles, booleans.
    QueryBuilder &eq(const QString &column, const QVariant &value);
    QueryBuilder &neq(const QString &column, const QVariant &value);
    QueryBuilder &isNull(const QString &column);        // column=is.null
    QueryBuilder &notNull(const QString &column);       // column=not.is.null
    QueryBuilder &contains(const QString &column, const QStringList &values); // array column ⊇ values (cs)
    QueryBuilder &in(const QString &column, const QStringList &values);       // column is one of the values
    // Several filters in one call: eq for each key/value (delete/select by {user_id, movie_id}).
    QueryBuilder &match(const QVariantMap &columnsAndValues);

    // Ordering; descending puts null values last. Several calls sort by several columns.
    QueryBuilder &order(const QString &column, Direction direction = Ascending);
    QueryBuilder &limit(int count);
    // Rows from..to (0-based, both included) of the ordered result. A server with a row cap may
    // answer fewer, so a caller paging through a table goes on from where the answer ended.
    QueryBuilder &range(int from, int to);

    // Reads.
    QCoro::Task<QVariantList> list() const;                     // every row (each a QVariantMap)
    QCoro::Task<ContentRecordList> records() const;             // the same, typed
    QCoro::Task<ContentRecord> single() const;                  // exactly one row, else fails
    QCoro::Task<std::optional<ContentRecord>> maybeSingle() const; // at most one row, else fails

    // Writes. They are sent as the official client sends them: without asking for the written
    // rows back (the server answers 201/204 without a body, the result is null), unless the
    // caller asks for Rows; the server then sends the written rows (the select's columns) and the
    // result is that QVariantList, possibly empty.
    enum Returning { Nothing, Rows };
    QCoro::Task<QVariant> insert(const QVariantMap &row, Returning returning = Nothing) const;
    // Merges duplicates on the primary key.
    QCoro::Task<QVariant> upsert(const QVariantMap &row, Returning returning = Nothing) const;
    // Deletes the rows matching the filters.
    QCoro::Task<QVariant> remove(Returning returning = Nothing) const;
    // The same with a row already in JSON text (keeps its key order).
    QCoro::Task<QVariant> insertJson(const QByteArray &jsonRow, Returning returning = Nothing) const;
    QCoro::Task<QVariant> upsertJson(const QByteArray &jsonRow, Returning returning = Nothing) const;

    // The request address as it would be sent (tests, logs).
    QUrl url() const;
    const QString &table() const { return m_table; }

private:
    BackendClient *m_client;
    QString m_table;
    QString m_select = QStringLiteral("*");
    QList<std::pair<QString, QString>> m_filters; // column, "op.value" (already in PostgREST form)
    QStringList m_order;
    std::optional<int> m_limit;
    std::optional<int> m_offset;
};
