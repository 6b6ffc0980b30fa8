#include "AuthService.h"

#include "core/AppException.h"
#include "core/backend/BackendClient.h"
#include "core/cache/AuthCacheManager.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/Clock.h"
#include "core/utils/LogCategories.h"

#include <QDebug>

AuthService *AuthService::instance()
{
    static AuthService *service = new AuthService();
    return service;
}

AuthService *AuthService::create(QQmlEngine *, QJSEngine *)
{
    AuthService *s = instance();
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

AuthService::AuthService(QObject *parent) : QObject(parent) {}

QVariantMap AuthService::currentUserMap() const
{
    if (!m_currentUser)
        return {};
    return QVariantMap{{QStringLiteral("id"), m_currentUser->id}, {QStringLiteral("email"), m_currentUser->email}};
}

std::optional<BackendUser> AuthService::signedInUser() const
{
    std::optional<BackendUser> user = m_currentUser;
    if (!m_isInitialized) {
        BackendClient *client = BackendClient::instance();
        user = client->isInitialized() ? client->auth()->currentUser() : std::nullopt;
    }
    if (user && user->id.isEmpty())
        return std::nullopt;
    return user;
}

std::optional<QString> AuthService::signedInUserId() const
{
    const auto user = signedInUser();
    return user ? std::optional<QString>(user->id) : std::nullopt;
}

QCoro::Task<> AuthService::initialize()
{
    if (m_isInitialized)
        co_return;
    m_isLoading = true;
    emit changed();
    try {
        BackendClient *client = BackendClient::instance();
        if (client->isInitialized()) {
            const auto session = client->auth()->currentSession();
            m_currentUser = session ? std::optional<BackendUser>(session->user) : std::nullopt;
            client->auth()->onAuthStateChange(this, [this](AuthEvent event, const std::optional<BackendSession> &s) {
                _handleAuthStateChange(event, s);
            });
        } else if (m_sessionSource) {
            // A session supplied without a backend client (tests of the start-up decision).
            const auto info = m_sessionSource();
            m_currentUser = info ? std::optional<BackendUser>(BackendUser{info->userId, info->email, {}}) : std::nullopt;
        } else {
            throw AppException(QStringLiteral("The backend client is not initialized"));
        }
        m_isInitialized = true;
    } catch (...) {
        qCWarning(lcAuth).noquote() << "AuthService - initialization error:" << errorText(std::current_exception());
    }
    m_isLoading = false;
    emit changed();
}

void AuthService::_handleAuthStateChange(AuthEvent event, const std::optional<BackendSession> &session)
{
    switch (event) {
    case AuthEvent::SignedIn:
        m_currentUser = session ? std::optional<BackendUser>(session->user) : std::nullopt;
        _saveLoginState(true);
        break;
    case AuthEvent::SignedOut:
        m_currentUser.reset();
        _saveLoginState(false);
        break;
    case AuthEvent::TokenRefreshed:
        m_currentUser = session ? std::optional<BackendUser>(session->user) : std::nullopt;
        break;
    default:
        break;
    }
    emit changed();
}

void AuthService::_saveLoginState(bool loggedIn)
{
    try {
        auto &prefs = PreferencesStore::instance();
        prefs.setBool(QStringLiteral("is_logged_in"), loggedIn);
        if (loggedIn && m_currentUser) {
            prefs.setString(QStringLiteral("user_id"), m_currentUser->id);
            prefs.setString(QStringLiteral("user_email"), m_currentUser->email);
        } else {
            prefs.remove(QStringLiteral("user_id"));
            prefs.remove(QStringLiteral("user_email"));
        }
    } catch (...) {
        qCWarning(lcAuth).noquote() << "AuthService - could not save the login state:" << errorText(std::current_exception());
    }
}

bool AuthService::isSessionValid() const
{
    std::optional<SessionInfo> info;
    if (m_sessionSource) {
        info = m_sessionSource();
    } else if (const auto session = BackendClient::instance()->auth()->currentSession()) {
        info = SessionInfo{session->user.id, session->user.email, session->expiresAt};
    }
    return isSessionValidAt(info, Clock::nowMs());
}

bool AuthService::isSessionValidAt(const std::optional<SessionInfo> &session, qint64 nowMs)
{
    if (!session || !session->expiresAt)
        return false;
    return double(nowMs) / 1000.0 < double(*session->expiresAt);
}

QCoro::Task<AuthResponse> AuthService::signIn(QString email, QString password)
{
    std::exception_ptr failure;
    try {
        AuthResponse result = co_await SupabaseService::signIn(email, password);
        if (result.user) {
            // The offline fall-back is a convenience: when the credential store cannot keep the
            // entry (no keyring), the sign-in that did succeed is not reported as failed.
            bool saved = true;
            try {
                co_await AuthCacheManager::saveCredentials(email, password);
            } catch (...) {
                saved = false;
                qCWarning(lcAuth).noquote() << "AuthService - could not remember the sign-in for offline use:"
                                     << errorText(std::current_exception());
            }
            // The offline fall-back honours this time for 30 days.
            if (saved)
                PreferencesStore::instance().setInt(QStringLiteral("last_successful_login"), Clock::nowMs());
        }
        co_return result;
    } catch (...) {
        failure = std::current_exception();
    }
    qCWarning(lcAuth).noquote() << "AuthService - sign in error:" << errorText(failure);
    std::optional<AuthCacheManager::Credentials> cached;
    try {
        cached = co_await AuthCacheManager::getCredentials();
    } catch (...) {
        cached.reset();
    }
    if (cached && cached->username == email && cached->password == password)
        co_return AuthResponse{};
    std::rethrow_exception(failure);
}

QCoro::Task<AuthResponse> AuthService::signUp(QString email, QString password)
{
    try {
        AuthResponse result = co_await SupabaseService::signUp(email, password);
        if (result.user)
            co_await SupabaseService::createInitialProfile(result.user->id, email);
        co_return result;
    } catch (...) {
        qCWarning(lcAuth).noquote() << "AuthService - sign up error:" << errorText(std::current_exception());
        throw;
    }
}

QCoro::Task<> AuthService::signOut()
{
    try {
        co_await SupabaseService::signOut();
    } catch (...) {
        qCWarning(lcAuth).noquote() << "AuthService - sign out error:" << errorText(std::current_exception());
        throw;
    }
    if (m_afterSignOut)
        m_afterSignOut();
}

QCoro::Task<> AuthService::resetPassword(QString email)
{
    try {
        co_await SupabaseService::resetPassword(email);
    } catch (...) {
        qCWarning(lcAuth).noquote() << "AuthService - reset password error:" << errorText(std::current_exception());
        throw;
    }
}

QCoro::Task<> AuthService::confirmPasswordReset(QString newPassword, QString linkAccessToken)
{
    try {
        co_await SupabaseService::confirmPasswordReset(newPassword, linkAccessToken);
    } catch (...) {
        qCWarning(lcAuth).noquote() << "AuthService - confirm password reset error:" << errorText(std::current_exception());
        throw;
    }
}

QCoro::Task<> AuthService::updatePassword(QString newPassword)
{
    try {
        co_await SupabaseService::updatePassword(newPassword);
    } catch (...) {
        qCWarning(lcAuth).noquote() << "AuthService - update password error:" << errorText(std::current_exception());
        throw;
    }
}

QCoro::Task<BackendSession> AuthService::validateResetToken(QString accessToken, QString refreshToken)
{
    try {
        co_return co_await SupabaseService::validateResetToken(accessToken, refreshToken);
    } catch (...) {
        qCWarning(lcAuth).noquote() << "AuthService - validate reset token error:" << errorText(std::current_exception());
        throw;
    }
}

QCoro::Task<std::optional<QVariantMap>> AuthService::getUserProfile()
{
    if (!m_currentUser)
        co_return std::nullopt;
    try {
        const auto profile = co_await SupabaseService::getCurrentUserProfile();
        if (!profile)
            co_return std::nullopt;
        co_return profile->toJson();
    } catch (...) {
        qCWarning(lcAuth).noquote() << "AuthService - get user profile error:" << errorText(std::current_exception());
        co_return std::nullopt;
    }
}

void AuthService::resetForTesting()
{
    m_isLoading = true;
    m_isInitialized = false;
    m_currentUser.reset();
    m_sessionSource = nullptr;
    emit changed();
}
