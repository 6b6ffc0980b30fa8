/*
 * Runs a local HTTP backend that answers REST, auth, film metadata, media, update, trailer and
 * website requests from one data folder. start() loads the secrets, opens SQLite and optionally
 * PostgreSQL, binds the port, builds the service objects, then seeds; the later steps need the
 * port and the secrets of the earlier ones. A request enters route(), which serves /_dev/ controls
 * directly, counts everything else and applies an injected fault if one matches, then hands over
 * to dispatch(), which picks a service by path prefix. Small settings such as the base URL and the
 * update document live in the devserver_meta table and so survive a restart.
 */
#include "DevServer.h"

#include "AuthApi.h"
#include "Crypto.h"
#include "HttpServer.h"
#include "JsonUtil.h"
#include "MediaHost.h"
#include "PostgresStore.h"
#include "RestApi.h"
#include "Schema.h"
#include "Seeder.h"
#include "TmdbApi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <limits>

namespace navri::dev {

namespace {

// Used by start() when the meta table holds no update_path, that is, until a path has been set
// through the update-config endpoint.
const QString kDefaultUpdatePath = QStringLiteral("/updates/navri_windowsapp_config.json");
// The default update document publishes the build the app was built with, so the app finds
// itself up to date unless a test or the demo publishes a newer one.
const QString kDefaultUpdateDoc = QString::fromUtf8(
    QJsonDocument(DevServer::updateDocumentForBuild(QStringLiteral(NAVRI_APP_BUILD_NUMBER).toLongLong()))
        .toJson(QJsonDocument::Compact));

// The title is escaped here but the body goes in as HTML, so callers must escape any request text
// they put into it. The two-argument arg() fills both places in one pass, so a "%2" inside the
// title is not taken for a placeholder. The "100%;" in the styles stays as it is because no digit
// follows the percent sign.
QString htmlPage(const QString &title, const QString &body)
{
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<style>body{background:#000;color:#eee;font-family:sans-serif;max-width:420px;margin:40px auto;"
                          "padding:0 16px}h1{color:#FF6A00}input,button{width:100%;padding:10px;margin:6px 0;"
                          "box-sizing:border-box}button{background:#FF6A00;color:#000;border:0;font-weight:bold}"
                          "a{color:#FF8800}.msg{margin-top:12px}</style></head><body>%2</body></html>\n")
        .arg(title.toHtmlEscaped(), body);
}

} // namespace

DevServer::DevServer(QObject *parent) : QObject(parent)
{
    // Qt keeps database connections in one process-wide table by name. Putting the object's
    // address into the name keeps two servers in the same process from replacing each other's
    // connection.
    m_connection = QStringLiteral("navri-devserver-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    m_pgConnection = m_connection + QStringLiteral("-pg");
}

DevServer::~DevServer()
{
    // The listener goes first so that no request reaches a service that is already gone, then the
    // services that work on the connections, and last the connections themselves.
    if (m_http)
        m_http->close();
    m_http.reset();
    m_rest.reset();
    m_auth.reset();
    m_tmdb.reset();
    // The PostgreSQL name is registered only when a database URL was given, hence the contains()
    // test. The handle used for close() is a temporary that ends with its statement, because
    // removeDatabase() must not run while a QSqlDatabase copy is still alive.
    for (const QString &name : {m_connection, m_pgConnection}) {
        if (QSqlDatabase::contains(name)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
}

// Reads the secrets file, fills in whatever is missing and writes it back only if something was
// added. A missing or unreadable file gives an empty object, so every value is then made anew.
// Tokens signed in an earlier run can still be verified because the signing secret stays the same.
bool DevServer::loadSecrets(QString *error)
{
    // Keys, secrets and the demo password are made once per data folder and kept there.
    const QString path = QDir(m_opts.dataDir).filePath(QStringLiteral("devserver-secrets.json"));
    QFile f(path);
    QJsonObject o;
    if (f.open(QIODevice::ReadOnly))
        o = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    bool changed = false;
    // Returns the stored text for a key, or stores and returns the fresh one. The fresh value is
    // computed on each call, even when it is then dropped. An empty or non-text value counts as
    // missing, so a new key added here also reaches existing data folders.
    auto ensure = [&](const char *key, const QString &fresh) {
        if (o.value(QLatin1String(key)).toString().isEmpty()) {
            o.insert(QLatin1String(key), fresh);
            changed = true;
        }
        return o.value(QLatin1String(key)).toString();
    };
    m_jwtSecret = ensure("jwt_secret", randomHex(32)).toLatin1();
    m_tmdbKey = ensure("tmdb_api_key", randomHex(16));
    m_mediaUser = ensure("media_user", QStringLiteral("navri-media"));
    m_mediaPassword = ensure("media_password", randomToken(20));
    m_demoEmail = ensure("demo_email", QStringLiteral("demo@navri.test"));
    // The fixed "Demo" and "7" around the random part make sure the password has an upper-case
    // letter, lower-case letters and a digit whatever the eight random characters are; the result
    // is 13 characters long.
    m_demoPassword = ensure("demo_password", QStringLiteral("Demo%1").arg(randomToken(8)) + QLatin1Char('7'));
    if (changed) {
        // QSaveFile writes to a temporary file and replaces the real one in commit(), so a failed
        // write leaves the previous secrets in place.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly)) {
            if (error)
                *error = QStringLiteral("cannot write %1: %2").arg(path, out.errorString());
            return false;
        }
        // Narrowed to the owner before the content is written, so the secrets do not pass through
        // a file with wider permissions.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(QJsonDocument(o).toJson());
        if (!out.commit()) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
    }
    return true;
}

// Opens the SQLite file and runs all the setup statements in order, stopping at the first failure
// with that statement in the error text. They run on every start, so any statement added here must
// tolerate tables that already exist.
bool DevServer::openDatabase(QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(QDir(m_opts.dataDir).filePath(QStringLiteral("navri-devserver.sqlite")));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    // SQLite remembers the WAL mode in the file, but synchronous and case_sensitive_like belong to
    // the connection and must be set at each opening. Without the last one LIKE would ignore the
    // case of ASCII letters, unlike PostgreSQL.
    QStringList statements = {QStringLiteral("PRAGMA journal_mode=WAL"), QStringLiteral("PRAGMA synchronous=NORMAL"),
                              QStringLiteral("PRAGMA case_sensitive_like=ON")};
    statements << Schema::instance().createStatements() << AuthApi::createStatements() << TmdbApi::createStatements()
               << QStringLiteral("CREATE TABLE IF NOT EXISTS devserver_meta (key TEXT PRIMARY KEY, value TEXT)")
               << QStringLiteral("CREATE TABLE IF NOT EXISTS seed_media (path TEXT PRIMARY KEY, kind TEXT, label TEXT, hue INTEGER)");
    for (const QString &s : statements) {
        QSqlQuery q(db);
        if (!q.exec(s)) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(s, q.lastError().text());
            return false;
        }
    }
    return true;
}

// A missing key, a failed query and a stored empty text all come back as an empty string, which
// callers read as "not set". The false argument keeps database() from trying to open the
// connection.
QString DevServer::meta(const QString &key) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("SELECT value FROM devserver_meta WHERE key = ?"));
    q.addBindValue(key);
    if (q.exec() && q.next())
        return q.value(0).toString();
    return {};
}

