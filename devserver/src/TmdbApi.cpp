/*
 * Answers movie-database requests from a single table in which each row keeps a title's full
 * details as JSON text. handle() checks the method, then the key, then routes on the path
 * segments: search and discover go to list(), a single title to details(), and its sub-resources
 * are cut from that same JSON. Both list() and similar() shrink stored objects through
 * listEntry(), so their entries look alike. image() is a second entry point that maps a size and
 * file name to a file on disk. The statements from createStatements() must have run before any
 * query can find a row.
 */
#include "TmdbApi.h"

#include "JsonUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlQuery>

namespace navri::dev {

namespace {

HttpResponse notFound()
{
    return HttpResponse::json(
        404, R"({"success":false,"status_code":34,"status_message":"The resource you requested could not be found."})");
}

HttpResponse invalidKey()
{
    return HttpResponse::json(
        401, R"({"status_code":7,"status_message":"Invalid API key: You must be granted a valid key.","success":false})");
}

QByteArray toJson(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

} // namespace

QStringList TmdbApi::createStatements()
{
    // The key is the pair, so movie 5 and tv 5 can exist side by side.
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS tmdb_titles (kind TEXT NOT NULL, id INTEGER NOT NULL, "
                           "title TEXT, popularity REAL, details TEXT, PRIMARY KEY (kind, id))")};
}

// Writes *found on every path, so the pointer must not be null. A row whose text is not a JSON
// object still counts as found and yields an empty object.
QJsonObject TmdbApi::details(const QString &kind, qint64 id, bool *found) const
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT details FROM tmdb_titles WHERE kind = ? AND id = ?"));
    q.addBindValue(kind);
    q.addBindValue(id);
    *found = q.exec() && q.next();
    if (!*found)
        return {};
    return QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
}

QJsonObject TmdbApi::listEntry(const QString &kind, const QJsonObject &d) const
{
    QJsonObject e;
    static const QStringList common = {"id", "overview", "poster_path", "backdrop_path", "vote_average", "vote_count",
                                       "popularity", "original_language", "adult"};
    // A field missing from d reads as Undefined, and inserting Undefined adds no key, so the entry
    // leaves it out instead of holding null.
    for (const QString &k : common)
        e.insert(k, d.value(k));
    // Lists carry bare ids: genres [{"id":18,"name":"Drama"}] becomes genre_ids [18].
    QJsonArray genreIds;
    for (const QJsonValue &g : d.value(QStringLiteral("genres")).toArray())
        genreIds.append(g.toObject().value(QStringLiteral("id")));
    e.insert(QStringLiteral("genre_ids"), genreIds);
    // Films and series name their title and date fields differently; any kind other than "movie"
    // takes the series names.
    if (kind == QLatin1String("movie")) {
        for (const char *k : {"title", "original_title", "release_date", "video"})
            e.insert(QLatin1String(k), d.value(QLatin1String(k)));
    } else {
        for (const char *k : {"name", "original_name", "first_air_date", "origin_country"})
            e.insert(QLatin1String(k), d.value(QLatin1String(k)));
    }
    return e;
}

// Walks the other titles of the same kind from the most popular down and keeps those sharing at
// least one genre with d. A title without genres therefore gets an empty list.
QJsonObject TmdbApi::similar(const QString &kind, const QJsonObject &d) const
{
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT details FROM tmdb_titles WHERE kind = ? AND id <> ? ORDER BY popularity DESC"));
    q.addBindValue(kind);
    q.addBindValue(d.value(QStringLiteral("id")).toInteger());
    q.exec();
    QSet<qint64> genres;
    for (const QJsonValue &g : d.value(QStringLiteral("genres")).toArray())
        genres.insert(g.toObject().value(QStringLiteral("id")).toInteger());
    QJsonArray results;
    // The limit counts matches, not rows read, so rare genres can lead through the whole table.
    while (q.next() && results.size() < 10) {
        const QJsonObject other = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
        bool shares = false;
        for (const QJsonValue &g : other.value(QStringLiteral("genres")).toArray())
            shares = shares || genres.contains(g.toObject().value(QStringLiteral("id")).toInteger());
        if (shares)
            results.append(listEntry(kind, other));
    }
    return QJsonObject{{QStringLiteral("page"), 1},
                       {QStringLiteral("results"), results},
                       {QStringLiteral("total_pages"), 1},
                       {QStringLiteral("total_results"), results.size()}};
}

// A null query lists the whole kind; a non-null one filters by title.
HttpResponse TmdbApi::list(const HttpRequest &req, const QString &kind, const QString &query) const
{
    int page = 1;
    if (req.hasQuery(QStringLiteral("page"))) {
        bool ok = false;
        page = req.queryValue(QStringLiteral("page")).toInt(&ok);
        if (!ok || page < 1 || page > 500)
            return HttpResponse::json(
                400, R"({"success":false,"status_code":22,"status_message":"Invalid page: Pages start at 1 and max at 500. They are expected to be an integer."})");
    }
    QSqlQuery q(db());
    // Tests for null, not empty, because discover passes QString() as its marker.
    if (query.isNull()) {
        q.prepare(QStringLiteral("SELECT details FROM tmdb_titles WHERE kind = ? ORDER BY popularity DESC, id"));
        q.addBindValue(kind);
    } else {
        QString pattern = query.toLower();
        // The backslash has to be doubled first, or the ones added for % and _ would be doubled
        // too. "50%" becomes "50\%" and matches a literal percent sign.
        pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('%'), QLatin1String("\\%"))
            .replace(QLatin1Char('_'), QLatin1String("\\_"));
        q.prepare(QStringLiteral("SELECT details FROM tmdb_titles WHERE kind = ? AND lower(title) LIKE ? ESCAPE '\\' "
                                 "ORDER BY popularity DESC, id"));
        q.addBindValue(kind);
        q.addBindValue(QLatin1Char('%') + pattern + QLatin1Char('%'));
    }
    q.exec();
    QJsonArray all;
    while (q.next())
        all.append(listEntry(kind, QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object()));
    constexpr int kPageSize = 20;
    QJsonArray results;
    // Page 3 starts at index 40. A page beyond the last one skips the loop and returns empty
    // results with status 200.
    for (int i = (page - 1) * kPageSize; i < all.size() && results.size() < kPageSize; ++i)
        results.append(all[i]);
    // Rounds up: 41 titles give (41 + 19) / 20 = 3 pages, and no titles give 0.
    const int totalPages = (all.size() + kPageSize - 1) / kPageSize;
    return HttpResponse::json(200, toJson({{QStringLiteral("page"), page},
                                           {QStringLiteral("results"), results},
                                           {QStringLiteral("total_pages"), totalPages},
                                           {QStringLiteral("total_results"), all.size()}}));
}

