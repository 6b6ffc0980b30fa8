#include "RestApi.h"

#include "JsonUtil.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <memory>
#include <optional>
#include <vector>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#include <type_traits>
#define NAVRI_DIRECT_READS 1
#endif

namespace navri::dev {

namespace {

using Error = RestApi::Error;
using Row = QVector<QVariant>;

Error badRequest(const QString &code, const QString &message,
                 const QJsonValue &details = QJsonValue::Null, int status = 400)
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

bool isUuid(const QString &s)
{
    static const QRegularExpression re(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return re.match(s).hasMatch();
}

// Parses a PostgreSQL array literal {a,b,"c d"} or a JSON array into texts.
std::optional<QStringList> parseTextArray(const QString &literal)
{
    const QString s = literal.trimmed();
    if (s.startsWith(QLatin1Char('['))) {
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(s.toUtf8(), &pe);
        if (pe.error != QJsonParseError::NoError || !doc.isArray())
            return std::nullopt;
        QStringList out;
        for (const QJsonValue &v : doc.array())
            out << (v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : QString());
        return out;
    }
    if (!s.startsWith(QLatin1Char('{')) || !s.endsWith(QLatin1Char('}')))
        return std::nullopt;
    QStringList out;
    const QString inner = s.mid(1, s.size() - 2);
    if (inner.trimmed().isEmpty())
        return out;
    QString current;
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < inner.size())
                current += inner[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            quoted = wasQuoted = true;
        } else if (c == QLatin1Char(',')) {
            out << (wasQuoted ? current : current.trimmed());
            current.clear();
            wasQuoted = false;
        } else {
            current += c;
        }
    }
    if (quoted)
        return std::nullopt;
    out << (wasQuoted ? current : current.trimmed());
    return out;
}

QString textListToJson(const QStringList &items)
{
    QJsonArray arr;
    for (const QString &s : items)
        arr.append(s);
    return QString::fromUtf8(QJsonDocument(arr).toJson(QJsonDocument::Compact));
}

// A timestamptz value as the server stores and sends it: the instant in UTC, with microseconds
// (2024-05-06T07:08:09.123456+00:00), so that stored texts sort in time order. A value with "Z" or
// an offset keeps its instant; a value without a zone is read in the server's zone, UTC, as the
// real service does. Nothing for a text that is not a date and time.
std::optional<QString> normalizeTimestamp(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d\d)-(\d\d)(?:[T ](\d\d):(\d\d)(?::(\d\d)(?:\.(\d+))?)?)?\s*(Z|[+-]\d\d(?::?\d\d)?)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Fractions beyond microseconds are rounded, as the server does.
    const QString fraction = m.captured(7);
    qint64 micros = (fraction.left(6) + QStringLiteral("000000")).left(6).toLongLong();
    if (fraction.size() > 6 && fraction.at(6) >= QLatin1Char('5'))
        ++micros;
    qint64 offsetSeconds = 0;
    const QString zone = m.captured(8);
    if (!zone.isEmpty() && zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        offsetSeconds = (digits.left(2).toInt() * 60 + (digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0)) * 60;
        if (zone.startsWith(QLatin1Char('-')))
            offsetSeconds = -offsetSeconds;
    }
    const qint64 epochMicros =
        (QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() - offsetSeconds) * 1000000 + micros;
    const qint64 seconds = epochMicros >= 0 ? epochMicros / 1000000 : -((-epochMicros + 999999) / 1000000);
    const qint64 rest = epochMicros - seconds * 1000000;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
           + QStringLiteral(".%1+00:00").arg(rest, 6, 10, QLatin1Char('0'));
}

Error invalidTimestamp(const QString &value)
{
    return badRequest(QStringLiteral("22007"),
                      QStringLiteral("invalid input syntax for type timestamp with time zone: \"%1\"").arg(value));
}

// Converts a filter value (text from the query string) to a bound SQL value.
std::optional<Error> filterValue(const Column &c, const QString &text, QVariant &out)
{
    switch (c.type) {
    case ColType::Int: {
        bool ok = false;
        const qlonglong v = text.trimmed().toLongLong(&ok);
        if (!ok)
            return invalidInput(c.type, text);
        out = v;
        return std::nullopt;
    }
    case ColType::Bool: {
        const QString l = text.trimmed().toLower();
        if (l == QLatin1String("true") || l == QLatin1String("t") || l == QLatin1String("yes")
            || l == QLatin1String("on") || l == QLatin1String("1"))
            out = 1;
        else if (l == QLatin1String("false") || l == QLatin1String("f") || l == QLatin1String("no")
                 || l == QLatin1String("off") || l == QLatin1String("0"))
            out = 0;
        else
            return invalidInput(c.type, text);
        return std::nullopt;
    }
    case ColType::Uuid:
        if (!isUuid(text))
            return invalidInput(c.type, text);
        out = text.toLower();
        return std::nullopt;
    case ColType::TextArray: {
        const auto items = parseTextArray(text);
        if (!items)
            return badRequest(QStringLiteral("22P02"),
                              QStringLiteral("malformed array literal: \"%1\"").arg(text));
        out = textListToJson(*items);
        return std::nullopt;
    }
    case ColType::Json: {
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &pe);
        if (pe.error != QJsonParseError::NoError)
            return invalidInput(c.type, text);
        out = QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
        return std::nullopt;
    }
    case ColType::Timestamp: {
        const auto instant = normalizeTimestamp(text);
        if (!instant)
            return invalidTimestamp(text);
        out = *instant;
        return std::nullopt;
    }
    case ColType::Text:
        out = text;
        return std::nullopt;
    }
    return std::nullopt;
}

