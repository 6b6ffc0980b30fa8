/*
 * Implements the authentication endpoints of a development server on top of an SQL database,
 * answering in the JSON shapes a Supabase client expects. handle() picks a method by sub-path and
 * HTTP verb; sign-up, password sign-in, refresh and recovery then meet in issueSession(), which
 * writes the session and refresh-token rows and signs the access token. Recovery runs in stages
 * through the database: recover() stores a token and a mailbox message, verifyGet() or
 * verifyPost() spends that token, and with a code challenge token() finishes the exchange.
 * Requests that carry an access token go through identify(). Lasting state sits in the tables of
 * createStatements(), which must exist before a request is handled.
 */
#include "AuthApi.h"

#include "Crypto.h"
#include "JsonUtil.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

namespace navri::dev {

namespace {

// Limits the age of a recovery link or code and also of a PKCE auth code. The checks let an age of
// exactly 3600 seconds pass and turn down 3601.
constexpr qint64 kRecoveryLifetimeSeconds = 3600;
// Shared by signup() and the password change in user(). It is compared with QString::size(), so it
// counts UTF-16 units, not bytes.
constexpr int kMinPasswordLength = 6;

// UTC text with milliseconds, used for the TEXT time columns. Columns that take part in age checks
// hold integer Unix seconds instead, so the two forms must not be mixed.
QString nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Checks shape only: text without spaces, a single @, then a domain with a dot that has text on
// both sides. Callers trim and lower-case first, since a leading or trailing space would fail the
// match. The expression is static, so it is built once.
bool validEmail(const QString &email)
{
    static const QRegularExpression re(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return email.size() <= 255 && re.match(email).hasMatch();
}

// Sets *ok to false for unparsable or empty input and also for valid JSON that is not an object,
// such as an array. The returned object is then empty, so callers must test ok to tell a bad body
// from "{}".
QJsonObject bodyObject(const HttpRequest &req, bool *ok)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(req.body, &pe);
    *ok = pe.error == QJsonParseError::NoError && doc.isObject();
    return doc.object();
}

// Binds values by position, so binds must follow the order of the question marks in sql. A failure
// is logged and not reported to the caller: next() on the returned query is then false, which
// reads the same as finding no row.
QSqlQuery exec(QSqlDatabase db, const QString &sql, const QVariantList &binds)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        qWarning("navri-devserver - auth query failed: %s", qPrintable(q.lastError().text()));
    return q;
}

} // namespace

// baseUrl is kept as a function and called whenever an address is needed, so links, redirects and
// the issuer claim follow what it returns at that moment rather than at construction.
AuthApi::AuthApi(const QString &connectionName, const QByteArray &jwtSecret, int tokenLifetimeSeconds,
                 std::function<QString()> baseUrl)
    : m_connection(connectionName), m_secret(jwtSecret), m_lifetime(tokenLifetimeSeconds),
      m_baseUrl(std::move(baseUrl))
{
}

// Each statement uses IF NOT EXISTS, so the list can be run again on a database that already has
// the tables. For the same reason, editing a column here does not change a table that exists.
QStringList AuthApi::createStatements()
{
    // The UNIQUE email is what createUser() relies on to refuse duplicates. created_at is an
    // integer in auth_recovery and auth_flow_states because their age is computed by subtraction.
    // No foreign keys are declared, so deleting a session leaves its refresh-token rows in place,
    // and logout() has to revoke them itself.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS auth_users (id TEXT PRIMARY KEY, email TEXT UNIQUE NOT NULL, "
                       "password_hash TEXT NOT NULL, created_at TEXT, updated_at TEXT, last_sign_in_at TEXT, "
                       "user_metadata TEXT DEFAULT '{}')"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS auth_sessions (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, "
                       "created_at TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS auth_refresh_tokens (token TEXT PRIMARY KEY, session_id TEXT, "
                       "user_id TEXT, revoked INTEGER DEFAULT 0, parent TEXT, created_at TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS auth_recovery (token TEXT PRIMARY KEY, otp TEXT, user_id TEXT, "
                       "created_at INTEGER, used INTEGER DEFAULT 0, flow_id TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS auth_flow_states (id TEXT PRIMARY KEY, auth_code TEXT UNIQUE, "
                       "code_challenge TEXT, method TEXT, user_id TEXT, type TEXT, created_at INTEGER, "
                       "used INTEGER DEFAULT 0)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS mailbox (id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT, "
                       "subject TEXT, body TEXT, link TEXT, sent_at TEXT)"),
    };
}

QString AuthApi::anonKey() const
{
    // With a fixed issue time the claims are the same on each call, so they do not change across
    // restarts. The expiry is 1700000000 + 630720000 = 2330720000. identify() accepts the anon
    // role but yields no user id for it.
    const qint64 iat = 1700000000;
    QJsonObject claims{{QStringLiteral("iss"), QStringLiteral("supabase")},
                       {QStringLiteral("ref"), QStringLiteral("navridevserver")},
                       {QStringLiteral("role"), QStringLiteral("anon")},
                       {QStringLiteral("iat"), iat},
                       {QStringLiteral("exp"), iat + 20LL * 365 * 24 * 3600}};
    return signJwt(claims, m_secret);
}