// Relies on key being the primary key: INSERT OR REPLACE then overwrites the old row instead of
// adding a second one. It can be const because it changes the database and no member.
void DevServer::setMeta(const QString &key, const QString &value) const
{
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO devserver_meta (key, value) VALUES (?, ?)"));
    q.addBindValue(key);
    q.addBindValue(value);
    q.exec();
}

// Needs a non-null error, since the migration message is read back and prefixed; start()
// guarantees that. The fresh flag later decides whether start() rewrites old addresses in this
// database or fills it from SQLite.
bool DevServer::openPostgres(bool *fresh, QString *error)
{
    if (!PostgresStore::open(m_pgConnection, m_opts.databaseUrl, error))
        return false;
    if (!PostgresStore::migrate(QSqlDatabase::database(m_pgConnection, false), fresh, error)) {
        *error = QStringLiteral("PostgreSQL: %1").arg(*error);
        return false;
    }
    return true;
}

void DevServer::rebaseUrls(QSqlDatabase db)
{
    // Stored addresses name the port of the run that seeded them; move them to this run's port.
    const QString old = meta(QStringLiteral("base_url"));
    const QString now = baseUrl();
    if (old.isEmpty() || old == now)
        return;
    const bool postgres = db.driverName() == QLatin1String("QPSQL");
    // One transaction spans all the updates, so they are committed together rather than one by
    // one.
    db.transaction();
    const QList<QPair<QString, QStringList>> targets = {
        {QStringLiteral("movies"), {"video_url", "trailer_url", "videolink_url", "thumbnail_url", "cover_image_url"}},
        {QStringLiteral("series"), {"video_url", "trailer_url", "videolink_url", "thumbnail_url", "cover_image_url"}},
        {QStringLiteral("episodes"), {"video_url"}},
        {QStringLiteral("history"), {"movie_data"}},
        {QStringLiteral("watchlist"), {"movie_data"}},
    };
    for (const auto &t : targets) {
        for (const QString &c : t.second) {
            QSqlQuery q(db);
            // JSON columns are replaced in their text on PostgreSQL.
            const bool json = postgres && c == QLatin1String("movie_data");
            // Table and column names cannot be bound as parameters, so they are quoted and
            // inserted into the text; the two addresses are bound. A jsonb column has to be cast
            // to text for replace() and back again to be stored.
            q.prepare((json ? QStringLiteral("UPDATE %1 SET %2 = replace(%2::text, ?, ?)::jsonb")
                            : QStringLiteral("UPDATE %1 SET %2 = replace(%2, ?, ?)"))
                          .arg(quoteIdent(t.first), quoteIdent(c)));
            q.addBindValue(old);
            q.addBindValue(now);
            q.exec();
        }
    }
    db.commit();
}

