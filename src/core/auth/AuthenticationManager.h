#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariantMap>
#include <optional>

#include "core/backend/AuthTypes.h"

// The session cache: writes a small record of every session it sees and the user's profile row
// to the preferences store, and at start restores the cached profile when the backend client has
// no session or cannot be reached.
class AuthenticationManager : public QObject
{
    Q_OBJECT
public:
    static AuthenticationManager *instance();

    QCoro::Task<> initialize();
    QCoro::Task<std::optional<QVariantMap>> getUserProfile();

    std::optional<BackendUser> currentUser() const { return m_currentUser; }
    std::optional<QVariantMap> userProfile() const { return m_userProfile; }
    bool isInitialized() const { return m_isInitialized; }

    // Session cache record and fall-backs (also used by tests).
    QCoro::Task<> _cacheUserSession(const BackendSession &session);
    void _tryRestoreFromCache();
    QCoro::Task<> _tryOfflineMode();
    std::optional<QVariantMap> _getCachedUserProfile() const;
    void _handleAuthStateChange(AuthEvent event, const std::optional<BackendSession> &session);

    void resetForTesting();

signals:
    void changed();

private:
    explicit AuthenticationManager(QObject *parent = nullptr);
    QCoro::Task<> _loadUserProfile();

    std::optional<BackendUser> m_currentUser;
    std::optional<QVariantMap> m_userProfile;
    bool m_isInitialized = false;
};
