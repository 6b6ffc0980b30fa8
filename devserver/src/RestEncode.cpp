#include "RestInternal.h"

#include "JsonUtil.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <functional>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#include <type_traits>
#define NAVRI_DIRECT_READS 1
#endif

namespace navri::dev::rest {

namespace {

// One value read from the database: straight from SQLite (null, integer or UTF-8 text), or
// through QSqlQuery, converted as QVariant converts it.
struct Cell
{
    enum Kind { Null, Integer, Text, Converted } kind = Null;
    qint64 integer = 0;       // Integer; Converted: QVariant::toLongLong()
    QByteArray text;          // Text; Converted: QVariant::toString() in UTF-8

    static Cell fromVariant(const QVariant &v)
    {
        if (v.isNull())
            return {};
        return Cell{Converted, v.toLongLong(), v.toString().toUtf8()};
    }
    // The text QVariant::toString() gives for the value.
    QByteArray key() const { return kind == Integer ? QByteArray::number(integer) : text; }
};
using CellRow = std::vector<Cell>;

// What reading or encoding rows came to: done, an error to answer, or a read the direct path
// cannot do (it is then redone through QSqlQuery, so the answer never differs).
struct Outcome
{
    std::optional<Error> error;
    bool unsupported = false;

    static Outcome unsupportedRead() { return Outcome{std::nullopt, true}; }
    bool ok() const { return !error && !unsupported; }
};

using Reader = std::function<Outcome(const Sql &sql, int columns, std::vector<CellRow> &rows)>;

Outcome readThroughQt(QSqlDatabase db, const Sql &sql, int columns, std::vector<CellRow> &rows)
{
    QVector<Row> values;
    if (auto e = runQuery(db, sql, columns, values))
        return Outcome{e};
    rows.reserve(rows.size() + size_t(values.size()));
    for (const Row &r : values) {
        CellRow row(columns);
        for (int c = 0; c < columns; ++c)
            row[size_t(c)] = Cell::fromVariant(r[c]);
        rows.push_back(std::move(row));
    }
    return {};
}

#ifdef NAVRI_DIRECT_READS
//
// Reading through QSqlQuery costs a QVariant and a UTF-16 round trip per value, which
// dominates large reads. Reads go straight to SQLite on the same connection and write the
// bytes SQLite holds. They cover the values the API itself stores: NULL, integers, and text
// that is valid UTF-8 (any other value makes the read fall back to the QSqlQuery path,
// so the output never differs from it).

// The part of SQLite's C interface used here, taken from the shared library that Qt's driver
// loaded (none when the driver carries its own copy, and then every read uses QSqlQuery).
struct sqlite3;
struct sqlite3_stmt;
constexpr int kSqliteOk = 0, kSqliteRow = 100, kSqliteDone = 101;
constexpr int kSqliteInteger = 1, kSqliteText = 3, kSqliteNull = 5;

struct SqliteApi
{
    int (*prepare_v2)(sqlite3 *, const char *, int, sqlite3_stmt **, const char **) = nullptr;
    int (*finalize)(sqlite3_stmt *) = nullptr;
    int (*bind_null)(sqlite3_stmt *, int) = nullptr;
    int (*bind_int64)(sqlite3_stmt *, int, qint64) = nullptr;
    int (*bind_text16)(sqlite3_stmt *, int, const void *, int, void (*)(void *)) = nullptr;
    int (*step)(sqlite3_stmt *) = nullptr;
    int (*column_count)(sqlite3_stmt *) = nullptr;
    int (*column_type)(sqlite3_stmt *, int) = nullptr;
    qint64 (*column_int64)(sqlite3_stmt *, int) = nullptr;
    const unsigned char *(*column_text)(sqlite3_stmt *, int) = nullptr;
    int (*column_bytes)(sqlite3_stmt *, int) = nullptr;
    bool ok = false;
};

// SQLITE_TRANSIENT: SQLite takes its own copy of a bound value.
void (*const kTransient)(void *) = reinterpret_cast<void (*)(void *)>(-1);

// Only asked once a connection is open, so the driver has loaded its library by then.
const SqliteApi &sqliteApi()
{
    static const SqliteApi api = [] {
        SqliteApi a;
        void *lib = dlopen("libsqlite3.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (!lib)
            return a;
        auto get = [lib](auto &fn, const char *name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
            return fn != nullptr;
        };
        a.ok = get(a.prepare_v2, "sqlite3_prepare_v2") && get(a.finalize, "sqlite3_finalize")
            && get(a.bind_null, "sqlite3_bind_null") && get(a.bind_int64, "sqlite3_bind_int64")
            && get(a.bind_text16, "sqlite3_bind_text16") && get(a.step, "sqlite3_step")
            && get(a.column_count, "sqlite3_column_count") && get(a.column_type, "sqlite3_column_type")
            && get(a.column_int64, "sqlite3_column_int64") && get(a.column_text, "sqlite3_column_text")
            && get(a.column_bytes, "sqlite3_column_bytes");
        return a;
    }();
    return api;
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.driver() || !db.isOpen())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0 || !sqliteApi().ok)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

// UTF-8 that SQLite's decoder and QString::toUtf8() turn back into the same bytes:
// no overlong forms, surrogates, U+FFFE/U+FFFF or code points past U+10FFFF.
bool isCleanUtf8(const unsigned char *p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        char32_t cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)
            || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        i += extra + 1;
    }
    return true;
}