// Brings the server up in a fixed order: options, secrets, databases, port, services, address
// rewrite, seeding, PostgreSQL copy, update settings. It returns false with a message on the first
// failing step, and failures after the port is bound also drop m_http, so the server no longer
// listens and port() gives 0.
bool DevServer::start(const DevServerOptions &opts, QString *error)
{
    // Gives the code below a place to write when the caller passed null, so that error can be
    // dereferenced freely from here on, also in openPostgres().
    QString localError;
    if (!error)
        error = &localError;
    if (m_http) {
        *error = QStringLiteral("already started");
        return false;
    }
    m_opts = opts;
    if (m_opts.dataDir.isEmpty()) {
        *error = QStringLiteral("a data folder is required");
        return false;
    }
    // Made absolute so that a later change of the working directory does not move the database or
    // media paths.
    m_opts.dataDir = QFileInfo(m_opts.dataDir).absoluteFilePath();
    if (!QDir().mkpath(m_opts.dataDir)) {
        *error = QStringLiteral("cannot create %1").arg(m_opts.dataDir);
        return false;
    }
    if (m_opts.tokenLifetimeSeconds <= 0)
        m_opts.tokenLifetimeSeconds = 3600;
    // The secrets come first: the auth, metadata and media services and the seeding context below
    // are all built from them.
    if (!loadSecrets(error) || !openDatabase(error))
        return false;
    bool freshPostgres = false;
    const bool postgres = !m_opts.databaseUrl.isEmpty();
    if (postgres && !openPostgres(&freshPostgres, error))
        return false;

    for (const char *dir : {"media", "public", "images"})
        QDir(m_opts.dataDir).mkpath(QLatin1String(dir));

    // The port is bound before the services are built because baseUrl() reads it from the
    // listening server, and the address rewrite and the seeding both need that URL. The handler
    // reaches m_auth, m_rest and the others through route(), so they must exist before a first
    // request is handled.
    m_http = std::make_unique<HttpServer>();
    m_http->setHandler([this](const HttpRequest &r) { return route(r); });
    if (!m_http->listen(m_opts.port, error)) {
        m_http.reset();
        return false;
    }

    // Only the REST tables move to PostgreSQL when a database URL is given. Accounts, the metadata
    // service and devserver_meta stay in SQLite in both cases.
    m_rest = postgres ? std::make_unique<RestApi>(m_pgConnection, Store::Postgres) : std::make_unique<RestApi>(m_connection);
    m_rest->setMaxRows(m_opts.maxRows);
    // The base URL is passed as a function, so the auth service gets the address as it stands at
    // the time of the call.
    m_auth = std::make_unique<AuthApi>(m_connection, m_jwtSecret, m_opts.tokenLifetimeSeconds,
                                       [this] { return baseUrl(); });
    m_tmdb = std::make_unique<TmdbApi>(m_connection, m_tmdbKey, QDir(m_opts.dataDir).filePath(QStringLiteral("images")));
    m_media = std::make_unique<MediaHost>(QDir(m_opts.dataDir).filePath(QStringLiteral("media")), QStringLiteral("/media"),
                                          m_mediaUser, m_mediaPassword, true);
    m_public = std::make_unique<MediaHost>(QDir(m_opts.dataDir).filePath(QStringLiteral("public")), QStringLiteral("/public"),
                                           QString(), QString(), false);

    // A fresh PostgreSQL database holds no old addresses; its rows are copied further down from
    // SQLite, which is rewritten by then. The new base_url is stored last because both rewrites
    // read the old one from there.
    if (postgres && !freshPostgres)
        rebaseUrls(QSqlDatabase::database(m_pgConnection, false));
    rebaseUrls(QSqlDatabase::database(m_connection, false));
    setMeta(QStringLiteral("base_url"), baseUrl());

    Seeder::Context ctx{QSqlDatabase::database(m_connection, false), m_opts.dataDir, baseUrl(), m_auth.get(),
                        m_demoEmail, m_demoPassword};
    // Names the catalogue already in the data folder; empty means none has been seeded yet. A
    // folder is seeded once and later starts keep what it holds.
    const QString seeded = meta(QStringLiteral("seed"));
    if (!m_opts.seed.isEmpty()) {
        if (seeded.isEmpty()) {
            bool ok = false;
            if (m_opts.seed == QLatin1String("demo")) {
                ok = Seeder::seedDemo(ctx, error);
            } else if (m_opts.seed == QLatin1String("large")) {
                if (m_opts.largeCount <= 0) {
                    *error = QStringLiteral("--seed large needs a positive count");
                } else {
                    ok = Seeder::seedLarge(ctx, m_opts.largeCount, error);
                }
            } else {
                *error = QStringLiteral("unknown seed \"%1\"").arg(m_opts.seed);
            }
            // Covers a failed seeding, a bad count and an unknown seed name alike; error already
            // holds the reason.
            if (!ok) {
                m_http.reset();
                return false;
            }
        } else {
            // A stored name that begins with the requested one counts as the same catalogue, so a
            // request for "large" accepts any stored name starting with "large" without a warning.
            // The warning does not stop the start.
            if (seeded != m_opts.seed && !seeded.startsWith(m_opts.seed))
                qWarning("navri-devserver - data folder already holds the \"%s\" catalogue; keeping it", qPrintable(seeded));
            Seeder::ensureMedia(ctx);
        }
    }
    // The seeding call stands last in the condition, so it runs only when a count was asked for
    // and no watch history is recorded yet. The block is entered only when that call fails.
    if (m_opts.watchHistoryCount > 0 && meta(QStringLiteral("watch_history")).isEmpty()
        && !Seeder::seedWatchHistory(ctx, m_opts.watchHistoryCount, error)) {
        m_http.reset();
        return false;
    }
    if (postgres) {
        // Accounts live in the data folder; per-user rows on PostgreSQL refer to them in auth.users.
        // A fresh database gets the seeded catalogue and demo rows once.
        QSqlDatabase sqlite = QSqlDatabase::database(m_connection, false);
        QSqlDatabase pg = QSqlDatabase::database(m_pgConnection, false);
        // Users are added on every start, which brings over accounts made while the server ran
        // without PostgreSQL. They go before the table copy because the copied per-user rows refer
        // to them.
        if (!PostgresStore::addUsers(sqlite, pg, error) || (freshPostgres && !PostgresStore::copyTables(sqlite, pg, error))) {
            *error = QStringLiteral("PostgreSQL: %1").arg(*error);
            m_http.reset();
            return false;
        }
        // Registered after seeding, so accounts created by the seeder do not pass through here;
        // the addUsers() call above has covered them. A failure is only logged, and the account
        // stays in SQLite.
        m_auth->setUserCreated([this](const QString &id, const QString &email) {
            if (!PostgresStore::addUser(QSqlDatabase::database(m_pgConnection, false), id, email))
                qWarning("navri-devserver - could not add a new account to auth.users on PostgreSQL");
        });
    }
    // A path set through update-config in an earlier run stays in force. A document given in the
    // options is written to the meta table, so it replaces the stored one for later runs too.
    m_updatePath = meta(QStringLiteral("update_path"));
    if (m_updatePath.isEmpty())
        m_updatePath = kDefaultUpdatePath;
    if (m_opts.updateDocument)
        setUpdateDocument(*m_opts.updateDocument);
    return true;
}