// Builds the error body in one of two shapes, chosen by the API version the client sends. Entries
// from extra go in first, so the standard keys win if a name is used twice.
HttpResponse AuthApi::error(const HttpRequest &req, int status, const QString &code, const QString &message,
                            const QJsonObject &extra) const
{
    QJsonObject body = extra;
    HttpResponse r;
    // Comparing the text works because year-month-day strings sort in date order, and an empty
    // value sorts below them. The newer shape has the error name in "code"; the older one puts the
    // numeric status there and the name in "error_code", so a client reading the wrong shape would
    // misread "code".
    if (req.header("x-supabase-api-version") >= "2024-01-01") {
        body.insert(QStringLiteral("code"), code);
        body.insert(QStringLiteral("message"), message);
        r = HttpResponse::json(status, compactJson(body));
        r.setHeader("X-Supabase-Api-Version", "2024-01-01");
    } else {
        body.insert(QStringLiteral("code"), status);
        body.insert(QStringLiteral("error_code"), code);
        body.insert(QStringLiteral("msg"), message);
        r = HttpResponse::json(status, compactJson(body));
    }
    return r;
}

// Reads the user row afresh and shapes it for clients. An unknown id gives an empty object, which
// issueSession() and user() use as their test for a missing user.
QJsonObject AuthApi::userJson(const QString &userId) const
{
    QSqlQuery q = exec(db(), QStringLiteral("SELECT id, email, created_at, updated_at, last_sign_in_at, user_metadata "
                                            "FROM auth_users WHERE id = ?"),
                       {userId});
    if (!q.next())
        return {};
    const QString email = q.value(1).toString();
    const QString created = q.value(2).toString();
    // Stored metadata is JSON text. Text that does not parse as an object comes out as an empty
    // object, not as an error.
    const QJsonObject meta = QJsonDocument::fromJson(q.value(5).toString().toUtf8()).object();
    QJsonObject identityData{{QStringLiteral("email"), email},
                             {QStringLiteral("email_verified"), false},
                             {QStringLiteral("phone_verified"), false},
                             {QStringLiteral("sub"), userId}};
    // There is no identity table: the single email identity is made up from the user row, with the
    // user id serving as its id and the creation time as its timestamps.
    QJsonObject identity{{QStringLiteral("identity_id"), userId},
                         {QStringLiteral("id"), userId},
                         {QStringLiteral("user_id"), userId},
                         {QStringLiteral("identity_data"), identityData},
                         {QStringLiteral("provider"), QStringLiteral("email")},
                         {QStringLiteral("last_sign_in_at"), created},
                         {QStringLiteral("created_at"), created},
                         {QStringLiteral("updated_at"), created},
                         {QStringLiteral("email"), email}};
    // Accounts count as confirmed from creation, so both confirmation times repeat created_at.
    // last_sign_in_at is JSON null until issueSession() has opened a first session for the user.
    return QJsonObject{
        {QStringLiteral("id"), userId},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("email"), email},
        {QStringLiteral("email_confirmed_at"), created},
        {QStringLiteral("phone"), QString()},
        {QStringLiteral("confirmed_at"), created},
        {QStringLiteral("last_sign_in_at"), q.value(4).isNull() ? QJsonValue() : QJsonValue(q.value(4).toString())},
        {QStringLiteral("app_metadata"),
         QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")},
                     {QStringLiteral("providers"), QJsonArray{QStringLiteral("email")}}}},
        {QStringLiteral("user_metadata"), meta},
        {QStringLiteral("identities"), QJsonArray{identity}},
        {QStringLiteral("created_at"), created},
        {QStringLiteral("updated_at"), q.value(3).toString()},
        {QStringLiteral("is_anonymous"), false},
    };
}

