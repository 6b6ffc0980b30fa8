#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "core/backend/AuthTypes.h"

// The auth facade every screen uses: sign-in, sign-up, sign-out, password resets and changes,
// the current user, the session test used at start, and the user's profile as a map. It follows
// the backend client's auth events and mirrors the signed-in state into the preferences store.
class AuthService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY changed)
    Q_PROPERTY(QVariantMap currentUser READ currentUserMap NOTIFY changed)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(QString currentEmail READ currentEmail NOTIFY changed)

public:
    // The part of a backend session the start-up decision needs.
    struct SessionInfo
    {
        QString userId;
        QString email;
        std::optional<qint64> expiresAt; // whole seconds since the Unix epoch
    };
    using SessionSource = std::function<std::optional<SessionInfo>()>;

    static AuthService *instance();
    static AuthService *create(QQmlEngine *, QJSEngine *);

    bool isLoading() const { return m_isLoading; }
    bool isInitialized() const { return m_isInitialized; }
    std::optional<BackendUser> currentUser() const { return m_currentUser; }
    QVariantMap currentUserMap() const;
    bool hasUser() const { return m_currentUser.has_value(); }
    QString currentEmail() const { return m_currentUser ? m_currentUser->email : QString(); }
    // The signed-in user as every screen reads it: `currentUser` once this service has initialised;
    // before that, the backend client's session user (a screen made before the start-up sequence
    // ran, as in tests). A user without an id counts as none.
    std::optional<BackendUser> signedInUser() const;
    std::optional<QString> signedInUserId() const;

    QCoro::Task<> initialize();

    // True only when the backend client holds a session with an expiry time and the current
    // time in seconds, with its millisecond fraction, is strictly before it.
    bool isSessionValid() const;
    static bool isSessionValidAt(const std::optional<SessionInfo> &session, qint64 nowMs);

    QCoro::Task<AuthResponse> signIn(QString email, QString password);
    QCoro::Task<AuthResponse> signUp(QString email, QString password);
    QCoro::Task<> signOut();
    QCoro::Task<> resetPassword(QString email);
    QCoro::Task<> updatePassword(QString newPassword);
    // A recovery link: its tokens are checked with the server and yield the link's session, whose
    // user names the account; the password is then set with the link's access token. Neither
    // step changes the signed-in user, the session or anything stored locally.
    QCoro::Task<BackendSession> validateResetToken(QString accessToken, QString refreshToken);
    QCoro::Task<> confirmPasswordReset(QString newPassword, QString linkAccessToken);
    QCoro::Task<std::optional<QVariantMap>> getUserProfile();

    void _handleAuthStateChange(AuthEvent event, const std::optional<BackendSession> &session);
    void _saveLoginState(bool loggedIn);

    // Where the backend client's current session is read from (set by the backend client).
    void setSessionSource(SessionSource source) { m_sessionSource = std::move(source); }
    // Work started after a sign-out without waiting (the continue-watching store's clearing).
    void setAfterSignOut(std::function<void()> action) { m_afterSignOut = std::move(action); }

    // Tests.
    void resetForTesting();

signals:
    void changed();

private:
    explicit AuthService(QObject *parent = nullptr);
    bool m_isLoading = true;
    bool m_isInitialized = false;
    std::optional<BackendUser> m_currentUser;
    SessionSource m_sessionSource;
    std::function<void()> m_afterSignOut;
};