quint16 DevServer::port() const { return m_http ? m_http->port() : 0; }
// Has no trailing slash, so callers append paths that begin with one. Before a successful bind the
// port is 0 and the address is not usable.
QString DevServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
QString DevServer::anonKey() const { return m_auth ? m_auth->anonKey() : QString(); }
QString DevServer::tmdbApiKey() const { return m_tmdbKey; }
QString DevServer::mediaUser() const { return m_mediaUser; }
QString DevServer::mediaPassword() const { return m_mediaPassword; }
QString DevServer::demoEmail() const { return m_demoEmail; }
QString DevServer::demoPassword() const { return m_demoPassword; }

// Writes an INI file that points the app's service addresses at this server, using the current
// port and secrets. It needs a running server and gives false without one. The file must be
// written again after a start on another port or a change of the update path.
bool DevServer::writeAppConfig(const QString &iniPath) const
{
    if (!m_http)
        return false;
    const QFileInfo info(iniPath);
    QDir().mkpath(info.absolutePath());
    // QSettings would merge into an existing file, so the old one is removed to keep stale keys
    // out of the result.
    QFile::remove(iniPath);
    QSettings s(iniPath, QSettings::IniFormat);
    const QString base = baseUrl();
    s.setValue(QStringLiteral("backend/url"), base);
    s.setValue(QStringLiteral("backend/anonKey"), anonKey());
    s.setValue(QStringLiteral("website/baseUrl"), base);
    s.setValue(QStringLiteral("tmdb/apiBaseUrl"), base + QStringLiteral("/3"));
    s.setValue(QStringLiteral("tmdb/apiKey"), m_tmdbKey);
    s.setValue(QStringLiteral("tmdb/imageBaseUrl"), base + QStringLiteral("/t/p"));
    s.setValue(QStringLiteral("youtube/baseUrl"), base + QStringLiteral("/youtube"));
    s.setValue(QStringLiteral("media/host"), QStringLiteral("127.0.0.1:%1").arg(port()));
    s.setValue(QStringLiteral("media/user"), m_mediaUser);
    s.setValue(QStringLiteral("media/password"), m_mediaPassword);
    s.setValue(QStringLiteral("connectivity/probeHost"), QStringLiteral("localhost"));
    // The demo downloads for real.
    s.setValue(QStringLiteral("downloads/enabled"), QStringLiteral("true"));
    s.setValue(QStringLiteral("update/configUrl"), base + m_updatePath);
    s.setValue(QStringLiteral("update/defaultDownloadUrl"), base + QStringLiteral("/releases/latest"));
    // Forces the file onto disk now, so that it exists when its permissions are narrowed and
    // status() reflects the write.
    s.sync();
    QFile::setPermissions(iniPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return s.status() == QSettings::NoError;
}

// Adds up the counters of all paths that start with the prefix: with 3 requests for
// /rest/v1/movies and 2 for /rest/v1/series, "/rest/v1/" gives 5. An empty prefix gives the total.
// Requests under /_dev/ are not counted, while those answered by a fault are.
int DevServer::requestCount(const QString &pathPrefix) const
{
    int total = 0;
    for (auto it = m_counts.constBegin(); it != m_counts.constEnd(); ++it)
        if (it.key().startsWith(pathPrefix))
            total += it.value();
    return total;
}

void DevServer::resetRequestCounts() { m_counts.clear(); }

int DevServer::responsesUnderWay() const { return m_http ? m_http->responsesUnderWay() : 0; }

// Only the build number varies; the version name is the one compiled in. A document with a higher
// build number can therefore still show the current version name.
QJsonObject DevServer::updateDocumentForBuild(qint64 buildNumber)
{
    return QJsonObject{{"latest_version", QStringLiteral(NAVRI_APP_VERSION_NAME)},
                       {"latest_build_number", buildNumber},
                       {"force_update", false},
                       {"update_message", QStringLiteral("A new version is available!")}};
}

// Takes effect on the next request, since dispatch() reads the document from the meta table each
// time, and it lasts across restarts.
void DevServer::setUpdateDocument(const QJsonObject &document)
{
    setMeta(QStringLiteral("update_doc"), QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)));
}

QString DevServer::updateUrl() const { return baseUrl() + m_updatePath; }

// Queues a rule behind the existing ones. A count below 1 or an empty prefix is ignored without
// notice. The delay is held between 0 and 120000 ms, so 500000 becomes 120000 and -5 becomes 0.
void DevServer::addFault(const QString &pathPrefix, const FaultRule &rule)
{
    if (rule.count <= 0 || pathPrefix.isEmpty())
        return;
    Fault fault{pathPrefix, rule};
    fault.rule.delayMs = qBound(0, rule.delayMs, 120000);
    m_faults.append(fault);
}

// Needs the REST service, which exists only once start() has bound the port.
void DevServer::setMaxRows(int rows)
{
    m_rest->setMaxRows(rows);
}

