/*
 * Turns insert, update and delete requests into bound SQL and answers with the status alone or
 * with the rows written. The JSON body is parsed, and its members are checked against the table
 * and converted to their column's type. An insert then writes row by row, while an update or
 * delete first collects the ids of the rows its filters match and works from that list. Returned
 * rows are read back by id, except that a delete reads them before they go. On SQLite a
 * Transaction and the owner checks here guard the write; on PostgreSQL the request's own
 * transaction and the database do.
 */
#include "RestInternal.h"

#include "JsonUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace navri::dev::rest {

namespace {

// A JSON number that is a whole number a 64-bit integer column can hold (past that range a cast is
// undefined, and a body may send any number).
std::optional<qlonglong> wholeNumber(double d)
{
    // The bounds stay just inside the 64-bit limit of about 9.22e18, so the cast below cannot
    // overflow. 3.0 gives 3; 3.5, 1e19 and infinity give nothing.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9.2e18 || d > 9.2e18)
        return std::nullopt;
    return static_cast<qlonglong>(d);
}

// Converts a JSON value from a request body to a bound SQL value.
std::optional<Error> bodyValue(const Column &c, const QJsonValue &v, QVariant &out)
{
    // A JSON null becomes SQL NULL for every column type, Json included, so the type checks below
    // only see real values.
    if (v.isNull() || v.isUndefined()) {
        out = QVariant();
        return std::nullopt;
    }
    // Text for any JSON value, used both for values stored as text and for quoting a refused value
    // in an error.
    auto asText = [](const QJsonValue &x) -> QString {
        if (x.isString())
            return x.toString();
        if (x.isBool())
            return x.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        if (x.isDouble()) {
            // Whole numbers in the 64-bit range are printed without fraction or exponent, so 5.0
            // becomes 5. Other numbers get 17 significant digits, enough to read back the same
            // double.
            const double d = x.toDouble();
            if (const auto whole = wholeNumber(d))
                return QString::number(*whole);
            return QString::number(d, 'g', 17);
        }
        if (x.isArray())
            return QString::fromUtf8(QJsonDocument(x.toArray()).toJson(QJsonDocument::Compact));
        return QString::fromUtf8(QJsonDocument(x.toObject()).toJson(QJsonDocument::Compact));
    };
    switch (c.type) {
    case ColType::Int:
        // 2.0 is taken as 2, while 2.5 is refused rather than rounded. A number sent as a string
        // goes through the same conversion as a query filter.
        if (v.isDouble()) {
            const auto whole = wholeNumber(v.toDouble());
            if (!whole)
                return invalidInput(c.type, asText(v));
            out = *whole;
            return std::nullopt;
        }
        if (v.isString())
            return filterValue(c, v.toString(), out);
        return invalidInput(c.type, asText(v));
    case ColType::Bool:
        // Booleans are bound as 0 or 1, which fits SQLite's INTEGER column; storeValue makes them
        // PostgreSQL booleans later. A JSON number, even 1, is refused.
        if (v.isBool()) {
            out = v.toBool() ? 1 : 0;
            return std::nullopt;
        }
        if (v.isString())
            return filterValue(c, v.toString(), out);
        return invalidInput(c.type, asText(v));
    case ColType::Uuid:
        if (!v.isString())
            return invalidInput(c.type, asText(v));
        return filterValue(c, v.toString(), out);
    case ColType::Json:
        if (v.isObject() || v.isArray()) {
            out = asText(v);
        } else {
            // QJsonDocument holds only an object or an array at its top level, so a scalar is
            // wrapped in an array and the two brackets are cut off again. The string hi becomes
            // ["hi"] and then "hi", whose quotes stay because the column holds JSON text.
            QJsonArray wrap{v};
            QByteArray s = QJsonDocument(wrap).toJson(QJsonDocument::Compact);
            out = QString::fromUtf8(s.mid(1, s.size() - 2));
        }
        return std::nullopt;
    case ColType::TextArray:
        if (v.isArray()) {
            // Elements are turned into text but nulls are kept, so [1,"a",null] is bound as
            // ["1","a",null].
            QJsonArray arr;
            for (const QJsonValue &e : v.toArray())
                arr.append(e.isNull() ? QJsonValue() : QJsonValue(asText(e)));
            out = QString::fromUtf8(QJsonDocument(arr).toJson(QJsonDocument::Compact));
            return std::nullopt;
        }
        if (v.isString())
            return filterValue(c, v.toString(), out);
        return badRequest(QStringLiteral("22P02"),
                          QStringLiteral("malformed array literal: \"%1\"").arg(asText(v)));
    case ColType::Timestamp:
        if (!v.isString())
            return invalidTimestamp(asText(v));
        return filterValue(c, v.toString(), out);
    case ColType::Text:
        out = asText(v);
        return std::nullopt;
    }
    return std::nullopt;
}

// The column a member of a request body names and the value to bind for it.
std::optional<Error> memberValue(const Table &t, const QString &name, const QJsonValue &json, Store store,
                                 const Column **column, QVariant *value)
{
    *column = t.column(name);
    // A name from the body goes no further than this lookup: callers build their SQL from the name
    // of the Column found.
    if (!*column)
        return Error{400, postgrestError(QStringLiteral("PGRST204"),
                                         QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                                             .arg(name, t.name))};
    // bodyValue gives the SQLite form (0/1, JSON text of an array), which storeValue then adapts
    // to the store, so the two must run in this order.
    if (auto e = bodyValue(**column, json, *value))
        return e;
    *value = storeValue((*column)->type, *value, store);
    return std::nullopt;
}

// A caller who is authenticated gets 403, one who is not gets 401.
Error permissionDenied(const Table &t, const RequestIdentity &who)
{
    return Error{who.authenticated() ? 403 : 401,
                 postgrestError(QStringLiteral("42501"), QStringLiteral("permission denied for table %1").arg(t.name))};
}

// Gives on SQLite the refusal that PostgreSQL produces by itself; the callers below use it only
// when the store is not PostgreSQL.
Error rlsViolation(const Table &t, const RequestIdentity &who)
{
    return Error{who.authenticated() ? 403 : 401,
                 postgrestError(QStringLiteral("42501"),
                                QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(t.name))};
}

// A write's transaction on SQLite. On PostgreSQL the whole request already runs in one, which
// its handler commits or rolls back.
class Transaction
{
public:
    // m_done starts true on PostgreSQL, which turns the begin, commit and rollback of this class
    // into no-ops.
    Transaction(QSqlDatabase db, const RequestIdentity &who) : m_db(db), m_done(who.postgres())
    {
        if (!m_done)
            m_db.transaction();
    }
    // A return before commit() undoes the writes made so far, so a failure on the third row of an
    // insert also removes the first two.
    ~Transaction()
    {
        if (!m_done)
            m_db.rollback();
    }
    bool commit()
    {
        if (m_done)
            return true;
        // Set before the call so that the destructor does not roll back once a commit has been
        // attempted.
        m_done = true;
        return m_db.commit();
    }

private:
    QSqlDatabase m_db;
    bool m_done = false;
};

// Lists the ids of the rows that match the request's filters and that the caller may read. Updates
// and deletes act on this fixed list, because an update may change the very column it filters on,
// and the filter would then no longer find the row.
std::optional<Error> collectRowids(QSqlDatabase db, const Table &t, const HttpRequest &req,
                                   const RequestIdentity &who, QVariantList &rowids)
{
    // The constant condition after WHERE gives addFilters and visibility something to append to,
    // even when the request has no filters.
    Sql sql;
    // PostgreSQL: the rows are locked until the request ends, so their ctids stay valid.
    sql.add(who.postgres() ? QStringLiteral("SELECT t0.ctid FROM %1 t0 WHERE true").arg(quoteIdent(t.name))
                           : QStringLiteral("SELECT t0.rowid FROM %1 t0 WHERE 1").arg(quoteIdent(t.name)));
    if (auto e = addFilters(sql, t, QStringLiteral("t0"), req, who.store))
        return e;
    visibility(sql, t, QStringLiteral("t0"), who);
    // The lock clause has to follow the last condition.
    if (who.postgres())
        sql.add(QStringLiteral(" FOR UPDATE"));
    QVector<Row> rows;
    if (auto e = runQuery(db, sql, 1, rows))
        return e;
    for (const Row &r : rows)
        rowids << (who.postgres() ? r[0] : QVariant(r[0].toLongLong()));
    return std::nullopt;
}

// Runs `prefix` WHERE rowid (ctid) IN (…) over `ids`; on PostgreSQL `changed`, when given, gets the
// ctids of the rows written.
std::optional<Error> execChunked(QSqlDatabase db, const RequestIdentity &who, const QString &prefix,
                                 const QVariantList &ids, const QVariantList &leadingBinds = {},
                                 QVariantList *changed = nullptr)
{
    // 1200 ids run as three statements of 500, 500 and 200, which bounds the placeholders in each.
    // No ids means no statement, so a filter that matches nothing changes nothing. The batches are
    // atomic together only through the caller's transaction.
    constexpr int kBatch = 500;
    for (qsizetype start = 0; start < ids.size(); start += kBatch) {
        Sql sql;
        sql.text = prefix;
        // The placeholders in prefix stand before those of the IN list, so their values are bound
        // first, and again for each batch.
        sql.binds = leadingBinds;
        sql.add(who.postgres() ? QStringLiteral(" WHERE ctid IN (") : QStringLiteral(" WHERE rowid IN ("));
        const auto batch = ids.mid(start, kBatch);
        for (qsizetype i = 0; i < batch.size(); ++i) {
            if (i)
                sql.add(QStringLiteral(","));
            sql.bind(batch[i]);
        }
        sql.add(QStringLiteral(")"));
        const bool returning = who.postgres() && changed;
        if (returning)
            sql.add(QStringLiteral(" RETURNING ctid"));
        QSqlQuery q(db);
        if (auto e = execSql(q, sql))
            return e;
        while (returning && q.next())
            changed->append(q.value(0));
    }
    return std::nullopt;
}

// Appends the body's objects to rows. With allowArray false, success adds exactly one row, which
// lets the caller use first() without a check. With it true, an empty array succeeds and adds
// none.
std::optional<Error> parseBody(const HttpRequest &req, QList<QJsonObject> &rows, bool allowArray)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(req.body, &pe);
    if (req.body.trimmed().isEmpty() || pe.error != QJsonParseError::NoError)
        return badRequest(QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    if (doc.isObject()) {
        rows << doc.object();
        return std::nullopt;
    }
    if (!allowArray)
        return badRequest(QStringLiteral("PGRST102"), QStringLiteral("Empty or invalid json"));
    for (const QJsonValue &v : doc.array()) {
        if (!v.isObject())
            return badRequest(QStringLiteral("PGRST102"), QStringLiteral("All object keys must match"));
        rows << v.toObject();
    }
    return std::nullopt;
}

// Builds the answer to a finished write. Only the representation mode returns rows; otherwise
// there is no body, so a 200 becomes 204 while an insert keeps its 201. preRead carries the rows
// of a delete, which can no longer be fetched.
HttpResponse writeResult(QSqlDatabase db, const HttpRequest &req, const Table &t, const RequestIdentity &who,
                         const Prefer &prefer, const QVariantList &rowids, int status,
                         const QVector<QByteArray> *preRead = nullptr)
{
    if (prefer.returnMode != QLatin1String("representation")) {
        HttpResponse r;
        r.status = status == 200 ? 204 : status;
        r.setHeader("Content-Range", "*/*");
        return r;
    }
    ReadResult result;
    if (preRead) {
        result.rows = *preRead;
    } else {
        Node node;
        if (auto e = planFromRequest(req, t, node))
            return errorResponse(*e);
        // The rows are selected by id, with the request's filters, order and limit turned off: the
        // write may have changed a filtered value, and the row still belongs in the answer.
        if (auto e = readRows(db, node, req, who, {false, &rowids, false}, false, result))
            return errorResponse(*e);
    }
    return rowsResponse(req, result, status, 0);
}

} // namespace

