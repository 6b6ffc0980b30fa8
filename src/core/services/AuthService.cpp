/*
 * Publishes a loading flag and the current user, both settled by initialize() from a replaceable
 * session source. The source must be set beforehand: without one, initialization succeeds with no
 * user and later calls return at once. Session validity is not cached; each check asks the source
 * again.
 */
#include "AuthService.h"

#include "core/AppException.h"
#include "core/utils/Clock.h"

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

QCoro::Task<> AuthService::initialize()
{
    if (m_isInitialized)
        co_return;
    m_isLoading = true;
    emit changed();
    try {
        const auto session = m_sessionSource ? m_sessionSource() : std::nullopt;
        if (session)
            m_currentUser = QVariantMap{{QStringLiteral("id"), session->userId},
                                        {QStringLiteral("email"), session->email}};
        else
            m_currentUser.clear();
        // Reached only if the source did not throw, so after a failure a later initialize() tries
        // again, although loading still ends.
        m_isInitialized = true;
    } catch (...) {
        qWarning().noquote() << "AuthService - initialization error:" << errorText(std::current_exception());
    }
    m_isLoading = false;
    emit changed();
}

bool AuthService::isSessionValid() const
{
    return isSessionValidAt(m_sessionSource ? m_sessionSource() : std::nullopt, Clock::nowMs());
}

bool AuthService::isSessionValidAt(const std::optional<SessionInfo> &session, qint64 nowMs)
{
    if (!session || !session->expiresAt)
        return false;
    // Compared as doubles to keep the milliseconds: with an expiry of 100, 99999 ms (99.999) is
    // valid and 100000 ms is not.
    return double(nowMs) / 1000.0 < double(*session->expiresAt);
}

void AuthService::resetForTesting()
{
    m_isLoading = true;
    m_isInitialized = false;
    m_currentUser.clear();
    m_sessionSource = nullptr;
    emit changed();
}