// Sets both hosts to the same rate. The throttle endpoint reports the value of m_media alone, so
// the two must be kept equal. Call it only after start().
void DevServer::setMediaThrottle(qint64 bytesPerSecond)
{
    m_media->setThrottle(bytesPerSecond);
    m_public->setThrottle(bytesPerSecond);
}

// The entry point for all requests. Control requests under /_dev/ leave before the counting, the
// observer and the faults, so a fault can always be listed or cleared, even one that matches every
// path. The "/_dev/" prefix is 6 characters long, so "/_dev/faults" is passed on as "faults".
HttpResponse DevServer::route(const HttpRequest &req)
{
    const QString &path = req.path;
    if (path.startsWith(QLatin1String("/_dev/")))
        return devEndpoint(req, path.mid(6));
    m_counts[path] += 1;
    if (m_observer)
        m_observer(req);

    // The first matching rule in the order of adding handles the request alone; later rules for
    // the same path wait until it is used up.
    for (int i = 0; i < m_faults.size(); ++i) {
        Fault &f = m_faults[i];
        if (!path.startsWith(f.prefix))
            continue;
        // Copied before the count goes down, because removeAt() leaves the reference f dangling. A
        // rule with count 2 answers two requests and is removed during the second.
        const FaultRule fault = f.rule;
        if (--f.rule.count <= 0)
            m_faults.removeAt(i);
        HttpResponse r;
        // The kinds exclude each other in this order: drop, fixed status, empty body, then changes
        // to the real answer. The first three never reach dispatch(), so the request has no effect
        // on the data. In the last case it is carried out in full and only the reply is damaged,
        // as when a write succeeds but the client cannot tell.
        if (fault.drop) {
            r.drop = true;
        } else if (fault.status > 0) {
            r = HttpResponse::json(fault.status, fault.brokenJson ? QByteArray(R"({"message": "Injected fau)")
                                                                  : QByteArray(R"({"message":"Injected fault"})"));
        } else if (fault.emptyBody) {
            r = HttpResponse::json(200, QByteArray());
        } else {
            r = dispatch(req);
            if (fault.dropMidBody) {
                // Headers promise the whole body; half of it (at least one byte) arrives.
                const qint64 length = r.filePath.isEmpty() ? r.body.size()
                                      : r.fileLength >= 0 ? r.fileLength
                                                          : QFileInfo(r.filePath).size() - r.fileOffset;
                // Keeps the cut below the full length: 1000 bytes are cut after 500 and 3 after 1.
                // A body of 1 byte is cut after 0, since sending that byte would complete it, and
                // an empty body also gives 0.
                r.cutAfterBytes = qMax<qint64>(0, qMin(length - 1, qMax<qint64>(1, length / 2)));
            }
            if (fault.brokenJson) {
                // Without this a file answer would still be sent from disk and the broken body
                // below would not be used.
                r.filePath.clear();
                // Cut halfway and ended with a control character, which JSON allows nowhere (a
                // cut inside a text closed with quotes and brackets could still parse).
                r.body = r.body.isEmpty() ? QByteArray("{\"") : r.body.left(qMax<qsizetype>(1, r.body.size() / 2)) + '\x01';
                r.setHeader("Content-Type", "application/json; charset=utf-8");
                // A 204 answer carries no body, so the status changes to let the broken one
                // through.
                if (r.status == 204)
                    r.status = 200;
            }
        }
        // Applies to all kinds of fault. A rule with nothing but a delay returns the normal answer
        // late.
        r.delayMs = fault.delayMs;
        return r;
    }
    return dispatch(req);
}

// Returns status 0 as the mark for "key accepted", which no real answer uses; callers test for it
// and otherwise send the result as it is. The header wins over the query parameter, so a wrong
// header is not rescued by a right parameter.
HttpResponse DevServer::checkApiKey(const HttpRequest &req) const
{
    QByteArray key = req.header("apikey");
    if (key.isEmpty())
        key = req.queryValue(QStringLiteral("apikey")).toLatin1();
    if (key.isEmpty())
        return HttpResponse::json(401, R"({"message":"No API key found in request","hint":"No `apikey` request header or url param was found."})");
    if (key != anonKey().toLatin1())
        return HttpResponse::json(401, R"({"message":"Invalid API key","hint":"Double check your Supabase `anon` or `service_role` API key."})");
    HttpResponse ok;
    ok.status = 0;
    return ok;
}

// Checks the bearer token before the table is touched. An expired or invalid token ends in a 401
// with its own code, so a client can tell when a refresh is worth trying. A missing token is no
// error: the request goes on with whatever identity identify() filled in, and the user id stays
// empty if it set none.
HttpResponse DevServer::restRequest(const HttpRequest &req, const QString &table)
{
    QString userId;
    QJsonObject claims;
    switch (m_auth->identify(req, &userId, &claims)) {
    case AuthApi::TokenCheck::Expired: {
        HttpResponse r = HttpResponse::json(401, postgrestError(QStringLiteral("PGRST303"), QStringLiteral("JWT expired")));
        r.setHeader("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"JWT expired\"");
        return r;
    }
    case AuthApi::TokenCheck::Invalid: {
        HttpResponse r = HttpResponse::json(401, postgrestError(QStringLiteral("PGRST301"),
                                                                QStringLiteral("JWSError JWSInvalidSignature")));
        r.setHeader("WWW-Authenticate", "Bearer error=\"invalid_token\", error_description=\"JWSError JWSInvalidSignature\"");
        return r;
    }
    case AuthApi::TokenCheck::None:
    case AuthApi::TokenCheck::Valid:
        break;
    }
    return m_rest->handle(req, table, RequestIdentity{userId, claims});
}