struct Statement
{
    ~Statement()
    {
        if (stmt)
            sqliteApi().finalize(stmt);
    }
    sqlite3_stmt *stmt = nullptr;
};

// Binds like the Qt SQLite driver does; false for a value it would bind some other way.
bool bindValue(sqlite3_stmt *stmt, int index, const QVariant &v)
{
    if (v.isNull())
        return sqliteApi().bind_null(stmt, index) == kSqliteOk;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return sqliteApi().bind_int64(stmt, index, v.toLongLong()) == kSqliteOk;
    case QMetaType::QString: {
        const QString s = v.toString();
        if (s.isNull())
            return sqliteApi().bind_null(stmt, index) == kSqliteOk;
        return sqliteApi().bind_text16(stmt, index, s.utf16(), int(s.size() * sizeof(QChar)), kTransient)
            == kSqliteOk;
    }
    default:
        return false;
    }
}

// Runs `sql`; unsupported when the rows cannot be read directly (the read is then redone through
// QSqlQuery, which also reports any SQL error the way the API always has).
Outcome readDirect(sqlite3 *handle, const Sql &sql, int columns, std::vector<CellRow> &rows)
{
    Statement st;
    const QByteArray text = sql.text.toUtf8();
    if (sqliteApi().prepare_v2(handle, text.constData(), int(text.size()), &st.stmt, nullptr) != kSqliteOk
        || !st.stmt || sqliteApi().column_count(st.stmt) != columns)
        return Outcome::unsupportedRead();
    for (qsizetype i = 0; i < sql.binds.size(); ++i)
        if (!bindValue(st.stmt, int(i + 1), sql.binds[i]))
            return Outcome::unsupportedRead();
    for (;;) {
        const int rc = sqliteApi().step(st.stmt);
        if (rc == kSqliteDone)
            return {};
        if (rc != kSqliteRow)
            return Outcome::unsupportedRead();
        CellRow row(columns);
        for (int c = 0; c < columns; ++c) {
            Cell &cell = row[c];
            const int type = sqliteApi().column_type(st.stmt, c);
            if (type == kSqliteInteger) {
                cell.kind = Cell::Integer;
                cell.integer = sqliteApi().column_int64(st.stmt, c);
            } else if (type == kSqliteText) {
                const unsigned char *p = sqliteApi().column_text(st.stmt, c);
                const int n = sqliteApi().column_bytes(st.stmt, c);
                if (!isCleanUtf8(p, n))
                    return Outcome::unsupportedRead();
                cell.kind = Cell::Text;
                cell.text = QByteArray(reinterpret_cast<const char *>(p), n);
            } else if (type != kSqliteNull) {
                return Outcome::unsupportedRead();
            }
        }
        rows.push_back(std::move(row));
    }
}
#endif

