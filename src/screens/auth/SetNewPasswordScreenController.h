#pragma once

#include "PasswordFormController.h"

#include "core/backend/AuthTypes.h"

#include <QCoroTask>
#include <QQmlParserStatus>
#include <QVariant>
#include <optional>

// The screen a recovery link opens. It checks the link's tokens with the server and names the
// account they belong to; "Reset Password" sets that account's password with the link's own
// token, then goes to sign-in after a short pause. The link never signs the app in: whoever is
// signed in stays so, with every local store as it was, whether the user resets, cancels or
// leaves. When another account is signed in, the screen names both.
class SetNewPasswordScreenController : public PasswordFormController, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariant accessToken READ accessToken WRITE setAccessToken NOTIFY tokensChanged)
    Q_PROPERTY(QVariant refreshToken READ refreshToken WRITE setRefreshToken NOTIFY tokensChanged)
    Q_PROPERTY(bool validating READ validating NOTIFY changed)
    Q_PROPERTY(bool linkValid READ linkValid NOTIFY changed)
    Q_PROPERTY(QString invalidLinkText READ invalidLinkText NOTIFY changed)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY changed)
    Q_PROPERTY(QString accountNotice READ accountNotice NOTIFY changed)

public:
    explicit SetNewPasswordScreenController(QObject *parent = nullptr);

    // The route's tokens; null (or anything but text) when the link had none.
    QVariant accessToken() const { return m_accessToken; }
    void setAccessToken(const QVariant &token);
    QVariant refreshToken() const { return m_refreshToken; }
    void setRefreshToken(const QVariant &token);
    bool validating() const { return m_validating; }
    bool linkValid() const { return m_linkValid; }
    // The error state's text.
    QString invalidLinkText() const;
    QString accountEmail() const { return m_accountEmail; }
    QString accountNotice() const;

    void classBegin() override {}
    // Checks the link once the screen's arguments are set.
    void componentComplete() override;

    Q_INVOKABLE void resetPassword(const QString &password, const QString &confirmation);
    Q_INVOKABLE void requestNewLink();
    Q_INVOKABLE void backToSignIn();

    QCoro::Task<> _validate(QString accessToken, QString refreshToken);
    QCoro::Task<> _resetPassword(QString password);

signals:
    void tokensChanged();

private:
    QVariant m_accessToken;
    QVariant m_refreshToken;
    bool m_validating = true;
    bool m_linkValid = false;
    // The checked link's session (renewed when its access token runs out while the form is open).
    std::optional<BackendSession> m_link;
    QString m_previousEmail;
    QString m_accountEmail;
};