// Creates the access token and refresh token for a user. Without parentToken it opens a new
// session; with one it continues the session that token belongs to. An unknown user gives an empty
// object before anything is written. method is recorded in the amr claim as the way the user
// signed in.
QJsonObject AuthApi::issueSession(const QString &userId, const QString &method, const QString &parentToken)
{
    QJsonObject user = userJson(userId);
    if (user.isEmpty())
        return {};
    QString sessionId;
    if (!parentToken.isEmpty()) {
        // The lookup does not filter on revoked, and it must not: token() has already revoked the
        // parent by the time it calls here.
        QSqlQuery q = exec(db(), QStringLiteral("SELECT session_id FROM auth_refresh_tokens WHERE token = ?"), {parentToken});
        if (q.next())
            sessionId = q.value(0).toString();
    }
    // Reached for a fresh sign-in, or when the parent has no session to continue. Only this branch
    // updates last_sign_in_at, so a refresh does not count as a sign-in.
    if (sessionId.isEmpty()) {
        sessionId = newUuid();
        exec(db(), QStringLiteral("INSERT INTO auth_sessions (id, user_id, created_at) VALUES (?, ?, ?)"),
             {sessionId, userId, nowIso()});
        exec(db(), QStringLiteral("UPDATE auth_users SET last_sign_in_at = ? WHERE id = ?"), {nowIso(), userId});
        // Read again so that the returned user shows the last_sign_in_at just written.
        user = userJson(userId);
    }
    // One clock reading feeds iat, exp and the amr timestamp, so they agree. With a lifetime of
    // 3600, a token issued at second 1000 has exp 4600, and the same value is returned as
    // expires_at.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 exp = now + m_lifetime;
    const QString base = m_baseUrl();
    // The session_id claim ties the token to its auth_sessions row: user() looks that row up, and
    // logout() uses the claim to tell the current session from the others. Email and metadata are
    // copies from this moment, so a later change shows up in the claims only after another token
    // is issued.
    QJsonObject claims{
        {QStringLiteral("iss"), base + QStringLiteral("/auth/v1")},
        {QStringLiteral("sub"), userId},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("exp"), exp},
        {QStringLiteral("iat"), now},
        {QStringLiteral("email"), user.value(QStringLiteral("email"))},
        {QStringLiteral("phone"), QString()},
        {QStringLiteral("app_metadata"), user.value(QStringLiteral("app_metadata"))},
        {QStringLiteral("user_metadata"), user.value(QStringLiteral("user_metadata"))},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("aal"), QStringLiteral("aal1")},
        {QStringLiteral("amr"), QJsonArray{QJsonObject{{QStringLiteral("method"), method},
                                                      {QStringLiteral("timestamp"), now}}}},
        {QStringLiteral("session_id"), sessionId},
        {QStringLiteral("is_anonymous"), false},
    };
    const QString refresh = randomToken(24);
    // The parent column links a refreshed token to the one it replaced; the first token of a
    // session stores NULL there.
    exec(db(), QStringLiteral("INSERT INTO auth_refresh_tokens (token, session_id, user_id, parent, created_at) "
                              "VALUES (?, ?, ?, ?, ?)"),
         {refresh, sessionId, userId, parentToken.isEmpty() ? QVariant() : QVariant(parentToken), nowIso()});
    return QJsonObject{{QStringLiteral("access_token"), signJwt(claims, m_secret)},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("expires_in"), m_lifetime},
                       {QStringLiteral("expires_at"), exp},
                       {QStringLiteral("refresh_token"), refresh},
                       {QStringLiteral("user"), user}};
}

// Returns the new id, or an empty string when the insert fails. The address is trimmed and
// lower-cased before storing, and lookups by email do the same, so spelling variants in case or
// outer spaces reach the same account.
QString AuthApi::createUser(const QString &email, const QString &password)
{
    const QString id = newUuid();
    const QString now = nowIso();
    // The query is run directly instead of through exec() because the outcome decides the return
    // value. A duplicate address breaks the UNIQUE constraint and ends here without a logged
    // warning.
    QSqlQuery q(db());
    q.prepare(QStringLiteral("INSERT INTO auth_users (id, email, password_hash, created_at, updated_at, user_metadata) "
                             "VALUES (?, ?, ?, ?, ?, '{}')"));
    q.addBindValue(id);
    q.addBindValue(email.trimmed().toLower());
    q.addBindValue(hashPassword(password));
    q.addBindValue(now);
    q.addBindValue(now);
    if (!q.exec())
        return {};
    // The callback is optional and runs once the row exists. During signup() this is before the
    // caller's metadata is stored, so at this point user_metadata is still '{}'.
    if (m_userCreated)
        m_userCreated(id, email.trimmed().toLower());
    return id;
}

QJsonObject AuthApi::signInSession(const QString &email, const QString &password)
{
    QSqlQuery q = exec(db(), QStringLiteral("SELECT id, password_hash FROM auth_users WHERE email = ?"),
                       {email.trimmed().toLower()});
    // An unknown address and a wrong password give the same empty object, so token() answers both
    // with the same error.
    if (!q.next() || !checkPassword(password, q.value(1).toString()))
        return {};
    return issueSession(q.value(0).toString(), QStringLiteral("password"));
}

// Checks the bearer token and maps the result to a TokenCheck. Valid does not by itself mean a
// signed-in user: an anon token is also Valid but leaves userId empty, so callers that need a user
// must test both. Whether the session still exists is not checked here; user() does that.
AuthApi::TokenCheck AuthApi::identify(const HttpRequest &req, QString *userId, QJsonObject *claims) const
{
    // Cleared first so that no early return leaves an id from the caller's earlier use.
    userId->clear();
    const QByteArray auth = req.header("authorization");
    if (auth.isEmpty())
        return TokenCheck::None;
    if (!auth.startsWith("Bearer ") && !auth.startsWith("bearer "))
        return TokenCheck::Invalid;
    // Both accepted prefixes are seven characters long including the space, hence the 7.
    const QString token = QString::fromLatin1(auth.mid(7).trimmed());
    QJsonObject c;
    switch (verifyJwt(token, m_secret, &c)) {
    case JwtStatus::Expired:
        return TokenCheck::Expired;
    case JwtStatus::Malformed:
    case JwtStatus::BadSignature:
        return TokenCheck::Invalid;
    case JwtStatus::Valid:
        break;
    }
    const QString role = c.value(QStringLiteral("role")).toString();
    if (role == QLatin1String("authenticated"))
        *userId = c.value(QStringLiteral("sub")).toString();
    else if (role != QLatin1String("anon"))
        return TokenCheck::Invalid;
    // claims may be null, and it is written only for a Valid result; on other results the caller's
    // object keeps its content.
    if (claims)
        *claims = c;
    return TokenCheck::Valid;
}