// Appends the JSON form of a value of a column of `type`; false where a text read straight from
// SQLite would need QVariant's conversions (an integer or boolean column holding text).
bool appendCell(QByteArray &out, const Cell &v, ColType type)
{
    if (v.kind == Cell::Null) {
        out += "null";
        return true;
    }
    switch (type) {
    case ColType::Int:
        if (v.kind == Cell::Text)
            return false;
        out += QByteArray::number(v.integer);
        return true;
    case ColType::Bool:
        if (v.kind == Cell::Text)
            return false;
        out += v.integer != 0 ? "true" : "false";
        return true;
    case ColType::Json:
    case ColType::TextArray:
        out += v.key();
        return true;
    default:
        appendJsonUtf8(out, v.key());
        return true;
    }
}

// Encodes rows of `node` to JSON objects, fetching embedded rows in batches through `read`.
// A row whose inner embed has no match encodes as an empty entry, which callers drop.
Outcome encodeRows(const Reader &read, const Node &node, const std::vector<CellRow> &rows,
                   const RequestIdentity &who, QVector<QByteArray> &encoded)
{
    std::vector<QHash<QByteArray, QByteArray>> maps(node.embeds.size());
    for (size_t ei = 0; ei < node.embeds.size(); ++ei) {
        const Embed &e = node.embeds[ei];
        const Column *childCol = e.child->table->column(e.childColumn);
        QList<QByteArray> keys;
        QSet<QByteArray> seen;
        for (const CellRow &r : rows) {
            const Cell &v = r[size_t(e.parentIndex)];
            if (v.kind == Cell::Null)
                continue;
            // An integer join column is bound the value's integer, which a text read straight
            // from SQLite does not carry.
            if (childCol->type == ColType::Int && v.kind == Cell::Text)
                return Outcome::unsupportedRead();
            const QByteArray k = v.key();
            if (!seen.contains(k)) {
                seen.insert(k);
                keys << k;
            }
        }
        for (qsizetype start = 0; start < keys.size(); start += kEmbedBatch) {
            const Sql sql = childBatchQuery(e, keys.mid(start, kEmbedBatch), who);
            std::vector<CellRow> childRows;
            if (Outcome o = read(sql, int(e.child->fetched.size()), childRows); !o.ok())
                return o;
            QVector<QByteArray> childEncoded;
            if (Outcome o = encodeRows(read, *e.child, childRows, who, childEncoded); !o.ok())
                return o;
            for (size_t i = 0; i < childRows.size(); ++i) {
                if (childEncoded[qsizetype(i)].isEmpty())
                    continue;
                const QByteArray k = childRows[i][size_t(e.childIndex)].key();
                if (e.manyToOne) {
                    maps[ei].insert(k, childEncoded[qsizetype(i)]);
                } else {
                    QByteArray &list = maps[ei][k];
                    if (!list.isEmpty())
                        list += ',';
                    list += childEncoded[qsizetype(i)];
                }
            }
        }
    }

    QVector<QByteArray> keyJson(node.outs.size());
    for (qsizetype i = 0; i < node.outs.size(); ++i) {
        if (i)
            keyJson[i] += ',';
        appendJsonString(keyJson[i], node.outs[i].key);
        keyJson[i] += ':';
    }
    encoded.resize(qsizetype(rows.size()));
    for (size_t ri = 0; ri < rows.size(); ++ri) {
        const CellRow &r = rows[ri];
        QByteArray out;
        out.reserve(512);
        out += '{';
        bool drop = false;
        for (qsizetype oi = 0; oi < node.outs.size(); ++oi) {
            const Out &o = node.outs[oi];
            out += keyJson[oi];
            if (o.embed < 0) {
                if (!appendCell(out, r[size_t(o.index)], o.type))
                    return Outcome::unsupportedRead();
                continue;
            }
            const Embed &e = node.embeds[size_t(o.embed)];
            const Cell &pv = r[size_t(e.parentIndex)];
            const auto it = pv.kind == Cell::Null ? maps[size_t(o.embed)].constEnd() : maps[size_t(o.embed)].constFind(pv.key());
            const bool found = it != maps[size_t(o.embed)].constEnd();
            if (e.inner && !found)
                drop = true;
            if (e.manyToOne) {
                out += found ? it.value() : QByteArray("null");
            } else {
                out += '[';
                if (found)
                    out += it.value();
                out += ']';
            }
        }
        out += '}';
        if (!drop)
            encoded[qsizetype(ri)] = std::move(out);
    }
    return {};
}