// Inserts one object or an array of objects, one statement per row. On SQLite the first failure
// undoes the rows before it. The ids come from RETURNING, so the answer covers just the rows
// really written.
HttpResponse insertRows(QSqlDatabase db, const HttpRequest &req, const Table &t, const RequestIdentity &who,
                        const Prefer &prefer)
{
    if (!t.userWritable)
        return errorResponse(permissionDenied(t, who));
    QList<QJsonObject> rows;
    if (auto e = parseBody(req, rows, true))
        return errorResponse(*e);
    // An empty list means no restriction. With columns=user_id,movie_id the other members of each
    // object are skipped before they are looked up, even those the table does not have.
    QStringList allowedColumns;
    if (req.hasQuery(QStringLiteral("columns"))) {
        for (const QString &c : req.queryValue(QStringLiteral("columns")).split(QLatin1Char(','))) {
            const QString name = c.trimmed().remove(QLatin1Char('"'));
            if (!t.column(name))
                return errorResponse(columnMissing(t, name));
            allowedColumns << name;
        }
    }
    // The conflict target is the primary key. on_conflict may only name the same columns, though
    // in any order: movie_id,user_id is accepted for the key user_id,movie_id, and a part of the
    // key is refused.
    QStringList conflict = t.primaryKey;
    if (req.hasQuery(QStringLiteral("on_conflict"))) {
        QStringList asked;
        for (const QString &c : req.queryValue(QStringLiteral("on_conflict")).split(QLatin1Char(',')))
            asked << c.trimmed().remove(QLatin1Char('"'));
        QStringList a = asked, b = t.primaryKey;
        a.sort();
        b.sort();
        if (a != b)
            return HttpResponse::json(
                400, postgrestError(QStringLiteral("42P10"),
                                    QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT specification")));
    }
    const bool merge = prefer.resolution == QLatin1String("merge-duplicates");
    const bool ignore = prefer.resolution == QLatin1String("ignore-duplicates");

    Transaction tx(db, who);
    QVariantList rowids;
    for (const QJsonObject &row : rows) {
        QStringList cols;
        QVariantList values;
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (!allowedColumns.isEmpty() && !allowedColumns.contains(it.key()))
                continue;
            const Column *c = nullptr;
            QVariant v;
            if (auto e = memberValue(t, it.key(), it.value(), who.store, &c, &v))
                return errorResponse(*e);
            cols << c->name;
            values << v;
        }
        // On SQLite the row itself must name the caller in its owner column. A missing owner
        // column is refused too, also when the columns parameter left it out; oi is tested before
        // it is used as an index.
        if (!t.ownerColumn.isEmpty() && !who.postgres()) {
            const qsizetype oi = cols.indexOf(t.ownerColumn);
            if (!who.authenticated() || oi < 0 || values[oi].toString() != who.userId)
                return errorResponse(rlsViolation(t, who));
        }
        Sql sql;
        QStringList quoted;
        for (const QString &c : cols)
            quoted << quoteIdent(c);
        // An empty column list with empty VALUES is not valid SQL, so an object that leaves no
        // columns needs this form.
        if (cols.isEmpty()) {
            sql.add(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdent(t.name)));
        } else {
            sql.add(QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(quoteIdent(t.name), quoted.join(QLatin1String(", "))));
            for (qsizetype i = 0; i < values.size(); ++i) {
                if (i)
                    sql.add(QStringLiteral(","));
                sql.bind(values[i]);
            }
            sql.add(QStringLiteral(")"));
        }
        // Unless the row holds the whole key there is no ON CONFLICT clause: a history object
        // without an id is a plain insert, even when the request prefers merging.
        bool hasKey = true;
        for (const QString &k : conflict)
            hasKey = hasKey && cols.contains(k);
        if ((merge || ignore) && hasKey && !cols.isEmpty()) {
            QStringList pk;
            for (const QString &k : conflict)
                pk << quoteIdent(k);
            // excluded is the row that was to be inserted. Only columns the request sent are set,
            // so on a merge the others keep their stored values.
            QStringList sets;
            for (const QString &c : cols)
                if (!conflict.contains(c))
                    sets << quoteIdent(c) + QStringLiteral(" = excluded.") + quoteIdent(c);
            // A playback position sent as user_id, movie_id and position_seconds sets only
            // position_seconds. A row of key columns alone leaves nothing to set and gets DO
            // NOTHING, even for a merge.
            if (merge && !sets.isEmpty()) {
                // An existing row of another owner is never updated.
                sql.add(QStringLiteral(" ON CONFLICT (%1) DO UPDATE SET %2")
                            .arg(pk.join(QLatin1String(", ")), sets.join(QLatin1String(", "))));
                // The owner id is bound after the row's values because its placeholder comes last
                // in the text.
                if (!t.ownerColumn.isEmpty() && !who.postgres())
                    sql.add(QStringLiteral(" WHERE %1 = ").arg(quoteIdent(t.ownerColumn))).bind(who.userId);
            } else {
                sql.add(QStringLiteral(" ON CONFLICT (%1) DO NOTHING").arg(pk.join(QLatin1String(", "))));
            }
        }
        sql.add(who.postgres() ? QStringLiteral(" RETURNING ctid") : QStringLiteral(" RETURNING rowid"));
        QSqlQuery q(db);
        if (who.postgres()) {
            // PostgreSQL's own error (a refused row, a duplicate key) is the answer.
            if (auto e = execSql(q, sql))
                return errorResponse(*e);
        } else if (auto e = execSql(q, sql)) {
            // SQLite's message text decides between a 409 for a duplicate key and a 500 for other
            // failures.
            const QString text = q.lastError().text();
            if (text.contains(QLatin1String("UNIQUE")) || text.contains(QLatin1String("PRIMARY KEY"))) {
                QStringList keyValues;
                // A key column the request did not send has index -1, for which value() gives an
                // empty QVariant, so its place in the message stays blank.
                for (const QString &k : t.primaryKey)
                    keyValues << values.value(cols.indexOf(k)).toString();
                return HttpResponse::json(
                    409, postgrestError(QStringLiteral("23505"),
                                        QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(t.name),
                                        QStringLiteral("Key (%1)=(%2) already exists.")
                                            .arg(t.primaryKey.join(QLatin1String(", ")), keyValues.join(QLatin1String(", ")))));
            }
            return HttpResponse::json(500, postgrestError(QStringLiteral("XX000"), text));
        }
        // A conflict that did nothing, or whose owner condition did not hold, returns no row. That
        // is not an error; the row is just left out of the answer.
        if (q.next())
            rowids << (who.postgres() ? q.value(0) : QVariant(q.value(0).toLongLong()));
    }
    if (!tx.commit())
        return HttpResponse::json(500, postgrestError(QStringLiteral("XX000"), db.lastError().text()));
    return writeResult(db, req, t, who, prefer, rowids, 201);
}

