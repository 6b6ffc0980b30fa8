/*
 * Turns a REST read request into SQL text with bound values, for either SQLite or PostgreSQL.
 * planFromRequest parses the select text and has buildNode grow a tree of nodes, one per table,
 * holding the columns to fetch and the embedded tables. That tree must be complete before
 * readQuery writes the main statement from its root, or childBatchQuery the statement that loads
 * one embed's rows for a list of parent keys. Values of comparisons and in lists pass through
 * filterValue, which checks them and gives them one canonical form, then storeValue, which adapts
 * that form to the store. Functions that return an optional Error return nothing on success; after
 * an error their outputs may be half filled and must be dropped.
 */
#include "RestInternal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace navri::dev::rest {

namespace {

// Accepts only the hyphenated 8-4-4-4-12 form in either case. Braces or missing hyphens make the
// value invalid, and filterValue then lowercases what passed.
bool isUuid(const QString &s)
{
    static const QRegularExpression re(QStringLiteral(
        "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return re.match(s).hasMatch();
}

// A timestamptz value as the server stores and sends it: the instant in UTC, with microseconds
// (2024-05-06T07:08:09.123456+00:00), so that stored texts sort in time order. A value with "Z" or
// an offset keeps its instant; a value without a zone is read in the server's zone, UTC, as the
// real service does. Nothing for a text that is not a date and time.
std::optional<QString> normalizeTimestamp(const QString &text)
{
    // The time, the seconds, the fraction and the zone are each optional, so "2024-05-06" and
    // "2024-05-06 07:08" both match. Ignoring case admits a lowercase "t" or "z".
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d\d)-(\d\d)(?:[T ](\d\d):(\d\d)(?::(\d\d)(?:\.(\d+))?)?)?\s*(Z|[+-]\d\d(?::?\d\d)?)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // A group that took no part in the match is captured as an empty text, which toInt turns into
    // 0, so a date alone means midnight. The pattern checks only digit counts; the validity test
    // below rejects values such as month 13 or hour 25.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Fractions beyond microseconds are rounded, as the server does.
    const QString fraction = m.captured(7);
    // Padding on the right makes the digits count as microseconds: "5" becomes 500000, half a
    // second. For "1234567" the first six digits give 123456 and the seventh rounds it up to
    // 123457.
    qint64 micros = (fraction.left(6) + QStringLiteral("000000")).left(6).toLongLong();
    if (fraction.size() > 6 && fraction.at(6) >= QLatin1Char('5'))
        ++micros;
    qint64 offsetSeconds = 0;
    const QString zone = m.captured(8);
    if (!zone.isEmpty() && zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        // The colon is already gone, so "+05:30" is read as "0530": (5 * 60 + 30) * 60 = 19800
        // seconds. A zone of hours alone, such as "+05", has only two digits and gets zero
        // minutes.
        offsetSeconds = (digits.left(2).toInt() * 60 + (digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0)) * 60;
        if (zone.startsWith(QLatin1Char('-')))
            offsetSeconds = -offsetSeconds;
    }
    // Local time minus its offset gives UTC: 07:00+05:30 becomes 01:30. Adding the microseconds to
    // the total lets a fraction that was rounded up to 1000000 carry into the next second, minute
    // or day.
    const qint64 epochMicros =
        (QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() - offsetSeconds) * 1000000 + micros;
    // Division rounds toward negative infinity, because plain integer division would leave a
    // negative remainder before 1970. For -1 microsecond, seconds is -1 and rest is 999999, which
    // prints as 23:59:59.999999 of the day before the epoch.
    const qint64 seconds = epochMicros >= 0 ? epochMicros / 1000000 : -((-epochMicros + 999999) / 1000000);
    const qint64 rest = epochMicros - seconds * 1000000;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
           + QStringLiteral(".%1+00:00").arg(rest, 6, 10, QLatin1Char('0'));
}

// Fills the node from the parsed select items and recurses for embeds. It appends, so the node
// should start empty, and it keeps a pointer to the table, which must outlive the node. Each
// output entry names either a position among the fetched columns or, for an embed, a position in
// node.embeds; the unused one is -1.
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
            // The hint slot carries either a join kind or the name of a foreign key column. Only a
            // column name narrows the search below, which is how a client picks one of several
            // keys between the same two tables.
            const bool hintIsJoin = item.hint.isEmpty() || item.hint == QLatin1String("inner")
                || item.hint == QLatin1String("left");
            if (target) {
                for (const ForeignKey &fk : Schema::instance().foreignKeys()) {
                    if (!hintIsJoin && fk.fkColumn != item.hint)
                        continue;
                    // The first matching key wins. This direction is tested first, so a key from a
                    // table to itself is taken as many-to-one: the row embeds the one it points
                    // to, not those that point to it.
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
            // An unknown table name also ends up here, since the search is skipped and link stays
            // null.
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
            // An embed with no columns listed selects all columns of its table, the same as a
            // star.
            if (children.isEmpty())
                children.append(SelectItem{SelectItem::Star, {}, {}, {}, false, {}});
            if (auto err = buildNode(*e.child, *target, children))
                return err;
            // The parent holds the foreign key in the many-to-one case, and the child's id is
            // matched against it; otherwise the child holds the key and the parent's id is
            // matched. The join columns are fetched on both sides even when the client did not
            // select them, and ensure alone adds no output entry, so they do not show up in the
            // result by themselves.
            if (manyToOne) {
                e.parentIndex = node.ensure(link->fkColumn);
                e.childColumn = QStringLiteral("id");
            } else {
                e.parentIndex = node.ensure(QStringLiteral("id"));
                e.childColumn = link->fkColumn;
            }
            e.childIndex = e.child->ensure(e.childColumn);
            // The size is read before the embed is pushed, so it is the index the embed is about
            // to get. Swapping these two lines would make the entry point one past it.
            node.outs.append(Out{e.key, -1, ColType::Json, static_cast<int>(node.embeds.size())});
            node.embeds.push_back(std::move(e));
        }
    }
    return std::nullopt;
}

// Appends one EXISTS condition for each inner embed, so that a parent row without a matching child
// is dropped. The counter is shared through the whole recursion, which gives nested and
// neighbouring subqueries distinct aliases t1, t2 and so on beside the outer t0.
void innerExists(Sql &sql, const Node &node, const QString &alias, int &counter, const RequestIdentity &who)
{
    // An embed that is not inner is skipped with everything below it. Inner embeds nested in it
    // must not remove rows here; childBatchQuery applies them to that embed's own rows instead.
    for (const Embed &e : node.embeds) {
        if (!e.inner)
            continue;
        const QString a = QStringLiteral("t%1").arg(++counter);
        const QString parentCol = node.fetched[e.parentIndex];
        sql.add(QStringLiteral(" AND EXISTS (SELECT 1 FROM %1 %2 WHERE %3 = %4")
                    .arg(quoteIdent(e.child->table->name), a, col(a, e.childColumn), col(alias, parentCol)));
        // Both calls come before the closing parenthesis, so their conditions belong to the
        // subquery: a child counts only if the caller may see it and if it meets its own inner
        // embeds.
        visibility(sql, *e.child->table, a, who);
        innerExists(sql, *e.child, a, counter, who);
        sql.add(QStringLiteral(")"));
    }
}

// The fetched columns. PostgreSQL hands timestamps, arrays, JSON and ids over as the JSON texts
// the gateway sends (2024-05-06T07:08:09.123456+00:00, ["a","b"]), as SQLite stores them.
QString selectList(const Node &node, const QString &alias, Store store)
{
    QStringList cols;
    for (const QString &c : node.fetched) {
        const QString column = col(alias, c);
        if (store == Store::Sqlite) {
            cols << column;
            continue;
        }
        switch (node.table->column(c)->type) {
        case ColType::Timestamp:
            // to_json gives the ISO form with a "T", but as a quoted JSON string; #>> with an
            // empty path takes the text out without the quotes.
            cols << QStringLiteral("to_json(%1) #>> '{}'").arg(column);
            break;
        case ColType::TextArray:
            cols << QStringLiteral("to_json(%1)::text").arg(column);
            break;
        case ColType::Json:
        case ColType::Uuid:
            cols << column + QStringLiteral("::text");
            break;
        default:
            cols << column;
            break;
        }
    }
    return cols.join(QLatin1String(", "));
}

// An element of a PostgreSQL array literal: the text quoted, with quotes and backslashes escaped.
QString arrayElement(QString item)
{
    // Backslashes go first. In the other order, the backslashes added in front of quotes would be
    // doubled in turn and the quotes would end the element early.
    item.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    item.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + item + QLatin1Char('"');
}

// A PostgreSQL array literal of texts: {"a","b \"c\""}.
QString postgresArray(const QStringList &items)
{
    QStringList quoted;
    for (const QString &item : items)
        quoted << arrayElement(item);
    return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Keys are bound as integers for an integer join column, else as text.
QVariant boundKey(ColType type, const QByteArray &key)
{
    return type == ColType::Int ? QVariant(key.toLongLong()) : QVariant(QString::fromUtf8(key));
}

// Query parameters that addFilters passes over because they are not column filters. They are
// tested before the column lookup, so a column with one of these names cannot be filtered on.
const QStringList kReserved = {QStringLiteral("select"), QStringLiteral("order"),
                               QStringLiteral("limit"), QStringLiteral("offset"),
                               QStringLiteral("on_conflict"), QStringLiteral("columns")};

} // namespace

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
    // Without this, "{}" would reach the final append and give a list with one empty text instead
    // of an empty list.
    if (inner.trimmed().isEmpty())
        return out;
    QString current;
    // quoted is true while inside quotes, where commas are plain text. wasQuoted remembers until
    // the next comma that the element had quotes, so that its blanks are kept: {a , "b,c "} style
    // input trims a bare element but not a quoted one.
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
    // The last element has no comma after it, so it is added here. For the same reason "{a,}"
    // gives "a" and an empty text.
    out << (wasQuoted ? current : current.trimmed());
    return out;
}