Outcome encodeRead(const Reader &read, const Node &node, const Sql &sql, const RequestIdentity &who,
                   QVector<QByteArray> &encoded)
{
    std::vector<CellRow> rows;
    if (Outcome o = read(sql, int(node.fetched.size()), rows); !o.ok())
        return o;
    return encodeRows(read, node, rows, who, encoded);
}

bool wantsObject(const HttpRequest &req)
{
    return req.header("accept").contains("application/vnd.pgrst.object+json");
}

} // namespace

namespace {

// PostgREST's HTTP status for a PostgreSQL error code (SQLSTATE). 42501 is answered 403 here;
// the request's handler makes it 401 when nobody is signed in.
int statusForSqlState(const QString &code)
{
    static const QHash<QString, int> exact = {
        {QStringLiteral("23503"), 409}, {QStringLiteral("23505"), 409}, {QStringLiteral("25006"), 405},
        {QStringLiteral("P0001"), 400}, {QStringLiteral("42883"), 404}, {QStringLiteral("42P01"), 404},
        {QStringLiteral("42P17"), 500}, {QStringLiteral("42501"), 403}};
    if (const auto it = exact.constFind(code); it != exact.constEnd())
        return it.value();
    static const QList<QPair<QString, int>> classes = {
        {QStringLiteral("08"), 503}, {QStringLiteral("09"), 500}, {QStringLiteral("0L"), 403},
        {QStringLiteral("0P"), 403}, {QStringLiteral("25"), 500}, {QStringLiteral("28"), 403},
        {QStringLiteral("2D"), 500}, {QStringLiteral("38"), 500}, {QStringLiteral("39"), 500},
        {QStringLiteral("3B"), 500}, {QStringLiteral("40"), 500}, {QStringLiteral("53"), 503},
        {QStringLiteral("54"), 500}, {QStringLiteral("55"), 500}, {QStringLiteral("57"), 500},
        {QStringLiteral("58"), 500}, {QStringLiteral("F0"), 500}, {QStringLiteral("HV"), 500},
        {QStringLiteral("P0"), 500}, {QStringLiteral("XX"), 500}};
    for (const auto &c : classes)
        if (code.startsWith(c.first))
            return c.second;
    return 400;
}

// The parts of the server's error text: "ERROR:  message", then "DETAIL:  …" and "HINT:  …" lines.
struct ServerMessage
{
    QString message;
    QJsonValue details = QJsonValue::Null;
    QJsonValue hint = QJsonValue::Null;
};

ServerMessage splitServerMessage(const QString &text)
{
    ServerMessage m;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        auto after = [&line](const char *label) {
            return line.mid(qsizetype(qstrlen(label))).trimmed();
        };
        if (line.startsWith(QLatin1String("DETAIL:")))
            m.details = after("DETAIL:");
        else if (line.startsWith(QLatin1String("HINT:")))
            m.hint = after("HINT:");
        else if (m.message.isEmpty() && line.startsWith(QLatin1String("ERROR:")))
            m.message = after("ERROR:");
        else if (m.message.isEmpty() && !line.isEmpty() && !line.startsWith(QLatin1String("(")))
            m.message = line;
    }
    return m;
}

} // namespace

Error databaseError(const QSqlError &error)
{
    const QString code = error.nativeErrorCode();
    // No code, a connection error (08…) or the server shutting down (57P0…): the connection is gone.
    if (code.isEmpty() || code.startsWith(QLatin1String("08")) || code.startsWith(QLatin1String("57P0")))
        return Error{503, postgrestError(QStringLiteral("PGRST001"),
                                         QStringLiteral("Database client error. Retrying the connection."),
                                         error.text())};
    const ServerMessage m = splitServerMessage(error.databaseText());
    return Error{statusForSqlState(code), postgrestError(code, m.message, m.details, m.hint)};
}