QString AuthApi::allowedRedirect(const QString &requested) const
{
    // Only this server's own pages, other loopback addresses and the app's own link scheme
    // are accepted; anything else falls back to the site address, as the hosted service does.
    const QString site = m_baseUrl();
    if (requested.isEmpty())
        return site;
    // QUrl lower-cases the scheme and host while parsing, so the comparisons below need just the
    // lower-case spelling. Port and path are not compared, so a local page on another port is
    // accepted.
    const QUrl url(requested);
    if (!url.isValid())
        return site;
    if (url.scheme() == QLatin1String("zorbex"))
        return requested;
    if ((url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost")))
        return requested;
    return site;
}

// sub is compared whole and with case. A known path with the wrong verb falls through to the final
// 404 rather than giving a 405, while "health" answers whatever the verb.
HttpResponse AuthApi::handle(const HttpRequest &req, const QString &sub)
{
    if (sub == QLatin1String("signup") && req.method == "POST")
        return signup(req);
    if (sub == QLatin1String("token") && req.method == "POST")
        return token(req);
    if (sub == QLatin1String("logout") && req.method == "POST")
        return logout(req);
    if (sub == QLatin1String("recover") && req.method == "POST")
        return recover(req);
    if (sub == QLatin1String("verify") && req.method == "GET")
        return verifyGet(req);
    if (sub == QLatin1String("verify") && req.method == "POST")
        return verifyPost(req);
    if (sub == QLatin1String("user") && (req.method == "GET" || req.method == "PUT"))
        return user(req);
    if (sub == QLatin1String("settings") && req.method == "GET") {
        return HttpResponse::json(200, R"({"external":{"email":true,"phone":false},"disable_signup":false,)"
                                       R"("mailer_autoconfirm":true,"phone_autoconfirm":false,"sms_provider":"",)"
                                       R"("saml_enabled":false,"anonymous_users":false})");
    }
    if (sub == QLatin1String("health"))
        return HttpResponse::json(200, R"({"version":"devserver","name":"GoTrue","description":"stand-in"})");
    return error(req, 404, QStringLiteral("not_found"), QStringLiteral("Not Found"));
}

HttpResponse AuthApi::signup(const HttpRequest &req)
{
    bool ok = false;
    const QJsonObject body = bodyObject(req, &ok);
    if (!ok)
        return error(req, 400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));
    const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
    const QString password = body.value(QStringLiteral("password")).toString();
    if (email.isEmpty())
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("To signup, please provide your email"));
    if (!validEmail(email))
        return error(req, 400, QStringLiteral("validation_failed"),
                     QStringLiteral("Unable to validate email address: invalid format"));
    if (password.isEmpty())
        return error(req, 422, QStringLiteral("validation_failed"), QStringLiteral("Signup requires a valid password"));
    // extra carries the reasons list next to the usual error keys, so a client can see that length
    // was the problem without parsing the message.
    if (password.size() < kMinPasswordLength)
        return error(req, 422, QStringLiteral("weak_password"),
                     QStringLiteral("Password should be at least %1 characters.").arg(kMinPasswordLength),
                     {{QStringLiteral("weak_password"),
                       QJsonObject{{QStringLiteral("reasons"), QJsonArray{QStringLiteral("length")}}}}});
    const QString id = createUser(email, password);
    if (id.isEmpty())
        return error(req, 422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"));
    // Metadata has to be stored before issueSession() below, which copies it from the database
    // into both the token claims and the returned user. A value that is not an object is ignored.
    const QJsonValue data = body.value(QStringLiteral("data"));
    if (data.isObject())
        exec(db(), QStringLiteral("UPDATE auth_users SET user_metadata = ? WHERE id = ?"),
             {QString::fromUtf8(compactJson(data.toObject())), id});
    // Accounts are confirmed at once, so sign-up answers with a session.
    return HttpResponse::json(200, compactJson(issueSession(id, QStringLiteral("password"))));
}

// Handles the password, refresh_token and pkce grants, chosen by the grant_type query parameter.
// The body is parsed before the grant is looked at, so a bad body gives bad_json even for an
// unknown grant.
HttpResponse AuthApi::token(const HttpRequest &req)
{
    const QString grant = req.queryValue(QStringLiteral("grant_type"));
    bool ok = false;
    const QJsonObject body = bodyObject(req, &ok);
    if (!ok)
        return error(req, 400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));

    if (grant == QLatin1String("password")) {
        const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
        const QString password = body.value(QStringLiteral("password")).toString();
        if (email.isEmpty())
            return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("missing email or phone"));
        const QJsonObject session = signInSession(email, password);
        if (session.isEmpty())
            return error(req, 400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
        return HttpResponse::json(200, compactJson(session));
    }

    if (grant == QLatin1String("refresh_token")) {
        const QString token = body.value(QStringLiteral("refresh_token")).toString();
        if (token.isEmpty())
            return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("refresh_token required"));
        // The lookup, the revocation of the old token and the insert of its replacement happen
        // between transaction() and commit(), so they take effect together. Each early return in
        // between must roll back, or the transaction would stay open on the connection.
        QSqlDatabase d = db();
        d.transaction();
        QSqlQuery q = exec(d, QStringLiteral("SELECT user_id, revoked, session_id FROM auth_refresh_tokens WHERE token = ?"),
                           {token});
        if (!q.next()) {
            d.rollback();
            return error(req, 400, QStringLiteral("refresh_token_not_found"),
                         QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
        }
        const QString userId = q.value(0).toString();
        const QString sessionId = q.value(2).toString();
        // Refresh tokens are single use. This test comes before the session lookup, so after a
        // logout, which both revokes the tokens and deletes the session, the client is told the
        // token was already used.
        if (q.value(1).toInt() != 0) {
            d.rollback();
            return error(req, 400, QStringLiteral("refresh_token_already_used"),
                         QStringLiteral("Invalid Refresh Token: Already Used"));
        }
        QSqlQuery s = exec(d, QStringLiteral("SELECT 1 FROM auth_sessions WHERE id = ?"), {sessionId});
        if (!s.next()) {
            d.rollback();
            return error(req, 400, QStringLiteral("session_not_found"),
                         QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
        }
        exec(d, QStringLiteral("UPDATE auth_refresh_tokens SET revoked = 1 WHERE token = ?"), {token});
        const QJsonObject session = issueSession(userId, QStringLiteral("token_refresh"), token);
        // The commit also runs when issueSession() found no user, so in that case the presented
        // token stays revoked and the error is sent afterwards.
        d.commit();
        if (session.isEmpty())
            return error(req, 400, QStringLiteral("user_not_found"), QStringLiteral("User not found"));
        return HttpResponse::json(200, compactJson(session));
    }

    // Second half of a recovery started with a code challenge: recover() stored the challenge and
    // the auth code, verifyGet() handed the code to the client, and here the client proves that it
    // holds the matching verifier.
    if (grant == QLatin1String("pkce")) {
        const QString code = body.value(QStringLiteral("auth_code")).toString();
        const QString verifier = body.value(QStringLiteral("code_verifier")).toString();
        if (code.isEmpty() || verifier.isEmpty())
            return error(req, 400, QStringLiteral("validation_failed"),
                         QStringLiteral("invalid request: both auth code and code verifier should be non-empty"));
        QSqlQuery q = exec(db(), QStringLiteral("SELECT id, code_challenge, method, user_id, created_at, used "
                                                "FROM auth_flow_states WHERE auth_code = ?"),
                           {code});
        // next() must come first because it positions the query on the row the other tests read.
        // The age counts from recover(), which writes created_at, not from the moment the link was
        // opened.
        if (!q.next() || q.value(5).toInt() != 0
            || QDateTime::currentSecsSinceEpoch() - q.value(4).toLongLong() > kRecoveryLifetimeSeconds)
            return error(req, 404, QStringLiteral("flow_state_not_found"),
                         QStringLiteral("invalid flow state, no valid flow state found"));
        const QString challenge = q.value(1).toString();
        const QString method = q.value(2).toString().toLower();
        // The stored method is lower-cased, so "S256" and "s256" are equal, and a method other
        // than "plain" is treated as SHA-256. The digest is base64url text because that is how the
        // client sent its challenge; comparing raw bytes or hex would never match.
        const QString computed = method == QLatin1String("plain")
            ? verifier
            : QString::fromLatin1(base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256)));
        // A mismatch returns before the code is marked used, so the client can try again with the
        // right verifier while the code is still within its lifetime.
        if (computed != challenge)
            return error(req, 400, QStringLiteral("bad_code_verifier"),
                         QStringLiteral("code challenge does not match previously saved code verifier"));
        exec(db(), QStringLiteral("UPDATE auth_flow_states SET used = 1 WHERE id = ?"), {q.value(0)});
        const QJsonObject session = issueSession(q.value(3).toString(), QStringLiteral("otp"));
        return HttpResponse::json(200, compactJson(session));
    }

    return error(req, 400, QStringLiteral("unsupported_grant_type"),
                 QStringLiteral("unsupported_grant_type"));
}