HttpResponse TmdbApi::handle(const HttpRequest &req, const QString &sub) const
{
    if (req.method != "GET" && req.method != "HEAD")
        return HttpResponse::json(405, R"({"success":false,"status_code":3,"status_message":"Method not allowed."})");
    if (req.queryValue(QStringLiteral("api_key")) != m_apiKey)
        return invalidKey();

    // Empty segments are dropped, so "/movie//5/" routes like "movie/5".
    const QStringList parts = sub.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() == 2 && parts[0] == QLatin1String("search")
        && (parts[1] == QLatin1String("movie") || parts[1] == QLatin1String("tv"))) {
        const QString query = req.queryValue(QStringLiteral("query"));
        // A blank query is answered before list() runs, so its page number is not checked.
        if (query.trimmed().isEmpty())
            return HttpResponse::json(200, R"({"page":1,"results":[],"total_pages":1,"total_results":0})");
        return list(req, parts[1], query);
    }
    if (parts.size() == 2 && parts[0] == QLatin1String("discover")
        && (parts[1] == QLatin1String("movie") || parts[1] == QLatin1String("tv")))
        return list(req, parts[1], QString());

    if (parts.size() < 2 || (parts[0] != QLatin1String("movie") && parts[0] != QLatin1String("tv")))
        return notFound();
    const QString kind = parts[0];
    bool ok = false;
    const qint64 id = parts[1].toLongLong(&ok);
    // A word in place of the number, as in "movie/popular", ends here with 404.
    if (!ok)
        return notFound();
    bool found = false;
    QJsonObject d = details(kind, id, &found);
    if (!found)
        return notFound();

    // Finds a sub-resource by its public name; Undefined means there is none. Credits, images and
    // videos are stored in the title's JSON under a leading underscore, while similar is computed
    // on request.
    auto appendix = [&](const QString &name) -> QJsonValue {
        if (name == QLatin1String("similar"))
            return similar(kind, d);
        if (name == QLatin1String("credits") || name == QLatin1String("images") || name == QLatin1String("videos"))
            return d.value(QStringLiteral("_") + name);
        if (name == QLatin1String("seasons") && kind == QLatin1String("tv"))
            return d.value(QStringLiteral("seasons"));
        return QJsonValue::Undefined;
    };

    if (parts.size() == 3) {
        const QJsonValue v = appendix(parts[2]);
        // Only objects can stand alone as a reply, since an id is added to them. An array gives
        // 404 here, though append_to_response accepts it.
        if (!v.isObject())
            return notFound();
        QJsonObject o = v.toObject();
        o.insert(QStringLiteral("id"), id);
        return HttpResponse::json(200, toJson(o));
    }
    if (parts.size() != 2)
        return notFound();

    // Underscored keys are internal storage: "_credits" stays hidden unless the request asks for
    // "credits" below.
    QJsonObject out;
    for (auto it = d.begin(); it != d.end(); ++it)
        if (!it.key().startsWith(QLatin1Char('_')))
            out.insert(it.key(), it.value());
    const QStringList extras = req.queryValue(QStringLiteral("append_to_response")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &raw : extras) {
        const QString name = raw.trimmed();
        const QJsonValue v = appendix(name);
        // Unknown names are skipped without failing the request.
        if (!v.isUndefined())
            out.insert(name, v);
    }
    return HttpResponse::json(200, toJson(out));
}

HttpResponse TmdbApi::image(const HttpRequest &req, const QString &sub) const
{
    static const QRegularExpression size(QStringLiteral("^(w[0-9]{2,4}|h[0-9]{2,4}|original)$"));
    // The character class has no slash or backslash, so the name cannot lead into another folder.
    // The size is only checked for its form: w342 and original return the same file.
    static const QRegularExpression file(QStringLiteral("^[A-Za-z0-9_.-]+\\.(jpg|png)$"));
    const QStringList parts = sub.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() != 2 || !size.match(parts[0]).hasMatch() || !file.match(parts[1]).hasMatch()
        || parts[1].startsWith(QLatin1Char('.')))
        return HttpResponse::text(404, "Not Found");
    const QFileInfo info(QDir(m_imageDir).filePath(parts[1]));
    if (!info.isFile())
        return HttpResponse::text(404, "Not Found");
    HttpResponse r;
    r.filePath = info.absoluteFilePath();
    // The pattern above admits just .jpg and .png, so whatever is not PNG here is JPEG.
    r.setHeader("Content-Type", parts[1].endsWith(QLatin1String(".png")) ? "image/png" : "image/jpeg");
    r.setHeader("Cache-Control", "public, max-age=31536000");
    r.headOnly = req.method == "HEAD";
    return r;
}

} // namespace navri::dev