// Chooses the service by path prefix, first match wins, and hands it the rest of the path. The
// website pages come last and also produce the 404 for unknown paths.
HttpResponse DevServer::dispatch(const HttpRequest &req)
{
    const QString &path = req.path;
    HttpResponse r;
    // Browsers send the CORS preflight without the apikey header, so it has to be answered before
    // any key check.
    if (req.method == "OPTIONS") {
        r.status = 204;
        r.setHeader("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
        r.setHeader("Access-Control-Allow-Headers",
                    "authorization, apikey, content-type, prefer, accept, accept-profile, content-profile, range, "
                    "x-client-info, x-supabase-api-version");
        r.setHeader("Access-Control-Max-Age", "600");
    } else if (path.startsWith(QLatin1String("/rest/v1/"))) {
        r = checkApiKey(req);
        if (r.status == 0) {
            // The prefix is 9 characters long, so "/rest/v1/movies" gives "movies". An empty name
            // or one with a further slash gets a 404, but only after the key was accepted; without
            // a key the same path gives 401.
            const QString table = path.mid(9);
            if (table.contains(QLatin1Char('/')) || table.isEmpty())
                r = HttpResponse::json(404, postgrestError(QStringLiteral("PGRST125"), QStringLiteral("Invalid path specified in request URL")));
            else
                r = restRequest(req, table);
        }
    } else if (path.startsWith(QLatin1String("/auth/v1/"))) {
        const QString sub = path.mid(9);
        // The e-mailed link is opened in a browser without the key, as with the hosted service.
        const bool open = sub == QLatin1String("verify") && req.method == "GET";
        r = open ? HttpResponse{} : checkApiKey(req);
        // Tests open first because a default response need not have status 0, the mark that
        // checkApiKey() uses.
        if (open || r.status == 0)
            r = m_auth->handle(req, sub);
    } else if (path.startsWith(QLatin1String("/3/"))) {
        r = m_tmdb->handle(req, path.mid(3));
    } else if (path.startsWith(QLatin1String("/t/p/"))) {
        r = m_tmdb->image(req, path.mid(5));
    } else if (path == QLatin1String("/media") || path.startsWith(QLatin1String("/media/"))) {
        // Cuts "/media" without its slash, so "/media/a.mp4" is passed on as "/a.mp4" and "/media"
        // as an empty path. The public host and the trailer pages keep the leading slash in the
        // same way, while the services above get their path without one.
        r = m_media->handle(req, path.mid(6));
    } else if (path == QLatin1String("/public") || path.startsWith(QLatin1String("/public/"))) {
        r = m_public->handle(req, path.mid(7));
    } else if (path == m_updatePath) {
        // Read for each request, so a newly published document shows at once, and no-cache makes
        // clients ask again instead of reusing an old copy. This test follows the service
        // prefixes, which is why update-config refuses paths under them, but it precedes the
        // website pages and can take the place of one.
        QString doc = meta(QStringLiteral("update_doc"));
        if (doc.isEmpty())
            doc = kDefaultUpdateDoc;
        r = HttpResponse::json(200, doc.toUtf8());
        r.setHeader("Cache-Control", "no-cache");
    } else if (path.startsWith(QLatin1String("/youtube/"))) {
        r = youtubePage(req, path.mid(8));
    } else {
        r = websitePage(path);
    }
    r.setHeader("Access-Control-Allow-Origin", "*");
    return r;
}

namespace {

// A setting of the stand-in that is one whole number: POST with ?key=N (N >= 0) sets it; every
// request is answered with its value as {"key": N}.
HttpResponse numberSetting(const HttpRequest &req, const char *key, const char *zeroMeans,
                           const std::function<qint64()> &get, const std::function<void(qint64)> &set)
{
    // Methods other than POST just read the value. Text that is no number, a negative number or a
    // missing parameter gives 400 and leaves the setting alone.
    if (req.method == "POST") {
        bool ok = false;
        const qint64 value = req.queryValue(QString::fromLatin1(key)).toLongLong(&ok);
        if (!ok || value < 0)
            return HttpResponse::json(400, QJsonDocument(QJsonObject{{"message", QStringLiteral("%1 must be a whole number, %2")
                                                                                    .arg(QLatin1String(key), QLatin1String(zeroMeans))}})
                                               .toJson(QJsonDocument::Compact));
        set(value);
    }
    // Reads the value back after setting it, so the answer shows what was really stored, for
    // example after a cap.
    return HttpResponse::json(200, QJsonDocument(QJsonObject{{QLatin1String(key), get()}}).toJson(QJsonDocument::Compact));
}

} // namespace

// Serves the controls used by tests and the demo: faults, row cap, throttle, mailbox, update
// document and health. The handler takes the name without its "/_dev/" prefix and asks for no API
// key.
HttpResponse DevServer::devEndpoint(const HttpRequest &req, const QString &name)
{
    if (name == QLatin1String("faults")) {
        if (req.method == "DELETE") {
            m_faults.clear();
            return HttpResponse::json(200, R"({"ok":true})");
        }
        if (req.method == "POST") {
            QJsonObject o = QJsonDocument::fromJson(req.body).object();
            // Fields may come from the JSON body, the query or both, and the body wins when a name
            // is in both. A body that is not a JSON object counts as empty, so a rule can be given
            // by the query alone.
            for (const auto &item : req.query.queryItems(QUrl::FullyDecoded))
                if (!o.contains(item.first))
                    o.insert(item.first, item.second);
            // Query values arrive as text and body values as JSON types, so both helpers accept
            // either: 2 and "2" give the same count, and true, "true" and "1" all set a flag.
            auto num = [&](const char *k, int dflt) {
                const QJsonValue v = o.value(QLatin1String(k));
                return v.isDouble() ? v.toInt() : v.isString() ? v.toString().toInt() : dflt;
            };
            auto flag = [&](const char *k) {
                const QJsonValue v = o.value(QLatin1String(k));
                return v.isBool() ? v.toBool() : v.toString() == QLatin1String("true") || v.toString() == QLatin1String("1");
            };
            const QString prefix = o.value(QStringLiteral("path")).toString();
            if (!prefix.startsWith(QLatin1Char('/')))
                return HttpResponse::json(400, R"({"message":"\"path\" must be a path prefix starting with /"})");
            // FaultRule is filled by position, so this order must follow the order of its fields.
            // With only a path given, the rule hits one request and changes nothing about its
            // answer.
            addFault(prefix, FaultRule{num("count", 1), num("status", 0), num("delayMs", 0), flag("drop"),
                                       flag("brokenJson"), flag("dropMidBody"), flag("emptyBody")});
            return HttpResponse::json(200, R"({"ok":true})");
        }
        // Any other method lists the rules still waiting, with the count that remains and the
        // delay after clamping.
        QJsonArray list;
        for (const Fault &f : std::as_const(m_faults))
            list.append(QJsonObject{{"path", f.prefix}, {"count", f.rule.count}, {"status", f.rule.status},
                                    {"delayMs", f.rule.delayMs}, {"drop", f.rule.drop},
                                    {"brokenJson", f.rule.brokenJson}, {"dropMidBody", f.rule.dropMidBody},
                                    {"emptyBody", f.rule.emptyBody}});
        return HttpResponse::json(200, QJsonDocument(list).toJson(QJsonDocument::Compact));
    }
    if (name == QLatin1String("max-rows"))
        return numberSetting(req, "rows", "0 for no cap", [this] { return qint64(m_rest->maxRows()); },
                             [this](qint64 n) { setMaxRows(int(qMin<qint64>(n, std::numeric_limits<int>::max()))); });
    if (name == QLatin1String("throttle"))
        return numberSetting(req, "bytesPerSecond", "0 for full speed", [this] { return m_media->throttle(); },
                             [this](qint64 n) { setMediaThrottle(n); });
    if (name == QLatin1String("mailbox")) {
        QSqlQuery q(QSqlDatabase::database(m_connection, false));
        q.prepare(QStringLiteral("SELECT email, subject, body, link, sent_at FROM mailbox WHERE email = ? ORDER BY id"));
        // The "=" comparison in SQLite minds the case, so this finds mail stored under the
        // trimmed, lower-case address. Mails come in id order, so the last entry is the latest.
        q.addBindValue(req.queryValue(QStringLiteral("email")).trimmed().toLower());
        q.exec();
        QJsonArray list;
        while (q.next())
            list.append(QJsonObject{{"to", q.value(0).toString()}, {"subject", q.value(1).toString()},
                                    {"body", q.value(2).toString()}, {"link", q.value(3).toString()},
                                    {"sent_at", q.value(4).toString()}});
        return HttpResponse::json(200, QJsonDocument(list).toJson(QJsonDocument::Compact));
    }
    if (name == QLatin1String("update-config")) {
        // The body and the optional path are both checked before anything is stored, so a rejected
        // request changes neither the path nor the document.
        if (req.method == "POST" || req.method == "PUT") {
            QJsonParseError pe;
            const QJsonDocument doc = QJsonDocument::fromJson(req.body, &pe);
            if (pe.error != QJsonParseError::NoError || !doc.isObject())
                return HttpResponse::json(400, R"({"message":"the body must be a JSON object"})");
            if (req.hasQuery(QStringLiteral("path"))) {
                const QString p = req.queryValue(QStringLiteral("path"));
                static const QStringList reserved = {"/rest/", "/auth/", "/3/", "/t/", "/media", "/public", "/_dev/", "/youtube/"};
                // Starts as a clash when the leading slash is missing, which also covers an empty
                // path. The list is compared by prefix, so "/media-info.json" is refused along
                // with "/media", while "/updates/x.json" is accepted.
                bool clash = !p.startsWith(QLatin1Char('/'));
                for (const QString &r : reserved)
                    clash = clash || p.startsWith(r);
                if (clash)
                    return HttpResponse::json(400, R"({"message":"path must start with / and not shadow another service"})");
                // Set in the member for this run and in the meta table for the next. The former
                // path stops serving the document at once, and without a path in the query the
                // current one stays.
                m_updatePath = p;
                setMeta(QStringLiteral("update_path"), p);
            }
            setMeta(QStringLiteral("update_doc"), QString::fromUtf8(doc.toJson(QJsonDocument::Compact)));
            return HttpResponse::json(200, compactJson({{"ok", true}, {"url", baseUrl() + m_updatePath}}));
        }
        // Falls back to the built-in document just as dispatch() does, so the answer shows what
        // the app would receive.
        QString doc = meta(QStringLiteral("update_doc"));
        if (doc.isEmpty())
            doc = kDefaultUpdateDoc;
        return HttpResponse::json(200, compactJson({{"url", baseUrl() + m_updatePath},
                                                    {"document", QJsonDocument::fromJson(doc.toUtf8()).object()}}));
    }
    if (name == QLatin1String("health"))
        return HttpResponse::json(200, R"({"ok":true})");
    return HttpResponse::json(404, R"({"message":"unknown dev endpoint"})");
}