// Converts a JSON value from a request body to a bound SQL value.
std::optional<Error> bodyValue(const Column &c, const QJsonValue &v, QVariant &out)
{
    if (v.isNull() || v.isUndefined()) {
        out = QVariant();
        return std::nullopt;
    }
    auto asText = [](const QJsonValue &x) -> QString {
        if (x.isString())
            return x.toString();
        if (x.isBool())
            return x.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        if (x.isDouble()) {
            const double d = x.toDouble();
            if (d == static_cast<double>(static_cast<qlonglong>(d)))
                return QString::number(static_cast<qlonglong>(d));
            return QString::number(d, 'g', 17);
        }
        if (x.isArray())
            return QString::fromUtf8(QJsonDocument(x.toArray()).toJson(QJsonDocument::Compact));
        return QString::fromUtf8(QJsonDocument(x.toObject()).toJson(QJsonDocument::Compact));
    };
    switch (c.type) {
    case ColType::Int:
        if (v.isDouble()) {
            const double d = v.toDouble();
            if (d != static_cast<double>(static_cast<qlonglong>(d)))
                return invalidInput(c.type, asText(v));
            out = static_cast<qlonglong>(d);
            return std::nullopt;
        }
        if (v.isString())
            return filterValue(c, v.toString(), out);
        return invalidInput(c.type, asText(v));
    case ColType::Bool:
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
            QJsonArray wrap{v};
            QByteArray s = QJsonDocument(wrap).toJson(QJsonDocument::Compact);
            out = QString::fromUtf8(s.mid(1, s.size() - 2));
        }
        return std::nullopt;
    case ColType::TextArray:
        if (v.isArray()) {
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

void appendValue(QByteArray &out, const QVariant &v, ColType type)
{
    if (v.isNull()) {
        out += "null";
        return;
    }
    switch (type) {
    case ColType::Int:
        out += QByteArray::number(v.toLongLong());
        return;
    case ColType::Bool:
        out += v.toLongLong() != 0 ? "true" : "false";
        return;
    case ColType::Json:
    case ColType::TextArray:
        out += v.toString().toUtf8();
        return;
    default:
        appendJsonString(out, v.toString());
    }
}

// ----- select strings -----

struct SelectItem
{
    enum Kind { Star, Col, Embed } kind = Col;
    QString name;
    QString alias;
    QString hint;
    bool inner = false;
    QList<SelectItem> children;
};

class SelectParser
{
public:
    explicit SelectParser(const QString &s) : m_s(s) {}

    std::optional<QString> parse(QList<SelectItem> &out)
    {
        if (auto e = parseList(out, 0))
            return e;
        if (m_pos != m_s.size())
            return QStringLiteral("unexpected \"%1\"").arg(m_s.mid(m_pos, 10));
        return std::nullopt;
    }

private:
    void skipSpace()
    {
        while (m_pos < m_s.size() && m_s[m_pos].isSpace())
            ++m_pos;
    }
    QString ident()
    {
        skipSpace();
        const qsizetype start = m_pos;
        while (m_pos < m_s.size()
               && (m_s[m_pos].isLetterOrNumber() || m_s[m_pos] == QLatin1Char('_')
                   || m_s[m_pos] == QLatin1Char('*')))
            ++m_pos;
        return m_s.mid(start, m_pos - start);
    }
    QChar peek()
    {
        skipSpace();
        return m_pos < m_s.size() ? m_s[m_pos] : QChar();
    }
    std::optional<QString> parseList(QList<SelectItem> &out, int depth)
    {
        if (depth > 8)
            return QStringLiteral("select nested too deeply");
        for (;;) {
            SelectItem item;
            if (auto e = parseItem(item, depth))
                return e;
            out.append(item);
            const QChar c = peek();
            if (c == QLatin1Char(',')) {
                ++m_pos;
                continue;
            }
            if (c == QLatin1Char(')') && depth > 0)
                return std::nullopt;
            if (c.isNull() && depth == 0)
                return std::nullopt;
            return QStringLiteral("unexpected \"%1\"").arg(m_s.mid(m_pos, 10));
        }
    }
    std::optional<QString> parseItem(SelectItem &item, int depth)
    {
        QString name = ident();
        if (name.isEmpty())
            return QStringLiteral("expected a column name at \"%1\"").arg(m_s.mid(m_pos, 10));
        if (peek() == QLatin1Char(':')) {
            if (m_pos + 1 < m_s.size() && m_s[m_pos + 1] == QLatin1Char(':'))
                return QStringLiteral("casts are not supported");
            ++m_pos;
            item.alias = name;
            name = ident();
            if (name.isEmpty())
                return QStringLiteral("expected a column name after alias");
        }
        if (name == QLatin1String("*")) {
            item.kind = SelectItem::Star;
            return std::nullopt;
        }
        if (name.contains(QLatin1Char('*')))
            return QStringLiteral("unexpected \"*\"");
        item.name = name;
        if (peek() == QLatin1Char('!')) {
            ++m_pos;
            item.hint = ident();
            if (item.hint.isEmpty())
                return QStringLiteral("expected a hint after \"!\"");
            if (item.hint == QLatin1String("inner"))
                item.inner = true;
            if (peek() == QLatin1Char('!')) {
                ++m_pos;
                const QString second = ident();
                if (second == QLatin1String("inner"))
                    item.inner = true;
                else if (second != QLatin1String("left"))
                    return QStringLiteral("unknown join type \"%1\"").arg(second);
            }
        }
        if (peek() == QLatin1Char('(')) {
            ++m_pos;
            item.kind = SelectItem::Embed;
            if (peek() == QLatin1Char(')')) {
                ++m_pos;
                return std::nullopt;
            }
            if (auto e = parseList(item.children, depth + 1))
                return e;
            if (peek() != QLatin1Char(')'))
                return QStringLiteral("missing \")\"");
            ++m_pos;
            return std::nullopt;
        }
        if (!item.hint.isEmpty())
            return QStringLiteral("a hint needs an embedded resource");
        if (peek() == QLatin1Char('-'))
            return QStringLiteral("JSON paths are not supported");
        item.kind = SelectItem::Col;
        return std::nullopt;
    }

    QString m_s;
    qsizetype m_pos = 0;
};

// ----- query plan -----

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

std::optional<Error> buildNode(Node &node, const Table &table, const QList<SelectItem> &items)
{
    node.table = &table;
    for (const SelectItem &item : items) {
        if (item.kind == SelectItem::Star) {
            for (const Column &c : table.columns)
                node.outs.append(Out{c.name, node.ensure(c.name), c.type, -1});
        } else if (item.kind == SelectItem::Col) {
            const Column *c = table.column(item.name);
            if (!c)
                return columnMissing(table, item.name);
            node.outs.append(Out{item.alias.isEmpty() ? c->name : item.alias,
                                 node.ensure(c->name), c->type, -1});
        } else {
            const Table *target = Schema::instance().table(item.name);
            const ForeignKey *link = nullptr;
            bool manyToOne = true;
            const bool hintIsJoin = item.hint.isEmpty() || item.hint == QLatin1String("inner")
                || item.hint == QLatin1String("left");
            if (target) {
                for (const ForeignKey &fk : Schema::instance().foreignKeys()) {
                    if (!hintIsJoin && fk.fkColumn != item.hint)
                        continue;
                    if (fk.table == table.name && fk.target == target->name) {
                        link = &fk;
                        manyToOne = true;
                        break;
                    }
                    if (fk.table == target->name && fk.target == table.name) {
                        link = &fk;
                        manyToOne = false;
                        break;
                    }
                }
            }
            if (!link) {
                return badRequest(
                    QStringLiteral("PGRST200"),
                    QStringLiteral("Could not find a relationship between '%1' and '%2' in the schema cache")
                        .arg(table.name, item.name),
                    QStringLiteral("Searched for a foreign key relationship between '%1' and '%2' in the schema 'public', but no matches were found.")
                        .arg(table.name, item.name));
            }
            Embed e;
            e.child = std::make_unique<Node>();
            e.key = item.alias.isEmpty() ? item.name : item.alias;
            e.inner = item.inner;
            e.manyToOne = manyToOne;
            QList<SelectItem> children = item.children;
            if (children.isEmpty())
                children.append(SelectItem{SelectItem::Star, {}, {}, {}, false, {}});
            if (auto err = buildNode(*e.child, *target, children))
                return err;
            if (manyToOne) {
                e.parentIndex = node.ensure(link->fkColumn);
                e.childColumn = QStringLiteral("id");
            } else {
                e.parentIndex = node.ensure(QStringLiteral("id"));
                e.childColumn = link->fkColumn;
            }
            e.childIndex = e.child->ensure(e.childColumn);
            node.outs.append(Out{e.key, -1, ColType::Json, static_cast<int>(node.embeds.size())});
            node.embeds.push_back(std::move(e));
        }
    }
    return std::nullopt;
}

// SQL text plus its bound values, built left to right so that positions line up.
struct Sql
{
    QString text;
    QVariantList binds;
    Sql &add(const QString &s) { text += s; return *this; }
    Sql &bind(const QVariant &v) { text += QLatin1Char('?'); binds.append(v); return *this; }
};

QString col(const QString &alias, const QString &name) { return alias + QLatin1Char('.') + quoteIdent(name); }

void visibility(Sql &sql, const Table &t, const QString &alias, const RequestIdentity &who)
{
    if (t.publicRead || t.ownerColumn.isEmpty())
        return;
    if (!who.authenticated()) {
        sql.add(QStringLiteral(" AND 0"));
        return;
    }
    sql.add(QStringLiteral(" AND ") + col(alias, t.ownerColumn) + QStringLiteral(" = ")).bind(who.userId);
}

void innerExists(Sql &sql, const Node &node, const QString &alias, int &counter, const RequestIdentity &who)
{
    for (const Embed &e : node.embeds) {
        if (!e.inner)
            continue;
        const QString a = QStringLiteral("t%1").arg(++counter);
        const QString parentCol = node.fetched[e.parentIndex];
        sql.add(QStringLiteral(" AND EXISTS (SELECT 1 FROM %1 %2 WHERE %3 = %4")
                    .arg(quoteIdent(e.child->table->name), a, col(a, e.childColumn), col(alias, parentCol)));
        visibility(sql, *e.child->table, a, who);
        innerExists(sql, *e.child, a, counter, who);
        sql.add(QStringLiteral(")"));
    }
}

std::optional<Error> runQuery(QSqlDatabase db, const Sql &sql, int columns, QVector<Row> &rows)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql.text))
        return Error{500, postgrestError(QStringLiteral("XX000"), q.lastError().text())};
    for (const QVariant &v : sql.binds)
        q.addBindValue(v);
    if (!q.exec())
        return Error{500, postgrestError(QStringLiteral("XX000"), q.lastError().text())};
    while (q.next()) {
        Row r(columns);
        for (int i = 0; i < columns; ++i)
            r[i] = q.value(i);
        rows.append(std::move(r));
    }
    return std::nullopt;
}

