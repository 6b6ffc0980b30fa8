#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

#include "core/backend/AuthTypes.h"

class BackendClient;

// E-mail/password authentication against the auth server (/auth/v1), the current session, its
// persistence in the credential store and its refresh.
//
// The session is written to the credential store (never to the preferences or the log) whenever
// it changes and read back by restoreSession() during the client's initialisation. The access
// token is refreshed shortly before it expires (a timer, and a check before every request) and
// once when a request is answered 401.
//
// Event stream: every change emits authStateChanged(event, session). onAuthStateChange() also
// hands the latest event to the new listener (on the next turn of the event loop), so a listener
// that subscribes after start-up still learns the current state.
class AuthClient : public QObject
{
    Q_OBJECT
public:
    explicit AuthClient(BackendClient *client);

    using Listener = std::function<void(AuthEvent, const std::optional<BackendSession> &)>;
    struct Change
    {
        AuthEvent event;
        std::optional<BackendSession> session;
    };

    // Sign-up; the response carries a session when the server signs the user in at once (SIGNED_IN).
    QCoro::Task<AuthResponse> signUp(const QString &email, const QString &password);
    // Password grant; SIGNED_IN.
    QCoro::Task<AuthResponse> signInWithPassword(const QString &email, const QString &password);
    // Ends the session on the server and here; SIGNED_OUT. A network failure is passed on and
    // leaves the session in place; a session the server no longer knows is cleared anyway.
    QCoro::Task<> signOut();
    // Asks the server to e-mail a recovery link that leads to redirectTo.
    QCoro::Task<> resetPasswordForEmail(const QString &email, const QString &redirectTo);
    // The user of an access token (the current session's when empty). Fails when the server
    // refuses the token.
    QCoro::Task<BackendUser> getUser(const QString &accessToken = {});
    // Changes the signed-in user's attributes, e.g. {"password": …}; USER_UPDATED. Yields the
    // updated user, or nothing when the answer carries none.
    QCoro::Task<std::optional<BackendUser>> updateUser(const QVariantMap &attributes);
    // Changes the attributes of the user `accessToken` belongs to (tokens from outside, such as a
    // recovery link's). The current session, its store and the event stream are left as they are.
    QCoro::Task<std::optional<BackendUser>> updateUserWithToken(const QString &accessToken,
                                                                const QVariantMap &attributes);
    // Checks tokens from outside with the server without making them this client's session: the
    // user of the access token is read; an access token that has run out is first traded for a
    // new pair through the refresh token. Yields the session the tokens stand for. The current
    // session, its store and the event stream are left as they are.
    QCoro::Task<BackendSession> verifySession(const QString &accessToken, const QString &refreshToken);
    // verifySession, then the tokens become the current session. Emits `event` (SIGNED_IN by
    // default).
    QCoro::Task<BackendSession> setSession(const QString &accessToken, const QString &refreshToken,
                                           AuthEvent event = AuthEvent::SignedIn);
    // Exchanges the refresh token for a new session; TOKEN_REFRESHED. Concurrent calls share one
    // request. A refused refresh token ends the session (SIGNED_OUT).
    QCoro::Task<BackendSession> refreshSession();

    std::optional<BackendSession> currentSession() const { return m_session; }
    std::optional<BackendUser> currentUser() const;

    // Subscribes to the event stream and replays the latest event to this listener. The listener
    // lives as long as `context`.
    QMetaObject::Connection onAuthStateChange(QObject *context, Listener listener);
    std::optional<Change> latestEvent() const { return m_latest; }

    // Initialisation: reads the stored session, refreshes it when it has expired, and emits
    // INITIAL_SESSION (with the session or without).
    QCoro::Task<> restoreSession();

    // The bearer token for the next request: the access token (refreshed first when it is about
    // to expire) or the anonymous key without a session.
    QCoro::Task<QString> bearerToken();

    // Seconds before expiry at which the token is refreshed (shorter for short-lived tokens).
    static qint64 refreshMarginSeconds(qint64 expiresIn);
    // True when the session's access token has run out or is within that margin of it.
    static bool isExpiring(const BackendSession &session);

    // The credential-store entry holding the session.
    static QString storageKey();

    // Tests: forget the session in memory (the stored copy stays) and the latest event.
    void resetForTesting();

signals:
    void authStateChanged(AuthEvent event, const std::optional<BackendSession> &session);
    void refreshFinished();

private:
    QCoro::Task<BackendSession> doRefresh(QString refreshToken);
    QCoro::Task<QVariantMap> putUser(QString bearer, QVariantMap attributes);
    void setSessionAndNotify(std::optional<BackendSession> session, AuthEvent event);
    void emitEvent(AuthEvent event);
    void scheduleRefresh();
    QCoro::Task<> persist();

    BackendClient *m_client;
    std::optional<BackendSession> m_session;
    std::optional<Change> m_latest;
    QTimer m_refreshTimer;
    bool m_refreshing = false;
    std::optional<BackendSession> m_refreshResult;
    QString m_refreshError;
    int m_refreshErrorStatus = 0;
    quint64 m_eventSequence = 0;
};