// Ends sessions by deleting their rows and revoking their refresh tokens. Access tokens already
// issued are not altered, but user() turns them down because their session row is gone.
HttpResponse AuthApi::logout(const HttpRequest &req)
{
    QString userId;
    QJsonObject claims;
    const TokenCheck check = identify(req, &userId, &claims);
    if (check == TokenCheck::None)
        return error(req, 401, QStringLiteral("no_authorization"), QStringLiteral("This endpoint requires a Bearer token"));
    // An empty userId covers the anon key, which passes identify() but has no session to end.
    if (check != TokenCheck::Valid || userId.isEmpty())
        return error(req, 403, QStringLiteral("bad_jwt"),
                     QStringLiteral("invalid JWT: unable to parse or verify signature, token is invalid"));
    // A missing scope means "global". A scope that is neither "local" nor "others" also lands in
    // the last branch and ends the user's sessions everywhere.
    const QString scope = req.hasQuery(QStringLiteral("scope")) ? req.queryValue(QStringLiteral("scope"))
                                                                 : QStringLiteral("global");
    const QString sessionId = claims.value(QStringLiteral("session_id")).toString();
    if (scope == QLatin1String("local")) {
        exec(db(), QStringLiteral("DELETE FROM auth_sessions WHERE id = ?"), {sessionId});
        exec(db(), QStringLiteral("UPDATE auth_refresh_tokens SET revoked = 1 WHERE session_id = ?"), {sessionId});
    } else if (scope == QLatin1String("others")) {
        // The session id from the token's own claims is the one left out, so the caller stays
        // signed in. Both statements need the same exclusion, or the kept session would lose its
        // refresh token.
        exec(db(), QStringLiteral("DELETE FROM auth_sessions WHERE user_id = ? AND id <> ?"), {userId, sessionId});
        exec(db(), QStringLiteral("UPDATE auth_refresh_tokens SET revoked = 1 WHERE user_id = ? AND session_id <> ?"),
             {userId, sessionId});
    } else {
        exec(db(), QStringLiteral("DELETE FROM auth_sessions WHERE user_id = ?"), {userId});
        exec(db(), QStringLiteral("UPDATE auth_refresh_tokens SET revoked = 1 WHERE user_id = ?"), {userId});
    }
    HttpResponse r;
    r.status = 204;
    return r;
}