QString selectList(const Node &node, const QString &alias)
{
    QStringList cols;
    for (const QString &c : node.fetched)
        cols << col(alias, c);
    return cols.join(QLatin1String(", "));
}

// Embedded rows are fetched this many parent keys at a time.
constexpr int kEmbedBatch = 500;

// Keys are bound as integers for an integer join column, else as text.
QVariant boundKey(ColType type, const QString &key)
{
    return type == ColType::Int ? QVariant(key.toLongLong()) : QVariant(key);
}
QVariant boundKey(ColType type, const QByteArray &key)
{
    return type == ColType::Int ? QVariant(key.toLongLong()) : QVariant(QString::fromUtf8(key));
}

// The query for the rows of embed `e` whose join column holds one of `keys`, visible to `who`.
template<typename Key>
Sql childBatchQuery(const Embed &e, const QList<Key> &keys, const RequestIdentity &who)
{
    const ColType type = e.child->table->column(e.childColumn)->type;
    Sql sql;
    sql.add(QStringLiteral("SELECT %1 FROM %2 t0 WHERE %3 IN (")
                .arg(selectList(*e.child, QStringLiteral("t0")), quoteIdent(e.child->table->name),
                     col(QStringLiteral("t0"), e.childColumn)));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i)
            sql.add(QStringLiteral(","));
        sql.bind(boundKey(type, keys[i]));
    }
    sql.add(QStringLiteral(")"));
    visibility(sql, *e.child->table, QStringLiteral("t0"), who);
    int counter = 0;
    innerExists(sql, *e.child, QStringLiteral("t0"), counter, who);
    sql.add(QStringLiteral(" ORDER BY t0.rowid"));
    return sql;
}

