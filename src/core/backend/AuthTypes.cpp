/*
 * Turns the auth server's decoded JSON maps into user and session values, turns a session back
 * into such a map, and gives the auth events their printed names. Reading a session reads its user
 * too, and a map without an access token or a usable user gives nullopt instead of a half-filled
 * session. The user's whole source map is kept in raw, so fields without a member of their own
 * survive toJson.
 */
#include "AuthTypes.h"

#include "core/utils/Clock.h"

namespace {

// Decimal text counts as an integer too: "3600", 3600 and 3600.9 all give 3600, the last by
// cutting the fraction. Null, a missing key or other text gives nullopt.
std::optional<qint64> integerOf(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double:
        return qint64(v.toDouble());
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<BackendUser> BackendUser::fromJson(const QVariantMap &map)
{
    const QVariant id = map.value(QStringLiteral("id"));
    // toString would also turn a number into text, so the type is checked first: an id of 42 is
    // refused, not read as "42".
    if (id.metaType().id() != QMetaType::QString || id.toString().isEmpty())
        return std::nullopt;
    BackendUser user;
    user.id = id.toString();
    const QVariant email = map.value(QStringLiteral("email"));
    if (email.metaType().id() == QMetaType::QString)
        user.email = email.toString();
    user.raw = map;
    return user;
}

std::optional<BackendSession> BackendSession::fromJson(const QVariantMap &map)
{
    BackendSession s;
    s.accessToken = map.value(QStringLiteral("access_token")).toString();
    s.refreshToken = map.value(QStringLiteral("refresh_token")).toString();
    if (s.accessToken.isEmpty())
        return std::nullopt;
    const QString type = map.value(QStringLiteral("token_type")).toString();
    if (!type.isEmpty())
        s.tokenType = type;
    s.expiresIn = integerOf(map.value(QStringLiteral("expires_in"))).value_or(0);
    s.expiresAt = integerOf(map.value(QStringLiteral("expires_at")));
    // With 3600 s granted at 1700000000 the expiry becomes 1700003600; a zero or missing lifetime
    // leaves it unset.
    if (!s.expiresAt && s.expiresIn > 0)
        s.expiresAt = Clock::nowMs() / 1000 + s.expiresIn;
    const auto user = BackendUser::fromJson(map.value(QStringLiteral("user")).toMap());
    if (!user)
        return std::nullopt;
    s.user = *user;
    return s;
}

QVariantMap BackendSession::toJson() const
{
    return QVariantMap{
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("token_type"), tokenType},
        {QStringLiteral("expires_in"), expiresIn},
        {QStringLiteral("expires_at"), expiresAt ? QVariant(*expiresAt) : QVariant::fromValue(nullptr)},
        {QStringLiteral("user"), user.raw},
    };
}

QString authEventName(AuthEvent event)
{
    switch (event) {
    case AuthEvent::InitialSession: return QStringLiteral("INITIAL_SESSION");
    case AuthEvent::SignedIn: return QStringLiteral("SIGNED_IN");
    case AuthEvent::SignedOut: return QStringLiteral("SIGNED_OUT");
    case AuthEvent::TokenRefreshed: return QStringLiteral("TOKEN_REFRESHED");
    case AuthEvent::PasswordRecovery: return QStringLiteral("PASSWORD_RECOVERY");
    case AuthEvent::UserUpdated: return QStringLiteral("USER_UPDATED");
    }
    return QString();
}