// Starts a password recovery by storing a link token, a short code and a message holding both. The
// message becomes a row in the mailbox table; nothing is sent from here.
HttpResponse AuthApi::recover(const HttpRequest &req)
{
    bool ok = false;
    const QJsonObject body = bodyObject(req, &ok);
    if (!ok)
        return error(req, 400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));
    const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
    if (email.isEmpty())
        return error(req, 422, QStringLiteral("validation_failed"), QStringLiteral("Password recovery requires an email"));
    if (!validEmail(email))
        return error(req, 400, QStringLiteral("validation_failed"),
                     QStringLiteral("Unable to validate email address: invalid format"));
    QSqlQuery q = exec(db(), QStringLiteral("SELECT id FROM auth_users WHERE email = ?"), {email});
    // An unknown address is answered like a known one, so the endpoint does not reveal accounts.
    if (q.next()) {
        const QString userId = q.value(0).toString();
        const QString token = randomToken(40);
        // Four random bytes are read as a hex number, reduced to 0..899999 and shifted by 100000,
        // so the code has six digits and no leading zero. For example, 4294967295 % 900000 is
        // 167295, which gives 267295.
        const QString otp = QString::number(100000 + randomBytes(4).toHex().toULongLong(nullptr, 16) % 900000);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QVariant flowId;
        const QString challenge = body.value(QStringLiteral("code_challenge")).toString();
        // A challenge selects the PKCE flow. Its row is linked through flow_id, which otherwise
        // stays NULL, and verifyGet() decides by that link whether to hand out a code or the
        // tokens themselves.
        if (!challenge.isEmpty()) {
            flowId = newUuid();
            exec(db(), QStringLiteral("INSERT INTO auth_flow_states (id, auth_code, code_challenge, method, user_id, type, "
                                      "created_at) VALUES (?, ?, ?, ?, ?, 'recovery', ?)"),
                 {flowId, newUuid(), challenge,
                  body.value(QStringLiteral("code_challenge_method")).toString(QStringLiteral("s256")), userId, now});
        }
        exec(db(), QStringLiteral("INSERT INTO auth_recovery (token, otp, user_id, created_at, flow_id) VALUES (?, ?, ?, ?, ?)"),
             {token, otp, userId, now, flowId});
        const QString redirect = allowedRedirect(req.queryValue(QStringLiteral("redirect_to")));
        QUrl link(m_baseUrl() + QStringLiteral("/auth/v1/verify"));
        QUrlQuery lq;
        lq.addQueryItem(QStringLiteral("token"), token);
        lq.addQueryItem(QStringLiteral("type"), QStringLiteral("recovery"));
        // The redirect is itself a URL, so it is percent-encoded to keep characters such as & and
        // # inside this one parameter instead of splitting the link.
        lq.addQueryItem(QStringLiteral("redirect_to"), QString::fromUtf8(QUrl::toPercentEncoding(redirect)));
        link.setQuery(lq);
        const QString linkText = link.toString(QUrl::FullyEncoded);
        // The two values are passed in one arg() call on purpose of correctness: the encoded link
        // contains sequences such as %2F, and a second chained arg() would take the %2 in them for
        // its placeholder and put the code there.
        const QString text = QStringLiteral("Reset Password\n\nFollow this link to reset the password for your user:\n%1\n\n"
                                            "Alternatively, enter the code: %2\n")
                                 .arg(linkText, otp);
        exec(db(), QStringLiteral("INSERT INTO mailbox (email, subject, body, link, sent_at) VALUES (?, ?, ?, ?, ?)"),
             {email, QStringLiteral("Reset Your Password"), text, linkText, nowIso()});
    }
    return HttpResponse::json(200, "{}");
}

