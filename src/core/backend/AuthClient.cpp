/*
 * Turns each auth operation into a request sent through the BackendClient, parses the answer into
 * a session or user, and makes the result current. Operations that change the session share one
 * path: setSessionAndNotify() replaces m_session, rearms the refresh timer and emits the event,
 * and persist() then stores or removes the saved copy. Refreshes started by the timer, by
 * bearerToken() or by restoreSession() all meet in refreshSession(), which lets one request run at
 * a time and hands its outcome to the waiting callers. verifySession() and updateUserWithToken()
 * work on foreign tokens and stay off that path.
 */
#include "AuthClient.h"

#include "core/backend/BackendClient.h"
#include "core/platform/CredentialStore.h"
#include "core/utils/Clock.h"
#include "core/utils/Coro.h"
#include "core/utils/LogCategories.h"

#include <QCoroSignal>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QByteArray jsonBody(const QVariantMap &map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

// The request that trades a refresh token for a new session.
BackendClient::Request refreshTokenRequest(const QString &refreshToken)
{
    BackendClient::Request r;
    r.method = "POST";
    r.path = QStringLiteral("/auth/v1/token");
    r.query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
    r.body = jsonBody({{QStringLiteral("refresh_token"), refreshToken}});
    // The refresh token in the body is the credential here, so the request does not depend on an
    // access token that may already have expired.
    r.authenticated = false;
    return r;
}

// The "exp" claim of a JWT (whole seconds since the epoch), without checking the signature: the
// server checks the token when it is used.
std::optional<qint64> jwtExpiry(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    // A signed JWT has the form header.payload.signature; the claims are in the middle part.
    if (parts.size() != 3)
        return std::nullopt;
    const QByteArray payload = QByteArray::fromBase64(parts[1].toLatin1(),
                                                      QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Bad Base64 or JSON ends up as an empty object, whose missing "exp" gives an invalid variant.
    // toLongLong() then reports failure, so every kind of broken payload comes out as nullopt.
    const QVariant exp = QJsonDocument::fromJson(payload).object().value(QStringLiteral("exp")).toVariant();
    bool ok = false;
    const qint64 n = exp.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

qint64 nowSeconds()
{
    return Clock::nowMs() / 1000;
}

} // namespace

// The client is also the QObject parent, so it owns this object. The timer fires once per start:
// after a successful refresh scheduleRefresh() sets the next time, after a failed one the handler
// below does.
AuthClient::AuthClient(BackendClient *client) : QObject(client), m_client(client)
{
    qRegisterMetaType<BackendSession>();
    qRegisterMetaType<AuthEvent>();
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] {
        if (!m_session)
            return;
        // The object is passed as a parameter and not captured, because parameters are copied into
        // the coroutine frame while captures live in the lambda, a temporary that is gone once the
        // coroutine has suspended.
        Coro::detach(
            [](AuthClient *self) -> QCoro::Task<> {
                try {
                    co_await self->refreshSession();
                } catch (...) {
                    qCWarning(lcAuth).noquote() << "BackendClient - token refresh failed:" << errorText(std::current_exception());
                    // Try again a little later while the session is still there (network down).
                    if (self->m_session)
                        self->m_refreshTimer.start(15000);
                }
            }(this),
            "token refresh");
    });
}

QString AuthClient::storageKey()
{
    return QStringLiteral("backend_session");
}

// A quarter of the lifetime, kept between 1 and 60 seconds: 3600 gives 900 and is cut to 60, 20
// gives 5, and 2 gives 0 and is raised to 1. An unknown lifetime (zero or less) uses 60.
qint64 AuthClient::refreshMarginSeconds(qint64 expiresIn)
{
    if (expiresIn <= 0)
        return 60;
    return std::clamp<qint64>(expiresIn / 4, 1, 60);
}

std::optional<BackendUser> AuthClient::currentUser() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

// The latest change and the sequence number are updated before the signal goes out, so a listener
// that subscribes from within a handler is given this event and not the one before.
void AuthClient::emitEvent(AuthEvent event)
{
    m_latest = Change{event, m_session};
    ++m_eventSequence;
    qCInfo(lcAuth).noquote() << "BackendClient - auth event" << authEventName(event);
    emit authStateChanged(event, m_session);
}