// Compact output matters because array equality on SQLite compares whole texts, where a difference
// in spacing would already count as unequal.
QString textListToJson(const QStringList &items)
{
    QJsonArray arr;
    for (const QString &s : items)
        arr.append(s);
    return QString::fromUtf8(QJsonDocument(arr).toJson(QJsonDocument::Compact));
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

// SQLite takes the value unchanged. For PostgreSQL, 1 and 0 become real booleans and a JSON array
// text becomes an array literal, so ["a",null] turns into {"a",NULL}. NULL stays unquoted there,
// which keeps it apart from the text "NULL".
QVariant storeValue(ColType type, const QVariant &value, Store store)
{
    if (store == Store::Sqlite || value.isNull())
        return value;
    if (type == ColType::Bool)
        return QVariant(value.toLongLong() != 0);
    if (type == ColType::TextArray) {
        // JSON text: elements are texts or null.
        const QJsonArray array = QJsonDocument::fromJson(value.toString().toUtf8()).array();
        QStringList parts;
        for (const QJsonValue &v : array)
            parts << (v.isNull() ? QStringLiteral("NULL") : arrayElement(v.toString()));
        return QVariant(QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}'));
    }
    return value;
}

// Only the column name is quoted. The alias goes in as it is, so it must be one made by the code,
// such as t0, and not text from a request.
QString col(const QString &alias, const QString &name) { return alias + QLatin1Char('.') + quoteIdent(name); }

// Appends a condition that starts with AND, so the statement must already have a WHERE clause. A
// caller who is not signed in gets a condition that is always false on an owned table, and
// therefore an empty result instead of an error.
void visibility(Sql &sql, const Table &t, const QString &alias, const RequestIdentity &who)
{
    // On PostgreSQL, row-level security decides.
    if (who.postgres() || t.publicRead || t.ownerColumn.isEmpty())
        return;
    if (!who.authenticated()) {
        sql.add(QStringLiteral(" AND 0"));
        return;
    }
    sql.add(QStringLiteral(" AND ") + col(alias, t.ownerColumn) + QStringLiteral(" = ")).bind(who.userId);
}

// Loads the children of many parent rows with one statement, matching the join column against the
// list of keys. The list should not be empty, since PostgreSQL does not accept IN ().
Sql childBatchQuery(const Embed &e, const QList<QByteArray> &keys, const RequestIdentity &who)
{
    const ColType type = e.child->table->column(e.childColumn)->type;
    Sql sql;
    sql.add(QStringLiteral("SELECT %1 FROM %2 t0 WHERE %3 IN (")
                .arg(selectList(*e.child, QStringLiteral("t0"), who.store), quoteIdent(e.child->table->name),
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
    if (!who.postgres())
        sql.add(QStringLiteral(" ORDER BY t0.rowid"));
    return sql;
}

// Appends one parenthesized AND condition per filter to an existing WHERE clause. Text is added
// while the filter is still being parsed, so after an error sql can end in an open parenthesis and
// must not be run.
std::optional<Error> addFilters(Sql &sql, const Table &t, const QString &alias, const HttpRequest &req, Store store)
{
    const bool postgres = store == Store::Postgres;
    const auto items = req.query.queryItems(QUrl::FullyDecoded);
    for (const auto &item : items) {
        const QString &key = item.first;
        if (kReserved.contains(key))
            continue;
        const QString &raw = item.second;
        // Grouped, embedded and JSON path filters are refused aloud. Skipping them silently would
        // return more rows than the client asked for.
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
        // The prefix comes off before the operator is read: stars=not.gte.5 becomes AND NOT (stars
        // >= 5), with the 5 bound as a value.
        if (expr.startsWith(QLatin1String("not."))) {
            negate = true;
            expr = expr.mid(4);
        }
        const qsizetype dot = expr.indexOf(QLatin1Char('.'));
        // Covers both a text without a dot (-1) and one that starts with a dot (0), as neither has
        // an operator. Only the first dot splits, so eq.a.b compares with "a.b".
        if (dot <= 0)
            return badRequest(QStringLiteral("PGRST100"),
                              QStringLiteral("\"failed to parse filter (%1)\" (line 1, column 1)").arg(raw),
                              QStringLiteral("unexpected end of input expecting operator"));
        const QString op = expr.left(dot);
        const QString value = expr.mid(dot + 1);
        const QString c0 = col(alias, c->name);
        sql.add(negate ? QStringLiteral(" AND NOT (") : QStringLiteral(" AND ("));
        // The SQL operator is taken from this fixed table, so no part of the request's operator
        // text gets into the statement.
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
            sql.add(c0 + cmp[op]).bind(storeValue(c->type, v, store));
        } else if (op == QLatin1String("is")) {
            // IS gives true or false even for a null column, so not.is.true also keeps rows where
            // the value is null. SQLite holds booleans as 1 and 0, hence the different spelling
            // per store.
            const QString l = value.toLower();
            if (l == QLatin1String("null") || l == QLatin1String("unknown"))
                sql.add(c0 + QStringLiteral(" IS NULL"));
            else if (l == QLatin1String("not_null"))
                sql.add(c0 + QStringLiteral(" IS NOT NULL"));
            else if ((l == QLatin1String("true") || l == QLatin1String("false")) && c->type == ColType::Bool)
                sql.add(c0 + (l == QLatin1String("true") ? (postgres ? QStringLiteral(" IS TRUE") : QStringLiteral(" IS 1"))
                                                         : (postgres ? QStringLiteral(" IS FALSE") : QStringLiteral(" IS 0"))));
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
            // The parentheses are swapped for braces to reuse the array parser, so a quoted
            // element may contain a comma: ("a,b",c) has two elements.
            const auto list = parseTextArray(QLatin1Char('{') + value.mid(1, value.size() - 2) + QLatin1Char('}'));
            if (!list)
                return badRequest(QStringLiteral("PGRST100"),
                                  QStringLiteral("\"failed to parse filter (%1)\"").arg(raw));
            // An empty list matches no row. The constant avoids IN (), and under a not. prefix it
            // turns into a condition that every row meets.
            if (list->isEmpty()) {
                sql.add(postgres ? QStringLiteral("false") : QStringLiteral("0"));
            } else {
                sql.add(c0 + QStringLiteral(" IN ("));
                for (qsizetype i = 0; i < list->size(); ++i) {
                    QVariant v;
                    if (auto e = filterValue(*c, list->at(i), v))
                        return e;
                    if (i)
                        sql.add(QStringLiteral(","));
                    sql.bind(storeValue(c->type, v, store));
                }
                sql.add(QStringLiteral(")"));
            }
        } else if (op == QLatin1String("like") || op == QLatin1String("ilike")) {
            QString pattern = value;
            // A star stands for the percent wildcard in the query string, so jo*n searches for
            // jo%n. The pattern is bound as text and does not go through filterValue, since a
            // pattern need not be a valid value of the column's type.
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
            // Containment ignores how often an element occurs, so repeats can be dropped without
            // changing the result.
            QStringList unique;
            for (const QString &s : *list)
                if (!unique.contains(s))
                    unique << s;
            const QString needle = textListToJson(unique);
            if (postgres)
                sql.add(c0 + (op == QLatin1String("cs") ? QStringLiteral(" @> ") : QStringLiteral(" <@ ")))
                    .bind(postgresArray(unique));
            else if (op == QLatin1String("cs"))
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

// A request without a select parameter reads all columns. The node passed in should be fresh,
// because buildNode adds to what it holds.
std::optional<Error> planFromRequest(const HttpRequest &req, const Table &t, Node &node)
{
    const QString select = req.hasQuery(QStringLiteral("select")) ? req.queryValue(QStringLiteral("select"))
                                                                   : QStringLiteral("*");
    QList<SelectItem> items;
    if (auto e = parseSelect(select, items))
        return badRequest(QStringLiteral("PGRST100"),
                          QStringLiteral("\"failed to parse select parameter (%1)\"").arg(select), *e);
    return buildNode(node, t, items);
}

// Builds the condition in where and the full statement in sql. where stays free of ordering and
// paging, so it still describes the whole set of matching rows. Its constant first condition lets
// every later part start with AND, whether or not other conditions exist.
std::optional<Error> readQuery(const Node &node, const HttpRequest &req, const RequestIdentity &who,
                               const ReadOptions &options, Sql &sql, Sql &where)
{
    const Table &t = *node.table;
    const bool postgres = who.postgres();
    where.add(postgres ? QStringLiteral(" WHERE true") : QStringLiteral(" WHERE 1"));
    if (options.useFilters)
        if (auto e = addFilters(where, t, QStringLiteral("t0"), req, who.store))
            return e;
    // Limits the read to given rows, by rowid on SQLite and by ctid on PostgreSQL. A ctid changes
    // when its row is updated, so it must come from the row's current version.
    if (options.rowids) {
        where.add(postgres ? QStringLiteral(" AND t0.ctid IN (") : QStringLiteral(" AND t0.rowid IN ("));
        for (qsizetype i = 0; i < options.rowids->size(); ++i) {
            if (i)
                where.add(QStringLiteral(","));
            where.bind(options.rowids->at(i));
        }
        where.add(QStringLiteral(")"));
    }
    visibility(where, t, QStringLiteral("t0"), who);
    int counter = 0;
    innerExists(where, node, QStringLiteral("t0"), counter, who);

    QString order;
    qlonglong limit = -1, offset = -1;
    if (options.useOrderAndLimit) {
        if (auto e = orderClause(t, QStringLiteral("t0"), req.queryValue(QStringLiteral("order")), order))
            return e;
        if (auto e = parseNonNegative(req, QStringLiteral("limit"), limit))
            return e;
        if (auto e = parseNonNegative(req, QStringLiteral("offset"), offset))
            return e;
    }
    if (order.isEmpty() && options.rowids)
        order = postgres ? QStringLiteral(" ORDER BY t0.ctid") : QStringLiteral(" ORDER BY t0.rowid");
    // The cap holds even when the request's own limit is not read. With maxRows 1000, a missing
    // limit or one of 5000 becomes 1000, while 20 stays 20; a maxRows of 0 means no cap.
    if (options.maxRows > 0 && (limit < 0 || limit > options.maxRows))
        limit = options.maxRows;

    sql.text = QStringLiteral("SELECT %1 FROM %2 t0").arg(selectList(node, QStringLiteral("t0"), who.store), quoteIdent(t.name))
        + where.text + order;
    // The select list and the order text carry no bound values, so the condition's values come
    // first, and the limit and offset added below follow them in the order of the text.
    sql.binds = where.binds;
    if (postgres) {
        if (limit >= 0)
            sql.add(QStringLiteral(" LIMIT ")).bind(limit);
        if (offset >= 0)
            sql.add(QStringLiteral(" OFFSET ")).bind(offset);
    } else if (limit >= 0 || offset >= 0) {
        // SQLite allows OFFSET only after LIMIT, so both are written when either is given; a limit
        // of -1 means no limit there. PostgreSQL rejects a negative limit, which is why its branch
        // adds each clause only when it is set.
        sql.add(QStringLiteral(" LIMIT ")).bind(limit >= 0 ? limit : -1);
        sql.add(QStringLiteral(" OFFSET ")).bind(offset >= 0 ? offset : 0);
    }
    return std::nullopt;
}

} // namespace navri::dev::rest