// Opened from the emailed link, so success and failure alike answer with a 303 to the redirect
// address, and the result travels in that address.
HttpResponse AuthApi::verifyGet(const HttpRequest &req)
{
    const QString token = req.queryValue(QStringLiteral("token"));
    const QString type = req.queryValue(QStringLiteral("type"));
    const QString redirect = allowedRedirect(req.queryValue(QStringLiteral("redirect_to")));
    HttpResponse r;
    r.status = 303;
    QSqlQuery q = exec(db(), QStringLiteral("SELECT user_id, created_at, used, flow_id FROM auth_recovery WHERE token = ?"),
                       {token});
    // The order matters: next() has to run before the columns are read, and && stops before
    // value() when there is no row. The boundary matches the other age checks, with 3600 seconds
    // still accepted.
    const bool valid = type == QLatin1String("recovery") && q.next() && q.value(2).toInt() == 0
        && QDateTime::currentSecsSinceEpoch() - q.value(1).toLongLong() <= kRecoveryLifetimeSeconds;
    if (!valid) {
        r.setHeader("Location", (redirect + QStringLiteral("#error=access_denied&error_code=otp_expired&"
                                                           "error_description=Email+link+is+invalid+or+has+expired"))
                                    .toUtf8());
        return r;
    }
    const QString userId = q.value(0).toString();
    const QString flowId = q.value(3).toString();
    exec(db(), QStringLiteral("UPDATE auth_recovery SET used = 1 WHERE token = ?"), {token});
    // In the PKCE flow the browser gets just the auth code, and the session is created later by
    // token(). Any query the redirect already has is kept, because tq starts from it and the code
    // is appended.
    if (!flowId.isEmpty()) {
        QSqlQuery f = exec(db(), QStringLiteral("SELECT auth_code FROM auth_flow_states WHERE id = ?"), {flowId});
        f.next();
        QUrl target(redirect);
        QUrlQuery tq(target);
        tq.addQueryItem(QStringLiteral("code"), f.value(0).toString());
        target.setQuery(tq);
        r.setHeader("Location", target.toString(QUrl::FullyEncoded).toUtf8());
        return r;
    }
    const QJsonObject session = issueSession(userId, QStringLiteral("otp"));
    // Without a challenge the session goes straight into the URL fragment, which browsers do not
    // send to the server. The chained arg() calls work because the values put in before the last
    // are a JWT, made of base64url parts and dots, and plain numbers, none of which contains a
    // percent sign.
    const QString fragment = QStringLiteral("access_token=%1&expires_at=%2&expires_in=%3&refresh_token=%4&"
                                            "token_type=bearer&type=recovery")
                                 .arg(session.value(QStringLiteral("access_token")).toString())
                                 .arg(session.value(QStringLiteral("expires_at")).toInteger())
                                 .arg(session.value(QStringLiteral("expires_in")).toInteger())
                                 .arg(session.value(QStringLiteral("refresh_token")).toString());
    r.setHeader("Location", (redirect + QLatin1Char('#') + fragment).toUtf8());
    return r;
}

// Exchanges a recovery secret for a session without a redirect. The client sends either
// token_hash, or its email together with the six-digit code.
HttpResponse AuthApi::verifyPost(const HttpRequest &req)
{
    bool ok = false;
    const QJsonObject body = bodyObject(req, &ok);
    if (!ok)
        return error(req, 400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));
    if (body.value(QStringLiteral("type")).toString() != QLatin1String("recovery"))
        return error(req, 400, QStringLiteral("validation_failed"), QStringLiteral("Verify requires a verification type"));
    QSqlQuery q(db());
    // token_hash is compared with the stored token as it stands, with no hashing here, so it is
    // the same value that the emailed link carries.
    const QString tokenHash = body.value(QStringLiteral("token_hash")).toString();
    if (!tokenHash.isEmpty()) {
        q = exec(db(), QStringLiteral("SELECT user_id, created_at, used, token FROM auth_recovery WHERE token = ?"),
                 {tokenHash});
    } else {
        // Codes are short and not unique in the table, so the email has to narrow the search to
        // one user. Newest first matters because only the first row is examined: if the same code
        // was issued twice, the later one decides.
        q = exec(db(), QStringLiteral("SELECT r.user_id, r.created_at, r.used, r.token FROM auth_recovery r "
                                      "JOIN auth_users u ON u.id = r.user_id WHERE u.email = ? AND r.otp = ? "
                                      "ORDER BY r.created_at DESC"),
                 {body.value(QStringLiteral("email")).toString().trimmed().toLower(),
                  body.value(QStringLiteral("token")).toString()});
    }
    if (!q.next() || q.value(2).toInt() != 0
        || QDateTime::currentSecsSinceEpoch() - q.value(1).toLongLong() > kRecoveryLifetimeSeconds)
        return error(req, 403, QStringLiteral("otp_expired"), QStringLiteral("Token has expired or is invalid"));
    // The row is marked by its token, the primary key, so the link and the code from the same
    // message are spent together whichever was used.
    exec(db(), QStringLiteral("UPDATE auth_recovery SET used = 1 WHERE token = ?"), {q.value(3)});
    return HttpResponse::json(200, compactJson(issueSession(q.value(0).toString(), QStringLiteral("otp"))));
}