// PATCH sets the body's members on the matched rows and DELETE removes those rows. The body is
// checked in full before the transaction starts, so a bad member is answered without a row being
// looked up or locked.
HttpResponse updateOrDeleteRows(QSqlDatabase db, const HttpRequest &req, const Table &t, const RequestIdentity &who,
                                const Prefer &prefer)
{
    if (!t.userWritable)
        return errorResponse(permissionDenied(t, who));
    QList<QJsonObject> body;
    QStringList setCols;
    QVariantList setValues;
    if (req.method == "PATCH") {
        if (auto e = parseBody(req, body, false))
            return errorResponse(*e);
        const QJsonObject &obj = body.first();
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            const Column *c = nullptr;
            QVariant v;
            if (auto e = memberValue(t, it.key(), it.value(), who.store, &c, &v))
                return errorResponse(*e);
            // The owner column may be sent only with the caller's own id, so on SQLite an update
            // cannot hand a row to another user.
            if (c->name == t.ownerColumn && v.toString() != who.userId && !who.postgres())
                return errorResponse(rlsViolation(t, who));
            setCols << c->name;
            setValues << v;
        }
    }
    Transaction tx(db, who);
    QVariantList rowids;
    if (auto e = collectRowids(db, t, req, who, rowids))
        return errorResponse(*e);
    QVector<QByteArray> before;
    const bool representation = prefer.returnMode == QLatin1String("representation");
    if (req.method == "DELETE") {
        // The rows have to be encoded while they still exist. When nothing matched, the read is
        // skipped and the list stays empty.
        if (representation && !rowids.isEmpty()) {
            Node node;
            if (auto e = planFromRequest(req, t, node))
                return errorResponse(*e);
            ReadResult rr;
            if (auto e = readRows(db, node, req, who, {false, &rowids, false}, false, rr))
                return errorResponse(*e);
            before = rr.rows;
        }
        if (auto e = execChunked(db, who, QStringLiteral("DELETE FROM %1").arg(quoteIdent(t.name)), rowids))
            return errorResponse(*e);
    } else if (!setCols.isEmpty()) {
        // A PATCH with an empty object does not get here: nothing is written, but the matched rows
        // are still returned if asked for.
        QStringList sets;
        for (const QString &c : setCols)
            sets << quoteIdent(c) + QStringLiteral(" = ?");
        QVariantList updated;
        if (auto e = execChunked(db, who,
                                 QStringLiteral("UPDATE %1 SET %2").arg(quoteIdent(t.name), sets.join(QLatin1String(", "))),
                                 rowids, setValues, &updated)) {
            // The query object is gone once execChunked returns, so the constraint failure is
            // looked for in the error's body.
            if (QString::fromUtf8(e->body).contains(QLatin1String("UNIQUE")))
                return HttpResponse::json(409, postgrestError(QStringLiteral("23505"),
                                                              QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(t.name)));
            return errorResponse(*e);
        }
        // An updated row has a new ctid on PostgreSQL.
        if (who.postgres())
            rowids = updated;
    }
    if (!tx.commit())
        return HttpResponse::json(500, postgrestError(QStringLiteral("XX000"), db.lastError().text()));
    // The list is passed even when it is empty, which keeps writeResult from querying rows that
    // were just deleted.
    if (req.method == "DELETE")
        return writeResult(db, req, t, who, prefer, rowids, 200, &before);
    return writeResult(db, req, t, who, prefer, rowids, 200);
}

} // namespace navri::dev::rest
