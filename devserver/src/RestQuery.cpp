/*
 * Reads the query parameters that shape a request, and the Prefer header. parseSelect runs a
 * recursive-descent parser over the select text and returns a tree of items; the parser knows no
 * tables, so names are checked only when buildNode follows that tree. parseRead goes the whole way
 * from a raw query string to SQL text and bound values without running the query. On that way
 * readQuery calls parseNonNegative and orderClause for paging and sorting.
 */
#include "RestInternal.h"

namespace navri::dev {

namespace {

// All methods share one position: parseList reads items between commas, and parseItem calls it
// again for the parentheses of an embed. The text id,owner:users!inner(name) gives a column id and
// an embed users with alias owner, inner set and one child, name. A returned text is an error
// message; nullopt means success. The position is never reset, so an object parses one text once.
class SelectParser
{
public:
    explicit SelectParser(const QString &s) : m_s(s) {}

    std::optional<QString> parse(QList<SelectItem> &out)
    {
        if (auto e = parseList(out, 0))
            return e;
        // peek returns a null QChar at the end, and parseList takes a NUL character inside the
        // text for the same thing; this check turns that case into an error.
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
    // The star is accepted here so that * comes back as a name; parseItem refuses it within a
    // longer one. An empty result means that the next character cannot begin a name.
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
        // Bounds the recursion here and in buildNode, which follows the same tree.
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
            // The closing parenthesis is left unread for parseItem, which opened the group and
            // consumes it; at depth 0 it is an error.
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
            // A second colon means a cast such as id::text, not an alias. peek has skipped blanks,
            // so m_pos stands on the first colon.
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
            // The join type may stand alone or after a column hint: users!inner(name) or
            // users!owner_id!inner(name). In the first form the hint keeps the text inner, which
            // buildNode does not take for a column name.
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

} // namespace

std::optional<QString> parseSelect(const QString &select, QList<SelectItem> &items)
{
    return SelectParser(select).parse(items);
}

Prefer parsePrefer(const QByteArray &header)
{
    Prefer p;
    // Parts without = and unknown names are skipped, a repeated name keeps its last value, and
    // values are passed on unchecked.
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

ParsedRead parseRead(const QString &table, const QByteArray &rawQuery, const RequestIdentity &who)
{
    ParsedRead parsed;
    const Table *t = Schema::instance().table(table);
    if (!t) {
        parsed.error = rest::tableMissing(table);
        return parsed;
    }
    HttpRequest req;
    req.method = "GET";
    req.rawQuery = rawQuery;
    // '+' means a blank in form-style query strings.
    QByteArray query = rawQuery;
    // This has to happen before decoding: a literal plus arrives as %2B and stays untouched here,
    // but once decoded it could not be told from a blank.
    query.replace('+', "%20");
    req.query.setQuery(QString::fromLatin1(query));
    rest::Node node;
    rest::Sql sql, where;
    parsed.error = rest::planFromRequest(req, *t, node);
    if (!parsed.error)
        parsed.error = rest::readQuery(node, req, who, {}, sql, where);
    if (!parsed.error) {
        parsed.sql = sql.text;
        parsed.binds = sql.binds;
    }
    return parsed;
}

namespace rest {

std::optional<Error> parseNonNegative(const HttpRequest &req, const QString &key, qlonglong &out)
{
    // After an error out may hold 0 or a negative number, so it counts only when nullopt is
    // returned.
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

std::optional<Error> orderClause(const Table &t, const QString &alias, const QString &order, QString &out)
{
    if (order.isEmpty())
        return std::nullopt;
    QStringList terms;
    for (const QString &term : order.split(QLatin1Char(','))) {
        const QStringList parts = term.trimmed().split(QLatin1Char('.'));
        const Column *c = t.column(parts.value(0));
        // Tested before the missing column, so that posts(id) or a->b is reported as unsupported
        // rather than as an unknown column.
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
        // The place of nulls is written out for each term because SQLite treats nulls as the
        // smallest values, the reverse of PostgreSQL: name.desc gives DESC NULLS FIRST.
        terms << col(alias, c->name) + (desc ? QStringLiteral(" DESC") : QStringLiteral(" ASC"))
                + (nf ? QStringLiteral(" NULLS FIRST") : QStringLiteral(" NULLS LAST"));
    }
    out = QStringLiteral(" ORDER BY ") + terms.join(QLatin1String(", "));
    return std::nullopt;
}

} // namespace rest

} // namespace navri::dev