// Session and timer are in place before the event, so listeners that call currentSession() see the
// new state. Nothing is stored here: callers await persist() afterwards, which saves whatever
// m_session then holds.
void AuthClient::setSessionAndNotify(std::optional<BackendSession> session, AuthEvent event)
{
    m_session = std::move(session);
    scheduleRefresh();
    emitEvent(event);
}

void AuthClient::scheduleRefresh()
{
    // Stopping first makes sure that a timer set for the previous session cannot fire for a
    // session that is gone or cannot be refreshed.
    m_refreshTimer.stop();
    if (!m_session || !m_session->expiresAt || m_session->refreshToken.isEmpty())
        return;
    // With expiresAt 1000 and expiresIn 20 the margin is 5, so the refresh is due at second 995;
    // at 990000 ms the timer is set to 5000 ms.
    const qint64 dueSeconds = *m_session->expiresAt - refreshMarginSeconds(m_session->expiresIn);
    // A due time in the past becomes 0, which refreshes on the next turn of the event loop. The
    // upper limit keeps the value within the timer's int, about 24.8 days; a longer wait is cut to
    // that and the refresh just comes early.
    const qint64 delayMs = std::max<qint64>(0, dueSeconds * 1000 - Clock::nowMs());
    m_refreshTimer.start(int(std::min<qint64>(delayMs, std::numeric_limits<int>::max())));
}

// The connection and the queued replay are both bound to `context`, so destroying it ends them.
// The replay captures a copy of the latest change, together with the sequence number it belongs
// to.
QMetaObject::Connection AuthClient::onAuthStateChange(QObject *context, Listener listener)
{
    const auto connection = connect(this, &AuthClient::authStateChanged, context,
                                    [listener](AuthEvent event, const std::optional<BackendSession> &session) {
                                        listener(event, session);
                                    });
    if (m_latest) {
        // Replayed on the next turn of the event loop, unless a newer event has reached the
        // listener by then.
        const quint64 sequence = m_eventSequence;
        QMetaObject::invokeMethod(
            context,
            [this, listener, sequence, change = *m_latest] {
                // A differing number means that a newer event was emitted after the subscription
                // and went through the connection above; replaying the older one now would deliver
                // the events out of order.
                if (sequence == m_eventSequence)
                    listener(change.event, change.session);
            },
            Qt::QueuedConnection);
    }
    return connection;
}

QCoro::Task<> AuthClient::persist()
{
    // A copy is taken because m_session can change while the store is being written.
    const std::optional<BackendSession> session = m_session;
    try {
        if (session)
            co_await CredentialStore::write(storageKey(),
                                            QString::fromUtf8(jsonBody(session->toJson())));
        else
            co_await CredentialStore::remove(storageKey());
    } catch (...) {
        // The session still works for this run; it is only not remembered.
        qCWarning(lcAuth).noquote() << "BackendClient - could not store the session:" << errorText(std::current_exception());
    }
}

QCoro::Task<> AuthClient::restoreSession()
{
    std::optional<BackendSession> stored;
    try {
        const auto text = co_await CredentialStore::read(storageKey());
        if (text) {
            stored = BackendSession::fromJson(QJsonDocument::fromJson(text->toUtf8()).object().toVariantMap());
            if (!stored) {
                // An unreadable entry is deleted, so the next start finds no entry instead of
                // failing on it again.
                qCWarning(lcAuth).noquote() << "BackendClient - the stored session is unreadable; it is removed";
                co_await CredentialStore::remove(storageKey());
            }
        }
    } catch (...) {
        qCWarning(lcAuth).noquote() << "BackendClient - could not read the stored session:" << errorText(std::current_exception());
    }

    if (stored) {
        // The session has to be current before the refresh, since refreshSession() takes the
        // refresh token from m_session.
        m_session = stored;
        // A session without an expiry time counts as expiring, so it is refreshed at start if it
        // has a refresh token. Without a refresh token the stored session is used as it is and
        // scheduleRefresh() sets no timer.
        const bool expiring = !stored->expiresAt
            || nowSeconds() >= *stored->expiresAt - refreshMarginSeconds(stored->expiresIn);
        if (expiring && !stored->refreshToken.isEmpty()) {
            try {
                co_await refreshSession();
            } catch (...) {
                // A refused refresh token has already ended the session; a network failure keeps
                // it, and the refresh is tried again by the timer.
                qCWarning(lcAuth).noquote() << "BackendClient - refreshing the stored session failed:"
                                     << errorText(std::current_exception());
                if (m_session)
                    m_refreshTimer.start(15000);
            }
        } else {
            scheduleRefresh();
        }
    }
    // Emitted on every path, after any refresh. Listeners may therefore see TokenRefreshed or
    // SignedOut first, and this event carries the session that resulted, or none.
    emitEvent(AuthEvent::InitialSession);
}