// Encodes rows of `node` to JSON objects, fetching embedded rows in batches.
// A row whose inner embed has no match encodes as an empty array entry and is dropped by callers.
std::optional<Error> encodeRows(QSqlDatabase db, const Node &node, const QVector<Row> &rows,
                                const RequestIdentity &who, QVector<QByteArray> &encoded)
{
    std::vector<QHash<QString, QByteArray>> maps(node.embeds.size());
    for (size_t ei = 0; ei < node.embeds.size(); ++ei) {
        const Embed &e = node.embeds[ei];
        QStringList keys;
        QSet<QString> seen;
        for (const Row &r : rows) {
            const QVariant &v = r[e.parentIndex];
            if (v.isNull())
                continue;
            const QString k = v.toString();
            if (!seen.contains(k)) {
                seen.insert(k);
                keys << k;
            }
        }
        for (qsizetype start = 0; start < keys.size(); start += kEmbedBatch) {
            const Sql sql = childBatchQuery(e, keys.mid(start, kEmbedBatch), who);
            QVector<Row> childRows;
            if (auto err = runQuery(db, sql, e.child->fetched.size(), childRows))
                return err;
            QVector<QByteArray> childEncoded;
            if (auto err = encodeRows(db, *e.child, childRows, who, childEncoded))
                return err;
            for (qsizetype i = 0; i < childRows.size(); ++i) {
                if (childEncoded[i].isEmpty())
                    continue;
                const QString k = childRows[i][e.childIndex].toString();
                if (e.manyToOne) {
                    maps[ei].insert(k, childEncoded[i]);
                } else {
                    QByteArray &list = maps[ei][k];
                    if (!list.isEmpty())
                        list += ',';
                    list += childEncoded[i];
                }
            }
        }
    }

    encoded.resize(rows.size());
    for (qsizetype ri = 0; ri < rows.size(); ++ri) {
        const Row &r = rows[ri];
        QByteArray out;
        out.reserve(512);
        out += '{';
        bool first = true;
        bool drop = false;
        for (const Out &o : node.outs) {
            if (!first)
                out += ',';
            first = false;
            appendJsonString(out, o.key);
            out += ':';
            if (o.embed < 0) {
                appendValue(out, r[o.index], o.type);
                continue;
            }
            const Embed &e = node.embeds[o.embed];
            const QVariant &pv = r[e.parentIndex];
            const auto it = pv.isNull() ? maps[o.embed].constEnd() : maps[o.embed].constFind(pv.toString());
            const bool found = it != maps[o.embed].constEnd();
            if (e.inner && !found)
                drop = true;
            if (e.manyToOne)
                out += found ? it.value() : QByteArray("null");
            else
                out += '[' + (found ? it.value() : QByteArray()) + ']';
        }
        out += '}';
        if (!drop)
            encoded[ri] = std::move(out);
    }
    return std::nullopt;
}

#ifdef NAVRI_DIRECT_READS
// ----- direct reads -----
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

struct Cell
{
    int type = kSqliteNull;   // kSqliteNull, kSqliteInteger or kSqliteText
    qint64 integer = 0;
    QByteArray text;          // UTF-8

    // The text QVariant::toString() gives for the value.
    QByteArray key() const { return type == kSqliteInteger ? QByteArray::number(integer) : text; }
};
using CellRow = std::vector<Cell>;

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

// Runs `sql`; false when the rows cannot be read directly (the caller then uses runQuery(),
// which also reports any SQL error the way the API always has).
bool runDirect(sqlite3 *handle, const Sql &sql, int columns, std::vector<CellRow> &rows)
{
    Statement st;
    const QByteArray text = sql.text.toUtf8();
    if (sqliteApi().prepare_v2(handle, text.constData(), int(text.size()), &st.stmt, nullptr) != kSqliteOk
        || !st.stmt || sqliteApi().column_count(st.stmt) != columns)
        return false;
    for (qsizetype i = 0; i < sql.binds.size(); ++i)
        if (!bindValue(st.stmt, int(i + 1), sql.binds[i]))
            return false;
    for (;;) {
        const int rc = sqliteApi().step(st.stmt);
        if (rc == kSqliteDone)
            return true;
        if (rc != kSqliteRow)
            return false;
        CellRow row(columns);
        for (int c = 0; c < columns; ++c) {
            Cell &cell = row[c];
            cell.type = sqliteApi().column_type(st.stmt, c);
            if (cell.type == kSqliteInteger) {
                cell.integer = sqliteApi().column_int64(st.stmt, c);
            } else if (cell.type == kSqliteText) {
                const unsigned char *p = sqliteApi().column_text(st.stmt, c);
                const int n = sqliteApi().column_bytes(st.stmt, c);
                if (!isCleanUtf8(p, n))
                    return false;
                cell.text = QByteArray(reinterpret_cast<const char *>(p), n);
            } else if (cell.type != kSqliteNull) {
                return false;
            }
        }
        rows.push_back(std::move(row));
    }
}

