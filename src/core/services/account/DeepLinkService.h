#pragma once

#include <QObject>
#include <QString>
#include <functional>

// Links that open the application. A password-recovery link
// (zorbex://reset-password?type=recovery&access_token=…&refresh_token=…) becomes a call of the
// registered reset handler; any other link is logged and dropped. Diagnostics never contain the
// tokens or the link text.
class DeepLinkService : public QObject
{
    Q_OBJECT
public:
    using ResetHandler = std::function<void(const QString &accessToken, const QString &refreshToken)>;

    static DeepLinkService *instance();

    // Handles the link the application was started with (if any) and from then on every link
    // passed to handleLink. Runs once; later calls do nothing.
    void initialize(const QString &initialLink = QString());
    void setPasswordResetHandler(ResetHandler handler);
    void dispose();
    bool isInitialized() const { return m_initialized; }

    // A link that reached the application (from the command line or a second instance).
    void handleLink(const QString &link);

    // Longer texts are not links this application accepts; they are dropped unread.
    static constexpr int kMaxLinkLength = 8192;

private:
    explicit DeepLinkService(QObject *parent = nullptr);
    ResetHandler m_handler;
    bool m_initialized = false;
};