// Shows the requested video key or search text on a plain page instead of playing anything. The
// text comes from the query and is escaped here because htmlPage() inserts the body unchanged.
HttpResponse DevServer::youtubePage(const HttpRequest &req, const QString &path) const
{
    if (path == QLatin1String("/watch")) {
        const QString key = req.queryValue(QStringLiteral("v"));
        return HttpResponse::text(200, htmlPage(QStringLiteral("Trailer"),
                                                QStringLiteral("<h1>Trailer</h1><p>Video <code>%1</code> would play here.</p>")
                                                    .arg(key.toHtmlEscaped())).toUtf8(),
                                  "text/html; charset=utf-8");
    }
    if (path == QLatin1String("/results")) {
        const QString q = req.queryValue(QStringLiteral("search_query"));
        return HttpResponse::text(200, htmlPage(QStringLiteral("Search"),
                                                QStringLiteral("<h1>Search</h1><p>Results for <b>%1</b>.</p>")
                                                    .arg(q.toHtmlEscaped())).toUtf8(),
                                  "text/html; charset=utf-8");
    }
    return HttpResponse::text(404, "Not Found");
}

HttpResponse DevServer::websitePage(const QString &path) const
{
    // Written into the scripts below because their calls to /auth/v1/ must pass checkApiKey().
    // Both page texts go through arg(), so a percent sign followed by a digit added to them would
    // be read as a placeholder.
    const QString key = anonKey();
    if (path == QLatin1String("/forgot-password")) {
        const QString body = QStringLiteral(
            "<h1>Forgot your password?</h1><p>Enter your e-mail address and we will send you a reset link.</p>"
            "<form id=\"f\"><input id=\"email\" type=\"email\" placeholder=\"Email address\" required>"
            "<button type=\"submit\">Send Reset Link</button></form><p class=\"msg\" id=\"msg\"></p>"
            "<script>document.getElementById('f').onsubmit=async function(e){e.preventDefault();"
            "const r=await fetch('/auth/v1/recover?redirect_to='+encodeURIComponent(location.origin+'/reset-password'),"
            "{method:'POST',headers:{'apikey':'%1','content-type':'application/json'},"
            "body:JSON.stringify({email:document.getElementById('email').value.trim()})});"
            "document.getElementById('msg').textContent=r.ok?'Reset link sent! Check your email.':'Could not send the link.';};"
            "</script>").arg(key);
        return HttpResponse::text(200, htmlPage(QStringLiteral("Forgot password"), body).toUtf8(), "text/html; charset=utf-8");
    }
    if (path == QLatin1String("/reset-password")) {
        // The tokens come in the URL fragment, which browsers do not send to the server, so the
        // script has to read them. It checks for an error first, then for recovery tokens, then
        // for a code in the query. With tokens it shows a link to the app and opens it after 300
        // ms; the form stays as the other way, sending the new password to /auth/v1/user with the
        // access token.
        const QString body = QStringLiteral(
            "<h1>Reset your password</h1><div id=\"out\"><p>Reading your reset link…</p></div>"
            "<form id=\"f\" style=\"display:none\"><input id=\"pw\" type=\"password\" placeholder=\"New password\" minlength=\"6\" required>"
            "<button type=\"submit\">Set New Password</button></form><p class=\"msg\" id=\"msg\"></p>"
            "<script>(function(){const h=new URLSearchParams(location.hash.slice(1));const q=new URLSearchParams(location.search);"
            "const out=document.getElementById('out');"
            "if(h.get('error')){out.textContent=h.get('error_description')||'The reset link is invalid or has expired.';return;}"
            "const at=h.get('access_token'),rt=h.get('refresh_token');"
            "if(at&&rt&&h.get('type')==='recovery'){"
            "const app='zorbex://reset-password?access_token='+encodeURIComponent(at)+'&refresh_token='+encodeURIComponent(rt)+'&type=recovery';"
            "out.innerHTML='<p><a id=\"app\">Open the Navri app to set your new password</a></p><p>Or set it here:</p>';"
            "document.getElementById('app').href=app;document.getElementById('f').style.display='block';"
            "document.getElementById('f').onsubmit=async function(e){e.preventDefault();"
            "const r=await fetch('/auth/v1/user',{method:'PUT',headers:{'apikey':'%1','authorization':'Bearer '+at,"
            "'content-type':'application/json'},body:JSON.stringify({password:document.getElementById('pw').value})});"
            "const j=await r.json();document.getElementById('msg').textContent=r.ok?'Password updated. You can sign in now.':(j.msg||j.message);};"
            "setTimeout(function(){location.href=app;},300);return;}"
            "if(q.get('code')){out.textContent='Open this link on the device where you asked for the reset.';return;}"
            "out.textContent='The reset link is invalid or has expired.';})();</script>").arg(key);
        return HttpResponse::text(200, htmlPage(QStringLiteral("Reset password"), body).toUtf8(), "text/html; charset=utf-8");
    }
    if (path == QLatin1String("/releases/latest")) {
        return HttpResponse::text(200, htmlPage(QStringLiteral("Navri releases"),
                                                QStringLiteral("<h1>Latest release</h1><p>The newest Navri build would be "
                                                               "downloaded from this page.</p>")).toUtf8(),
                                  "text/html; charset=utf-8");
    }
    if (path == QLatin1String("/") || path.isEmpty()) {
        return HttpResponse::text(200, htmlPage(QStringLiteral("navri-devserver"),
                                                QStringLiteral("<h1>navri-devserver</h1><p>Stand-in backend for Navri.</p>"
                                                               "<p><a href=\"/forgot-password\">Forgot password</a></p>")).toUtf8(),
                                  "text/html; charset=utf-8");
    }
    // The end of the line for dispatch(): any path that no service or page claimed gets this JSON
    // 404.
    return HttpResponse::json(404, R"({"message":"Not Found"})");
}

} // namespace navri::dev