std::optional<Error> execSql(QSqlQuery &q, const Sql &sql)
{
    const bool postgres = q.driver() && q.driver()->dbmsType() == QSqlDriver::PostgreSQL;
    if (!q.prepare(sql.text))
        return postgres ? databaseError(q.lastError())
                        : Error{500, postgrestError(QStringLiteral("XX000"), q.lastError().text())};
    for (const QVariant &v : sql.binds)
        q.addBindValue(v);
    if (!q.exec())
        return postgres ? databaseError(q.lastError())
                        : Error{500, postgrestError(QStringLiteral("XX000"), q.lastError().text())};
    return std::nullopt;
}

std::optional<Error> runQuery(QSqlDatabase db, const Sql &sql, int columns, QVector<Row> &rows)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (auto e = execSql(q, sql))
        return e;
    while (q.next()) {
        Row r(columns);
        for (int i = 0; i < columns; ++i)
            r[i] = q.value(i);
        rows.append(std::move(r));
    }
    return std::nullopt;
}

std::optional<Error> readRows(QSqlDatabase db, const Node &node, const HttpRequest &req, const RequestIdentity &who,
                              const ReadOptions &options, bool wantCount, ReadResult &result)
{
    Sql sql, where;
    if (auto e = readQuery(node, req, who, options, sql, where))
        return e;
    QVector<QByteArray> encoded;
    Outcome outcome = Outcome::unsupportedRead();
#ifdef NAVRI_DIRECT_READS
    if (sqlite3 *handle = sqliteHandle(db)) {
        const Reader direct = [handle](const Sql &s, int columns, std::vector<CellRow> &rows) {
            return readDirect(handle, s, columns, rows);
        };
        outcome = encodeRead(direct, node, sql, who, encoded);
    }
#endif
    if (outcome.unsupported) {
        encoded.clear();
        const Reader throughQt = [db](const Sql &s, int columns, std::vector<CellRow> &rows) {
            return readThroughQt(db, s, columns, rows);
        };
        outcome = encodeRead(throughQt, node, sql, who, encoded);
    }
    if (outcome.error)
        return outcome.error;
    result.rows.reserve(encoded.size());
    for (QByteArray &b : encoded)
        if (!b.isEmpty())
            result.rows.append(std::move(b));

    if (wantCount) {
        Sql count;
        count.text = QStringLiteral("SELECT count(*) FROM %1 t0").arg(quoteIdent(node.table->name)) + where.text;
        count.binds = where.binds;
        QVector<Row> c;
        if (auto e = runQuery(db, count, 1, c))
            return e;
        result.total = c.isEmpty() ? 0 : c.first().value(0).toLongLong();
    }
    return std::nullopt;
}

HttpResponse rowsResponse(const HttpRequest &req, const ReadResult &result, int okStatus, qlonglong offset)
{
    if (wantsObject(req)) {
        if (result.rows.size() != 1) {
            return HttpResponse::json(
                406, postgrestError(QStringLiteral("PGRST116"),
                                    QStringLiteral("Cannot coerce the result to a single JSON object"),
                                    QStringLiteral("The result contains %1 rows").arg(result.rows.size())));
        }
        HttpResponse r;
        r.status = okStatus;
        r.body = result.rows.first();
        r.setHeader("Content-Type", "application/vnd.pgrst.object+json; charset=utf-8");
        return r;
    }
    QByteArray body;
    qsizetype size = 2;
    for (const QByteArray &b : result.rows)
        size += b.size() + 1;
    body.reserve(size);
    body += '[';
    for (qsizetype i = 0; i < result.rows.size(); ++i) {
        if (i)
            body += ',';
        body += result.rows[i];
    }
    body += ']';
    HttpResponse r = HttpResponse::json(okStatus, body);
    const qlonglong start = offset > 0 ? offset : 0;
    const QByteArray total = result.total >= 0 ? QByteArray::number(result.total) : QByteArray("*");
    if (result.rows.isEmpty())
        r.setHeader("Content-Range", "*/" + total);
    else
        r.setHeader("Content-Range", QByteArray::number(start) + '-'
                    + QByteArray::number(start + result.rows.size() - 1) + '/' + total);
    return r;
}

} // namespace navri::dev::rest
