#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>
#include <optional>

// The auth facade every screen uses. Its loading state gates the splash: while `isLoading` is
// true the splash waits; then a current user with a valid session goes to the main shell.
class AuthService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isInitialized READ isInitialized NOTIFY changed)
    Q_PROPERTY(QVariantMap currentUser READ currentUser NOTIFY changed)
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)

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
    QVariantMap currentUser() const { return m_currentUser; }
    bool hasUser() const { return !m_currentUser.isEmpty(); }

    QCoro::Task<> initialize();

    // True only when the backend client holds a session with an expiry time and the current
    // time in seconds, with its millisecond fraction, is strictly before it.
    bool isSessionValid() const;
    static bool isSessionValidAt(const std::optional<SessionInfo> &session, qint64 nowMs);

    // Where the backend client's current session is read from.
    void setSessionSource(SessionSource source) { m_sessionSource = std::move(source); }

    // Tests.
    void resetForTesting();

signals:
    void changed();

private:
    explicit AuthService(QObject *parent = nullptr);
    bool m_isLoading = true;
    bool m_isInitialized = false;
    QVariantMap m_currentUser;
    SessionSource m_sessionSource;
};