// appendValue() for a cell; false where the QVariant conversions would need emulating.
bool appendCell(QByteArray &out, const Cell &v, ColType type)
{
    if (v.type == kSqliteNull) {
        out += "null";
        return true;
    }
    switch (type) {
    case ColType::Int:
        if (v.type != kSqliteInteger)
            return false;
        out += QByteArray::number(v.integer);
        return true;
    case ColType::Bool:
        if (v.type != kSqliteInteger)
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

// encodeRows() over direct reads; false to fall back to the QSqlQuery path.
bool encodeDirect(sqlite3 *handle, const Node &node, const std::vector<CellRow> &rows,
                  const RequestIdentity &who, QVector<QByteArray> &encoded)
{
    std::vector<QHash<QByteArray, QByteArray>> maps(node.embeds.size());
    for (size_t ei = 0; ei < node.embeds.size(); ++ei) {
        const Embed &e = node.embeds[ei];
        const Column *childCol = e.child->table->column(e.childColumn);
        QList<QByteArray> keys;
        QSet<QByteArray> seen;
        for (const CellRow &r : rows) {
            const Cell &v = r[e.parentIndex];
            if (v.type == kSqliteNull)
                continue;
            // Keys are bound as in encodeRows(): integers for an integer column, else text.
            if (childCol->type == ColType::Int && v.type != kSqliteInteger)
                return false;
            const QByteArray k = v.key();
            if (!seen.contains(k)) {
                seen.insert(k);
                keys << k;
            }
        }
        for (qsizetype start = 0; start < keys.size(); start += kEmbedBatch) {
            const Sql sql = childBatchQuery(e, keys.mid(start, kEmbedBatch), who);
            std::vector<CellRow> childRows;
            if (!runDirect(handle, sql, e.child->fetched.size(), childRows))
                return false;
            QVector<QByteArray> childEncoded;
            if (!encodeDirect(handle, *e.child, childRows, who, childEncoded))
                return false;
            for (size_t i = 0; i < childRows.size(); ++i) {
                if (childEncoded[i].isEmpty())
                    continue;
                const QByteArray k = childRows[i][e.childIndex].key();
                if (e.manyToOne) {
                    maps[ei].insert(k, childEncoded[i]);
                } else {
                    QByteArray &list = maps[ei][k];
                    if (!list.isEmpty())
                        list += ',';
                    list += childEncoded[i];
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
    encoded.resize(rows.size());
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
                if (!appendCell(out, r[o.index], o.type))
                    return false;
                continue;
            }
            const Embed &e = node.embeds[o.embed];
            const Cell &pv = r[e.parentIndex];
            const auto it = pv.type == kSqliteNull ? maps[o.embed].constEnd() : maps[o.embed].constFind(pv.key());
            const bool found = it != maps[o.embed].constEnd();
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
            encoded[ri] = std::move(out);
    }
    return true;
}
#endif

// ----- filters and ordering -----

const QStringList kReserved = {QStringLiteral("select"), QStringLiteral("order"),
                               QStringLiteral("limit"), QStringLiteral("offset"),
                               QStringLiteral("on_conflict"), QStringLiteral("columns")};

std::optional<Error> addFilters(Sql &sql, const Table &t, const QString &alias, const HttpRequest &req)
{
    const auto items = req.query.queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        const QString &key = item.first;
        if (kReserved.contains(key))
            continue;
        const QString &raw = item.second;
        if (key == QLatin1String("or") || key == QLatin1String("and") || key.contains(QLatin1Char('.'))
            || key.contains(QLatin1String("->"))) {
            return badRequest(QStringLiteral("PGRST100"),
                              QStringLiteral("\"failed to parse filter (%1)\" (unsupported filter form)").arg(key));
        }
        const Column *c = t.column(key);
        if (!c)
            return columnMissing(t, key);
        QString expr = raw;
        bool negate = false;
        if (expr.startsWith(QLatin1String("not."))) {
            negate = true;
            expr = expr.mid(4);
        }
        const qsizetype dot = expr.indexOf(QLatin1Char('.'));
        if (dot <= 0)
            return badRequest(QStringLiteral("PGRST100"),
                              QStringLiteral("\"failed to parse filter (%1)\" (line 1, column 1)").arg(raw),
                              QStringLiteral("unexpected end of input expecting operator"));
        const QString op = expr.left(dot);
        const QString value = expr.mid(dot + 1);
        const QString c0 = col(alias, c->name);
        sql.add(negate ? QStringLiteral(" AND NOT (") : QStringLiteral(" AND ("));
        static const QHash<QString, QString> cmp = {
            {QStringLiteral("eq"), QStringLiteral(" = ")},   {QStringLiteral("neq"), QStringLiteral(" <> ")},
            {QStringLiteral("gt"), QStringLiteral(" > ")},   {QStringLiteral("gte"), QStringLiteral(" >= ")},
            {QStringLiteral("lt"), QStringLiteral(" < ")},   {QStringLiteral("lte"), QStringLiteral(" <= ")}};
        if (cmp.contains(op)) {
            if (c->type == ColType::Json)
                return badRequest(QStringLiteral("42883"),
                                  QStringLiteral("operator does not exist: jsonb %1 unknown").arg(cmp[op].trimmed()));
            QVariant v;
            if (auto e = filterValue(*c, value, v))
                return e;
            sql.add(c0 + cmp[op]).bind(v);
        } else if (op == QLatin1String("is")) {
            const QString l = value.toLower();
            if (l == QLatin1String("null") || l == QLatin1String("unknown"))
                sql.add(c0 + QStringLiteral(" IS NULL"));
            else if (l == QLatin1String("not_null"))
                sql.add(c0 + QStringLiteral(" IS NOT NULL"));
            else if ((l == QLatin1String("true") || l == QLatin1String("false")) && c->type == ColType::Bool)
                sql.add(c0 + (l == QLatin1String("true") ? QStringLiteral(" IS 1") : QStringLiteral(" IS 0")));
            else
                return badRequest(QStringLiteral("PGRST100"),
                                  QStringLiteral("\"failed to parse filter (%1)\" (line 1, column %2)")
                                      .arg(raw).arg(raw.size()),
                                  QStringLiteral("unexpected \"%1\" expecting null or trilean value (unknown, true, false)")
                                      .arg(value.left(1)));
        } else if (op == QLatin1String("in")) {
            if (!value.startsWith(QLatin1Char('(')) || !value.endsWith(QLatin1Char(')')))
                return badRequest(QStringLiteral("PGRST100"),
                                  QStringLiteral("\"failed to parse filter (%1)\"").arg(raw));
            const auto list = parseTextArray(QLatin1Char('{') + value.mid(1, value.size() - 2) + QLatin1Char('}'));
            if (!list)
                return badRequest(QStringLiteral("PGRST100"),
                                  QStringLiteral("\"failed to parse filter (%1)\"").arg(raw));
            if (list->isEmpty()) {
                sql.add(QStringLiteral("0"));
            } else {
                sql.add(c0 + QStringLiteral(" IN ("));
                for (qsizetype i = 0; i < list->size(); ++i) {
                    QVariant v;
                    if (auto e = filterValue(*c, list->at(i), v))
                        return e;
                    if (i)
                        sql.add(QStringLiteral(","));
                    sql.bind(v);
                }
                sql.add(QStringLiteral(")"));
            }
        } else if (op == QLatin1String("like") || op == QLatin1String("ilike")) {
            QString pattern = value;
            pattern.replace(QLatin1Char('*'), QLatin1Char('%'));
            if (op == QLatin1String("like"))
                sql.add(c0 + QStringLiteral(" LIKE ")).bind(pattern);
            else
                sql.add(QStringLiteral("lower(") + c0 + QStringLiteral(") LIKE lower(")).bind(pattern).add(QStringLiteral(")"));
        } else if (op == QLatin1String("cs") || op == QLatin1String("cd")) {
            if (c->type != ColType::TextArray)
                return badRequest(QStringLiteral("42883"),
                                  QStringLiteral("operator does not exist: %1 %2 unknown")
                                      .arg(typeName(c->type), op == QLatin1String("cs") ? QStringLiteral("@>") : QStringLiteral("<@")));
            const auto list = parseTextArray(value);
            if (!list)
                return badRequest(QStringLiteral("22P02"),
                                  QStringLiteral("malformed array literal: \"%1\"").arg(value));
            QStringList unique;
            for (const QString &s : *list)
                if (!unique.contains(s))
                    unique << s;
            const QString needle = textListToJson(unique);
            if (op == QLatin1String("cs"))
                sql.add(c0 + QStringLiteral(" IS NOT NULL AND NOT EXISTS (SELECT 1 FROM json_each("))
                    .bind(needle)
                    .add(QStringLiteral(") q WHERE q.value NOT IN (SELECT j.value FROM json_each(") + c0
                         + QStringLiteral(") j))"));
            else
                sql.add(c0 + QStringLiteral(" IS NOT NULL AND NOT EXISTS (SELECT 1 FROM json_each(") + c0
                        + QStringLiteral(") q WHERE q.value NOT IN (SELECT j.value FROM json_each("))
                    .bind(needle)
                    .add(QStringLiteral(") j))"));
        } else {
            return badRequest(QStringLiteral("PGRST100"),
                              QStringLiteral("\"failed to parse filter (%1)\" (line 1, column %2)")
                                  .arg(raw).arg(negate ? 5 : 1),
                              QStringLiteral("unknown operator \"%1\"").arg(op));
        }
        sql.add(QStringLiteral(")"));
    }
    return std::nullopt;
}

std::optional<Error> orderClause(const Table &t, const QString &alias, const QString &order, QString &out)
{
    if (order.isEmpty())
        return std::nullopt;
    QStringList terms;
    for (const QString &term : order.split(QLatin1Char(','))) {
        const QStringList parts = term.trimmed().split(QLatin1Char('.'));
        const Column *c = t.column(parts.value(0));
        if (parts.value(0).contains(QLatin1Char('(')) || parts.value(0).contains(QLatin1String("->")))
            return badRequest(QStringLiteral("PGRST100"),
                              QStringLiteral("\"failed to parse order (%1)\" (ordering by embedded resources is not supported)").arg(order));
        if (!c)
            return columnMissing(t, parts.value(0));
        bool desc = false;
        std::optional<bool> nullsFirst;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString &m = parts[i];
            if (m == QLatin1String("asc"))
                desc = false;
            else if (m == QLatin1String("desc"))
                desc = true;
            else if (m == QLatin1String("nullsfirst"))
                nullsFirst = true;
            else if (m == QLatin1String("nullslast"))
                nullsFirst = false;
            else
                return badRequest(QStringLiteral("PGRST100"),
                                  QStringLiteral("\"failed to parse order (%1)\" (line 1, column %2)")
                                      .arg(order).arg(term.size()),
                                  QStringLiteral("unexpected \"%1\" expecting \"asc\", \"desc\", \"nullsfirst\" or \"nullslast\"").arg(m));
        }
        // PostgreSQL's defaults: ascending puts nulls last, descending puts them first.
        const bool nf = nullsFirst.value_or(desc);
        terms << col(alias, c->name) + (desc ? QStringLiteral(" DESC") : QStringLiteral(" ASC"))
                + (nf ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST"));
    }
    out = QStringLiteral(" ORDER BY ") + terms.join(QLatin1String(", "));
    return std::nullopt;
}

struct Prefer
{
    QString returnMode;   // minimal | representation | headers-only
    QString resolution;   // merge-duplicates | ignore-duplicates
    QString count;
};

Prefer parsePrefer(const QByteArray &header)
{
    Prefer p;
    for (const QByteArray &part : header.split(',')) {
        const QByteArray kv = part.trimmed();
        const qsizetype eq = kv.indexOf('=');
        if (eq < 0)
            continue;
        const QString k = QString::fromLatin1(kv.left(eq)).trimmed();
        const QString v = QString::fromLatin1(kv.mid(eq + 1)).trimmed();
        if (k == QLatin1String("return"))
            p.returnMode = v;
        else if (k == QLatin1String("resolution"))
            p.resolution = v;
        else if (k == QLatin1String("count"))
            p.count = v;
    }
    return p;
}

bool wantsObject(const HttpRequest &req)
{
    return req.header("accept").contains("application/vnd.pgrst.object+json");
}

HttpResponse errorResponse(const Error &e)
{
    return HttpResponse::json(e.status, e.body);
}

std::optional<Error> parseNonNegative(const HttpRequest &req, const QString &key, qlonglong &out)
{
    out = -1;
    if (!req.hasQuery(key))
        return std::nullopt;
    bool ok = false;
    out = req.queryValue(key).toLongLong(&ok);
    if (!ok || out < 0)
        return badRequest(QStringLiteral("PGRST100"),
                          QStringLiteral("\"failed to parse %1 parameter (%2)\"").arg(key, req.queryValue(key)));
    return std::nullopt;
}

// Runs a read of `node` with filters and order from the request, optionally restricted to rowids.
struct ReadResult
{
    QVector<QByteArray> rows;
    qlonglong total = -1;
};

std::optional<Error> readRows(QSqlDatabase db, Node &node, const HttpRequest &req, const RequestIdentity &who,
                              bool useFilters, const QList<qlonglong> *rowids, ReadResult &result,
                              bool useOrderAndLimit, bool wantCount)
{
    const Table &t = *node.table;
    Sql where;
    where.add(QStringLiteral(" WHERE 1"));
    if (useFilters)
        if (auto e = addFilters(where, t, QStringLiteral("t0"), req))
            return e;
    if (rowids) {
        where.add(QStringLiteral(" AND t0.rowid IN ("));
        for (qsizetype i = 0; i < rowids->size(); ++i) {
            if (i)
                where.add(QStringLiteral(","));
            where.bind(rowids->at(i));
        }
        where.add(QStringLiteral(")"));
    }
    visibility(where, t, QStringLiteral("t0"), who);
    int counter = 0;
    innerExists(where, node, QStringLiteral("t0"), counter, who);

    QString order;
    qlonglong limit = -1, offset = -1;
    if (useOrderAndLimit) {
        if (auto e = orderClause(t, QStringLiteral("t0"), req.queryValue(QStringLiteral("order")), order))
            return e;
        if (auto e = parseNonNegative(req, QStringLiteral("limit"), limit))
            return e;
        if (auto e = parseNonNegative(req, QStringLiteral("offset"), offset))
            return e;
    }
    if (order.isEmpty() && rowids)
        order = QStringLiteral(" ORDER BY t0.rowid");

    Sql sql;
    sql.text = QStringLiteral("SELECT %1 FROM %2 t0").arg(selectList(node, QStringLiteral("t0")), quoteIdent(t.name))
        + where.text + order;
    sql.binds = where.binds;
    if (limit >= 0 || offset >= 0) {
        sql.add(QStringLiteral(" LIMIT ")).bind(limit >= 0 ? limit : -1);
        sql.add(QStringLiteral(" OFFSET ")).bind(offset >= 0 ? offset : 0);
    }
    QVector<QByteArray> encoded;
    bool direct = false;
#ifdef NAVRI_DIRECT_READS
    if (sqlite3 *handle = sqliteHandle(db)) {
        std::vector<CellRow> cells;
        direct = runDirect(handle, sql, node.fetched.size(), cells)
            && encodeDirect(handle, node, cells, who, encoded);
        if (!direct)
            encoded.clear();
    }
#endif
    if (!direct) {
        QVector<Row> rows;
        if (auto e = runQuery(db, sql, node.fetched.size(), rows))
            return e;
        if (auto e = encodeRows(db, node, rows, who, encoded))
            return e;
    }
    result.rows.reserve(encoded.size());
    for (QByteArray &b : encoded)
        if (!b.isEmpty())
            result.rows.append(std::move(b));

    if (wantCount) {
        Sql count;
        count.text = QStringLiteral("SELECT count(*) FROM %1 t0").arg(quoteIdent(t.name)) + where.text;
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

std::optional<Error> planFromRequest(const HttpRequest &req, const Table &t, Node &node)
{
    const QString select = req.hasQuery(QStringLiteral("select")) ? req.queryValue(QStringLiteral("select"))
                                                                   : QStringLiteral("*");
    QList<SelectItem> items;
    if (auto e = SelectParser(select).parse(items))
        return badRequest(QStringLiteral("PGRST100"),
                          QStringLiteral("\"failed to parse select parameter (%1)\"").arg(select), *e);
    return buildNode(node, t, items);
}

Error permissionDenied(const Table &t, const RequestIdentity &who)
{
    return Error{who.authenticated() ? 403 : 401,
                 postgrestError(QStringLiteral("42501"), QStringLiteral("permission denied for table %1").arg(t.name))};
}

Error rlsViolation(const Table &t, const RequestIdentity &who)
{
    return Error{who.authenticated() ? 403 : 401,
                 postgrestError(QStringLiteral("42501"),
                                QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(t.name))};
}

class Transaction
{
public:
    explicit Transaction(QSqlDatabase db) : m_db(db) { m_db.transaction(); }
    ~Transaction()
    {
        if (!m_done)
            m_db.rollback();
    }
    bool commit()
    {
        m_done = true;
        return m_db.commit();
    }

private:
    QSqlDatabase m_db;
    bool m_done = false;
};

std::optional<Error> collectRowids(QSqlDatabase db, const Table &t, const HttpRequest &req,
                                   const RequestIdentity &who, QList<qlonglong> &rowids)
{
    Sql sql;
    sql.add(QStringLiteral("SELECT t0.rowid FROM %1 t0 WHERE 1").arg(quoteIdent(t.name)));
    if (auto e = addFilters(sql, t, QStringLiteral("t0"), req))
        return e;
    visibility(sql, t, QStringLiteral("t0"), who);
    QVector<Row> rows;
    if (auto e = runQuery(db, sql, 1, rows))
        return e;
    for (const Row &r : rows)
        rowids << r[0].toLongLong();
    return std::nullopt;
}

std::optional<Error> execChunked(QSqlDatabase db, const QString &prefix, const QList<qlonglong> &ids,
                                 const QVariantList &leadingBinds = {})
{
    constexpr int kBatch = 500;
    for (qsizetype start = 0; start < ids.size(); start += kBatch) {
        Sql sql;
        sql.text = prefix;
        sql.binds = leadingBinds;
        sql.add(QStringLiteral(" WHERE rowid IN ("));
        const auto batch = ids.mid(start, kBatch);
        for (qsizetype i = 0; i < batch.size(); ++i) {
            if (i)
                sql.add(QStringLiteral(","));
            sql.bind(batch[i]);
        }
        sql.add(QStringLiteral(")"));
        QSqlQuery q(db);
        if (!q.prepare(sql.text))
            return Error{500, postgrestError(QStringLiteral("XX000"), q.lastError().text())};
        for (const QVariant &v : sql.binds)
            q.addBindValue(v);
        if (!q.exec())
            return Error{500, postgrestError(QStringLiteral("XX000"), q.lastError().text())};
    }
    return std::nullopt;
}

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

HttpResponse writeResult(QSqlDatabase db, const HttpRequest &req, const Table &t, const RequestIdentity &who,
                         const Prefer &prefer, const QList<qlonglong> &rowids, int status,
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
        if (auto e = readRows(db, node, req, who, false, &rowids, result, false, false))
            return errorResponse(*e);
    }
    return rowsResponse(req, result, status, 0);
}

} // namespace

HttpResponse RestApi::handle(const HttpRequest &req, const QString &tableName, const RequestIdentity &who) const
{
    const Table *t = Schema::instance().table(tableName);
    if (!t) {
        return HttpResponse::json(
            404, postgrestError(QStringLiteral("PGRST205"),
                                QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(tableName)));
    }
    QSqlDatabase database = db();
    const Prefer prefer = parsePrefer(req.header("prefer"));

    if (req.method == "GET" || req.method == "HEAD") {
        Node node;
        if (auto e = planFromRequest(req, *t, node))
            return errorResponse(*e);
        ReadResult result;
        const bool wantCount = prefer.count == QLatin1String("exact") || prefer.count == QLatin1String("planned")
            || prefer.count == QLatin1String("estimated");
        if (auto e = readRows(database, node, req, who, true, nullptr, result, true, wantCount))
            return errorResponse(*e);
        qlonglong offset = 0;
        parseNonNegative(req, QStringLiteral("offset"), offset);
        return rowsResponse(req, result, 200, offset);
    }

    if (req.method == "POST") {
        if (!t->userWritable)
            return errorResponse(permissionDenied(*t, who));
        QList<QJsonObject> rows;
        if (auto e = parseBody(req, rows, true))
            return errorResponse(*e);
        QStringList allowedColumns;
        if (req.hasQuery(QStringLiteral("columns"))) {
            for (const QString &c : req.queryValue(QStringLiteral("columns")).split(QLatin1Char(','))) {
                const QString name = c.trimmed().remove(QLatin1Char('"'));
                if (!t->column(name))
                    return errorResponse(columnMissing(*t, name));
                allowedColumns << name;
            }
        }
        QStringList conflict = t->primaryKey;
        if (req.hasQuery(QStringLiteral("on_conflict"))) {
            QStringList asked;
            for (const QString &c : req.queryValue(QStringLiteral("on_conflict")).split(QLatin1Char(',')))
                asked << c.trimmed().remove(QLatin1Char('"'));
            QStringList a = asked, b = t->primaryKey;
            a.sort();
            b.sort();
            if (a != b)
                return HttpResponse::json(
                    400, postgrestError(QStringLiteral("42P10"),
                                        QStringLiteral("there is no unique or exclusion constraint matching the ON CONFLICT specification")));
        }
        const bool merge = prefer.resolution == QLatin1String("merge-duplicates");
        const bool ignore = prefer.resolution == QLatin1String("ignore-duplicates");

        Transaction tx(database);
        QList<qlonglong> rowids;
        for (const QJsonObject &row : rows) {
            QStringList cols;
            QVariantList values;
            for (auto it = row.begin(); it != row.end(); ++it) {
                if (!allowedColumns.isEmpty() && !allowedColumns.contains(it.key()))
                    continue;
                const Column *c = t->column(it.key());
                if (!c)
                    return HttpResponse::json(
                        400, postgrestError(QStringLiteral("PGRST204"),
                                            QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                                                .arg(it.key(), t->name)));
                QVariant v;
                if (auto e = bodyValue(*c, it.value(), v))
                    return errorResponse(*e);
                cols << c->name;
                values << v;
            }
            if (!t->ownerColumn.isEmpty()) {
                const qsizetype oi = cols.indexOf(t->ownerColumn);
                if (!who.authenticated() || oi < 0 || values[oi].toString() != who.userId)
                    return errorResponse(rlsViolation(*t, who));
            }
            Sql sql;
            QStringList quoted;
            for (const QString &c : cols)
                quoted << quoteIdent(c);
            if (cols.isEmpty()) {
                sql.add(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoteIdent(t->name)));
            } else {
                sql.add(QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(quoteIdent(t->name), quoted.join(QLatin1String(", "))));
                for (qsizetype i = 0; i < values.size(); ++i) {
                    if (i)
                        sql.add(QStringLiteral(","));
                    sql.bind(values[i]);
                }
                sql.add(QStringLiteral(")"));
            }
            bool hasKey = true;
            for (const QString &k : conflict)
                hasKey = hasKey && cols.contains(k);
            if ((merge || ignore) && hasKey && !cols.isEmpty()) {
                QStringList pk;
                for (const QString &k : conflict)
                    pk << quoteIdent(k);
                QStringList sets;
                for (const QString &c : cols)
                    if (!conflict.contains(c))
                        sets << quoteIdent(c) + QStringLiteral(" = excluded.") + quoteIdent(c);
                if (merge && !sets.isEmpty()) {
                    // An existing row of another owner is never updated.
                    sql.add(QStringLiteral(" ON CONFLICT (%1) DO UPDATE SET %2")
                                .arg(pk.join(QLatin1String(", ")), sets.join(QLatin1String(", "))));
                    if (!t->ownerColumn.isEmpty())
                        sql.add(QStringLiteral(" WHERE %1 = ").arg(quoteIdent(t->ownerColumn))).bind(who.userId);
                } else {
                    sql.add(QStringLiteral(" ON CONFLICT (%1) DO NOTHING").arg(pk.join(QLatin1String(", "))));
                }
            }
            sql.add(QStringLiteral(" RETURNING rowid"));
            QSqlQuery q(database);
            if (!q.prepare(sql.text))
                return HttpResponse::json(500, postgrestError(QStringLiteral("XX000"), q.lastError().text()));
            for (const QVariant &v : sql.binds)
                q.addBindValue(v);
            if (!q.exec()) {
                const QString text = q.lastError().text();
                if (text.contains(QLatin1String("UNIQUE")) || text.contains(QLatin1String("PRIMARY KEY"))) {
                    QStringList keyValues;
                    for (const QString &k : t->primaryKey)
                        keyValues << values.value(cols.indexOf(k)).toString();
                    return HttpResponse::json(
                        409, postgrestError(QStringLiteral("23505"),
                                            QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(t->name),
                                            QStringLiteral("Key (%1)=(%2) already exists.")
                                                .arg(t->primaryKey.join(QLatin1String(", ")), keyValues.join(QLatin1String(", ")))));
                }
                return HttpResponse::json(500, postgrestError(QStringLiteral("XX000"), text));
            }
            if (q.next())
                rowids << q.value(0).toLongLong();
        }
        if (!tx.commit())
            return HttpResponse::json(500, postgrestError(QStringLiteral("XX000"), database.lastError().text()));
        return writeResult(database, req, *t, who, prefer, rowids, 201);
    }

    if (req.method == "DELETE" || req.method == "PATCH") {
        if (!t->userWritable)
            return errorResponse(permissionDenied(*t, who));
        QList<QJsonObject> body;
        QStringList setCols;
        QVariantList setValues;
        if (req.method == "PATCH") {
            if (auto e = parseBody(req, body, false))
                return errorResponse(*e);
            const QJsonObject &obj = body.first();
            for (auto it = obj.begin(); it != obj.end(); ++it) {
                const Column *c = t->column(it.key());
                if (!c)
                    return HttpResponse::json(
                        400, postgrestError(QStringLiteral("PGRST204"),
                                            QStringLiteral("Could not find the '%1' column of '%2' in the schema cache")
                                                .arg(it.key(), t->name)));
                QVariant v;
                if (auto e = bodyValue(*c, it.value(), v))
                    return errorResponse(*e);
                if (c->name == t->ownerColumn && v.toString() != who.userId)
                    return errorResponse(rlsViolation(*t, who));
                setCols << c->name;
                setValues << v;
            }
        }
        Transaction tx(database);
        QList<qlonglong> rowids;
        if (auto e = collectRowids(database, *t, req, who, rowids))
            return errorResponse(*e);
        QVector<QByteArray> before;
        const bool representation = prefer.returnMode == QLatin1String("representation");
        if (req.method == "DELETE") {
            if (representation && !rowids.isEmpty()) {
                Node node;
                if (auto e = planFromRequest(req, *t, node))
                    return errorResponse(*e);
                ReadResult rr;
                if (auto e = readRows(database, node, req, who, false, &rowids, rr, false, false))
                    return errorResponse(*e);
                before = rr.rows;
            }
            if (auto e = execChunked(database, QStringLiteral("DELETE FROM %1").arg(quoteIdent(t->name)), rowids))
                return errorResponse(*e);
        } else if (!setCols.isEmpty()) {
            QStringList sets;
            for (const QString &c : setCols)
                sets << quoteIdent(c) + QStringLiteral(" = ?");
            if (auto e = execChunked(database,
                                     QStringLiteral("UPDATE %1 SET %2").arg(quoteIdent(t->name), sets.join(QLatin1String(", "))),
                                     rowids, setValues)) {
                if (QString::fromUtf8(e->body).contains(QLatin1String("UNIQUE")))
                    return HttpResponse::json(409, postgrestError(QStringLiteral("23505"),
                                                                  QStringLiteral("duplicate key value violates unique constraint \"%1_pkey\"").arg(t->name)));
                return errorResponse(*e);
            }
        }
        if (!tx.commit())
            return HttpResponse::json(500, postgrestError(QStringLiteral("XX000"), database.lastError().text()));
        if (req.method == "DELETE")
            return writeResult(database, req, *t, who, prefer, rowids, 200, &before);
        return writeResult(database, req, *t, who, prefer, rowids, 200);
    }

    HttpResponse r = HttpResponse::json(405, postgrestError(QStringLiteral("PGRST117"),
                                                            QStringLiteral("Unsupported HTTP method: %1")
                                                                .arg(QString::fromLatin1(req.method))));
    r.setHeader("Allow", "GET, HEAD, POST, PATCH, DELETE");
    return r;
}

} // namespace navri::dev
