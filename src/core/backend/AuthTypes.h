#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <optional>

// The signed-in user as the auth server reports it.
struct BackendUser
{
    QString id;             // the user's UUID
    QString email;          // may be empty
    QVariantMap raw;        // everything the server sent (user_metadata, created_at …)

    bool isValid() const { return !id.isEmpty(); }
    static std::optional<BackendUser> fromJson(const QVariantMap &map);
    QVariantMap toJson() const { return raw; }
};

// An auth session: the tokens, their expiry and the user.
struct BackendSession
{
    QString accessToken;
    QString refreshToken;
    QString tokenType = QStringLiteral("bearer");
    qint64 expiresIn = 0;                 // seconds, as issued
    std::optional<qint64> expiresAt;      // whole seconds since the Unix epoch
    BackendUser user;

    // The server's token response (access_token, refresh_token, expires_in, expires_at, user).
    // When expires_at is missing it is computed from expires_in and the current time.
    static std::optional<BackendSession> fromJson(const QVariantMap &map);
    QVariantMap toJson() const;
};

// The result of sign-in and sign-up: a user, a session, both or neither.
struct AuthResponse
{
    std::optional<BackendUser> user;
    std::optional<BackendSession> session;
};

// The auth event stream's events, printed as the server-side names.
enum class AuthEvent { InitialSession, SignedIn, SignedOut, TokenRefreshed, PasswordRecovery, UserUpdated };
QString authEventName(AuthEvent event); // "INITIAL_SESSION", "SIGNED_IN", …

Q_DECLARE_METATYPE(BackendSession)
Q_DECLARE_METATYPE(AuthEvent)