// Returns the signed-in user and, for PUT, first applies the changes in the body. Beyond a valid
// token it requires that the session and the user still exist, which is how a logout takes effect
// before the token expires.
HttpResponse AuthApi::user(const HttpRequest &req)
{
    QString userId;
    QJsonObject claims;
    switch (identify(req, &userId, &claims)) {
    case TokenCheck::None:
        return error(req, 401, QStringLiteral("no_authorization"), QStringLiteral("This endpoint requires a Bearer token"));
    case TokenCheck::Expired:
        return error(req, 403, QStringLiteral("bad_jwt"),
                     QStringLiteral("invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"));
    case TokenCheck::Invalid:
        return error(req, 403, QStringLiteral("bad_jwt"),
                     QStringLiteral("invalid JWT: unable to parse or verify signature, token is malformed"));
    case TokenCheck::Valid:
        break;
    }
    // Reached with the anon key, or with a user token that has no sub claim.
    if (userId.isEmpty())
        return error(req, 403, QStringLiteral("bad_jwt"), QStringLiteral("invalid claim: missing sub claim"));
    QSqlQuery s = exec(db(), QStringLiteral("SELECT 1 FROM auth_sessions WHERE id = ?"),
                       {claims.value(QStringLiteral("session_id")).toString()});
    if (!s.next())
        return error(req, 403, QStringLiteral("session_not_found"),
                     QStringLiteral("Session from session_id claim in JWT does not exist"));
    if (userJson(userId).isEmpty())
        return error(req, 403, QStringLiteral("user_not_found"),
                     QStringLiteral("User from sub claim in JWT does not exist"));

    if (req.method == "PUT") {
        bool ok = false;
        const QJsonObject body = bodyObject(req, &ok);
        if (!ok)
            return error(req, 400, QStringLiteral("bad_json"), QStringLiteral("Could not parse request body as JSON"));
        // The field is optional, so its presence is tested rather than its value. A password that
        // is not a string reads as empty and fails the length check.
        if (body.contains(QStringLiteral("password"))) {
            const QString password = body.value(QStringLiteral("password")).toString();
            if (password.size() < kMinPasswordLength)
                return error(req, 422, QStringLiteral("weak_password"),
                             QStringLiteral("Password should be at least %1 characters.").arg(kMinPasswordLength),
                             {{QStringLiteral("weak_password"),
                               QJsonObject{{QStringLiteral("reasons"), QJsonArray{QStringLiteral("length")}}}}});
            // Has to run before the UPDATE, while the row still holds the old hash to compare
            // with.
            QSqlQuery p = exec(db(), QStringLiteral("SELECT password_hash FROM auth_users WHERE id = ?"), {userId});
            if (p.next() && checkPassword(password, p.value(0).toString()))
                return error(req, 422, QStringLiteral("same_password"),
                             QStringLiteral("New password should be different from the old password."));
            exec(db(), QStringLiteral("UPDATE auth_users SET password_hash = ?, updated_at = ? WHERE id = ?"),
                 {hashPassword(password), nowIso(), userId});
        }
        if (body.contains(QStringLiteral("email"))) {
            const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
            if (!validEmail(email))
                return error(req, 400, QStringLiteral("validation_failed"),
                             QStringLiteral("Unable to validate email address: invalid format"));
            // The user's own row is left out, so sending the current address again is not a
            // conflict.
            QSqlQuery e = exec(db(), QStringLiteral("SELECT id FROM auth_users WHERE email = ? AND id <> ?"), {email, userId});
            if (e.next())
                return error(req, 422, QStringLiteral("email_exists"),
                             QStringLiteral("A user with this email address has already been registered"));
            exec(db(), QStringLiteral("UPDATE auth_users SET email = ?, updated_at = ? WHERE id = ?"), {email, nowIso(), userId});
        }
        // Metadata is merged at the top level, not replaced: stored {"a":1,"b":2} with {"b":3}
        // becomes {"a":1,"b":3}. A nested object is overwritten whole, and a null value is stored
        // as null instead of removing the key.
        if (body.value(QStringLiteral("data")).isObject()) {
            QJsonObject meta = userJson(userId).value(QStringLiteral("user_metadata")).toObject();
            const QJsonObject data = body.value(QStringLiteral("data")).toObject();
            for (auto it = data.begin(); it != data.end(); ++it)
                meta.insert(it.key(), it.value());
            exec(db(), QStringLiteral("UPDATE auth_users SET user_metadata = ?, updated_at = ? WHERE id = ?"),
                 {QString::fromUtf8(compactJson(meta)), nowIso(), userId});
        }
    }
    // Read again from the database, so a PUT answers with the values as stored after the updates.
    return HttpResponse::json(200, compactJson(userJson(userId)));
}

} // namespace navri::dev