QCoro::Task<QString> AuthClient::bearerToken()
{
    if (!m_session)
        co_return m_client->anonKey();
    // Unlike at start, a session without an expiry time is not refreshed here. With expiresAt
    // 10000 and expiresIn 3600 the refresh begins at second 9940.
    if (m_session->expiresAt && !m_session->refreshToken.isEmpty()
        && nowSeconds() >= *m_session->expiresAt - refreshMarginSeconds(m_session->expiresIn)) {
        try {
            co_await refreshSession();
        } catch (...) {
            // Sent with what there is; the server decides.
            qCWarning(lcAuth).noquote() << "BackendClient - token refresh before a request failed:"
                                 << errorText(std::current_exception());
        }
    }
    // m_session is tested again because a refused refresh has ended the session during the await;
    // the request then goes out with the anonymous key.
    co_return m_session ? m_session->accessToken : m_client->anonKey();
}

QCoro::Task<BackendSession> AuthClient::refreshSession()
{
    // Later callers wait for the running request and take over its result or error. A second
    // request would send the same refresh token again.
    if (m_refreshing) {
        co_await qCoro(this, &AuthClient::refreshFinished);
        if (m_refreshResult)
            co_return *m_refreshResult;
        throw BackendException(m_refreshError, m_refreshErrorStatus);
    }
    if (!m_session || m_session->refreshToken.isEmpty())
        throw BackendException(QStringLiteral("Auth session missing!"), 400, QStringLiteral("session_not_found"));

    // Set before the first suspension, so that a call arriving while the request is under way
    // takes the waiting branch above.
    m_refreshing = true;
    m_refreshResult.reset();
    try {
        m_refreshResult = co_await doRefresh(m_session->refreshToken);
    } catch (const BackendException &e) {
        // The error is kept as text and status so that each waiting caller can throw its own
        // exception. Status 0 marks a failure that was not a BackendException.
        m_refreshError = e.message();
        m_refreshErrorStatus = e.status();
    } catch (...) {
        m_refreshError = stripExceptionPrefix(errorText(std::current_exception()));
        m_refreshErrorStatus = 0;
    }
    // The outcome is stored and the flag cleared before the signal, because waiting callers resume
    // on it and read the stored outcome.
    m_refreshing = false;
    emit refreshFinished();
    if (m_refreshResult)
        co_return *m_refreshResult;
    throw BackendException(m_refreshError, m_refreshErrorStatus);
}

// The token is taken by value: the caller passes a member of m_session, which may be replaced or
// reset while this coroutine is suspended.
QCoro::Task<BackendSession> AuthClient::doRefresh(QString refreshToken)
{
    BackendClient::Request r = refreshTokenRequest(refreshToken);
    QVariant answer;
    bool refused = false;
    QString refusal;
    int refusalStatus = 0;
    try {
        answer = co_await m_client->send(std::move(r));
    } catch (const BackendException &e) {
        // Only a client error counts as a refusal. Anything else, such as a network failure, is
        // passed on and leaves the session alone, so the refresh can be tried again.
        if (!e.isClientError())
            throw;
        refused = true;
        refusal = e.message();
        refusalStatus = e.status();
    }
    // Handled outside the catch block because co_await is not allowed inside a handler. The caller
    // still receives the refusal, after the session has been cleared and its stored copy dealt
    // with.
    if (refused) {
        // The server no longer accepts this session: it ends here too.
        setSessionAndNotify(std::nullopt, AuthEvent::SignedOut);
        co_await persist();
        throw BackendException(refusal, refusalStatus);
    }
    const auto session = BackendSession::fromJson(answer.toMap());
    if (!session)
        throw BackendException(QStringLiteral("Unexpected response from the auth server: no session"));
    setSessionAndNotify(session, AuthEvent::TokenRefreshed);
    co_await persist();
    co_return *session;
}

QCoro::Task<AuthResponse> AuthClient::signUp(const QString &email, const QString &password)
{
    BackendClient::Request r;
    r.method = "POST";
    r.path = QStringLiteral("/auth/v1/signup");
    r.body = jsonBody({{QStringLiteral("email"), email},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("data"), QVariantMap()}});
    r.authenticated = false;
    const QVariantMap answer = (co_await m_client->send(std::move(r))).toMap();
    AuthResponse result;
    // The answer is either a full session or only a user, the latter either under "user" or as the
    // top-level object. Without a session nothing becomes current, no event is emitted, and the
    // caller gets just the user.
    result.session = BackendSession::fromJson(answer);
    if (result.session)
        result.user = result.session->user;
    else
        result.user = BackendUser::fromJson(answer.contains(QStringLiteral("user"))
                                                ? answer.value(QStringLiteral("user")).toMap()
                                                : answer);
    if (result.session) {
        setSessionAndNotify(result.session, AuthEvent::SignedIn);
        co_await persist();
    }
    co_return result;
}

QCoro::Task<AuthResponse> AuthClient::signInWithPassword(const QString &email, const QString &password)
{
    BackendClient::Request r;
    r.method = "POST";
    r.path = QStringLiteral("/auth/v1/token");
    r.query.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("password"));
    r.body = jsonBody({{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    r.authenticated = false;
    const QVariantMap answer = (co_await m_client->send(std::move(r))).toMap();
    AuthResponse result;
    result.session = BackendSession::fromJson(answer);
    // An answer without a session is not an error here: the result comes back empty, and the
    // current session stays as it was.
    if (result.session) {
        result.user = result.session->user;
        setSessionAndNotify(result.session, AuthEvent::SignedIn);
        co_await persist();
    }
    co_return result;
}

QCoro::Task<> AuthClient::signOut()
{
    // Without a session there is nothing to end on the server, but the stored copy is still
    // removed and SignedOut still emitted. A rethrown failure skips both steps below, so session,
    // store and listeners stay unchanged.
    if (m_session) {
        BackendClient::Request r;
        r.method = "POST";
        r.path = QStringLiteral("/auth/v1/logout");
        r.query.addQueryItem(QStringLiteral("scope"), QStringLiteral("local"));
        r.bearer = m_session->accessToken;
        try {
            co_await m_client->send(std::move(r));
        } catch (const BackendException &e) {
            // 401/403/404: the server has already forgotten the session; it ends here too.
            if (e.status() != 401 && e.status() != 403 && e.status() != 404)
                throw;
        }
    }
    setSessionAndNotify(std::nullopt, AuthEvent::SignedOut);
    co_await persist();
}

QCoro::Task<> AuthClient::resetPasswordForEmail(const QString &email, const QString &redirectTo)
{
    BackendClient::Request r;
    r.method = "POST";
    r.path = QStringLiteral("/auth/v1/recover");
    // QUrlQuery expects values that are already percent-encoded. Left raw, an "&" inside the
    // redirect address would end the parameter early and start a new one.
    if (!redirectTo.isEmpty())
        r.query.addQueryItem(QStringLiteral("redirect_to"), QString::fromLatin1(QUrl::toPercentEncoding(redirectTo)));
    r.body = jsonBody({{QStringLiteral("email"), email}});
    r.authenticated = false;
    co_await m_client->send(std::move(r));
}

QCoro::Task<BackendUser> AuthClient::getUser(const QString &accessToken)
{
    BackendClient::Request r;
    r.path = QStringLiteral("/auth/v1/user");
    // An explicit token is sent as the bearer. An empty one stands for the current session, so
    // without a session the call fails before anything is sent.
    if (!accessToken.isEmpty())
        r.bearer = accessToken;
    else if (!m_session)
        throw BackendException(QStringLiteral("Auth session missing!"), 400, QStringLiteral("session_not_found"));
    const QVariant answer = co_await m_client->send(std::move(r));
    const auto user = BackendUser::fromJson(answer.toMap());
    if (!user)
        throw BackendException(QStringLiteral("Unexpected response from the auth server: no user"));
    co_return *user;
}

QCoro::Task<QVariantMap> AuthClient::putUser(QString bearer, QVariantMap attributes)
{
    BackendClient::Request r;
    r.method = "PUT";
    r.path = QStringLiteral("/auth/v1/user");
    r.bearer = bearer;
    r.body = jsonBody(attributes);
    co_return (co_await m_client->send(std::move(r))).toMap();
}

QCoro::Task<std::optional<BackendUser>> AuthClient::updateUser(const QVariantMap &attributes)
{
    if (!m_session)
        throw BackendException(QStringLiteral("Auth session missing!"), 400, QStringLiteral("session_not_found"));
    // The empty bearer leaves the request to go out as the current session's user, which is why a
    // session is required above.
    const auto user = BackendUser::fromJson(co_await putUser(QString(), attributes));
    if (!user)
        co_return std::nullopt;
    // The session may have ended during the request, so it is checked again. The copy is made only
    // now, which keeps tokens that were refreshed in the meantime; just the user is replaced.
    if (m_session) {
        BackendSession updated = *m_session;
        updated.user = *user;
        setSessionAndNotify(updated, AuthEvent::UserUpdated);
        co_await persist();
    }
    co_return user;
}

QCoro::Task<std::optional<BackendUser>> AuthClient::updateUserWithToken(const QString &accessToken,
                                                                        const QVariantMap &attributes)
{
    // Without a token of its own the request would go out as the current session's user.
    if (accessToken.isEmpty())
        throw BackendException(QStringLiteral("Auth session missing!"), 400, QStringLiteral("session_not_found"));
    co_return BackendUser::fromJson(co_await putUser(accessToken, attributes));
}

bool AuthClient::isExpiring(const BackendSession &session)
{
    return !session.expiresAt || nowSeconds() >= *session.expiresAt - refreshMarginSeconds(session.expiresIn);
}

// The expiry in the access token decides the route: a live token is confirmed by reading its user,
// an expired one is traded for a new pair. The expiry is read locally without a signature check,
// so in both cases it is the server's answer that validates the tokens.
QCoro::Task<BackendSession> AuthClient::verifySession(const QString &accessToken, const QString &refreshToken)
{
    if (accessToken.isEmpty() || refreshToken.isEmpty())
        throw BackendException(QStringLiteral("Auth session missing!"), 400, QStringLiteral("session_not_found"));
    const auto expiresAt = jwtExpiry(accessToken);
    if (!expiresAt)
        throw BackendException(QStringLiteral("Invalid JWT structure"), 401, QStringLiteral("bad_jwt"));

    // Compared with the exact expiry, without the refresh margin, so a token with one second left
    // is still used as it is.
    if (nowSeconds() >= *expiresAt) {
        // The access token has run out: the refresh token decides.
        BackendClient::Request r = refreshTokenRequest(refreshToken);
        const auto session = BackendSession::fromJson((co_await m_client->send(std::move(r))).toMap());
        if (!session)
            throw BackendException(QStringLiteral("Unexpected response from the auth server: no session"));
        co_return *session;
    }

    BackendSession session;
    session.user = co_await getUser(accessToken);
    session.accessToken = accessToken;
    session.refreshToken = refreshToken;
    session.expiresAt = *expiresAt;
    // This is the remaining time, not the original lifetime, and the refresh margin follows from
    // it: expiry 5000 at second 4900 gives 100, hence a margin of 25 seconds.
    session.expiresIn = *expiresAt - nowSeconds();
    co_return session;
}

QCoro::Task<BackendSession> AuthClient::setSession(const QString &accessToken, const QString &refreshToken,
                                                   AuthEvent event)
{
    // If verification throws, the lines below are not reached, so refused tokens never replace the
    // current session or its stored copy.
    const BackendSession session = co_await verifySession(accessToken, refreshToken);
    setSessionAndNotify(session, event);
    co_await persist();
    co_return session;
}

void AuthClient::resetForTesting()
{
    m_refreshTimer.stop();
    m_session.reset();
    m_latest.reset();
    // Raising the number makes replays that are still queued fail their comparison, so no event
    // from before the reset reaches a listener through them.
    ++m_eventSequence;
}
