#pragma once

#include "PasswordFormController.h"

#include <QCoroTask>
#include <QVariant>

// Changes the signed-in user's password. Given an access token (a reset), the screen uses the
// reset wording and offers no way back.
class UpdatePasswordScreenController : public PasswordFormController
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant accessToken READ accessToken WRITE setAccessToken NOTIFY wordingChanged)
    Q_PROPERTY(bool resetWording READ resetWording NOTIFY wordingChanged)
    Q_PROPERTY(QString title READ title NOTIFY wordingChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY wordingChanged)

public:
    explicit UpdatePasswordScreenController(QObject *parent = nullptr);

    QVariant accessToken() const { return m_accessToken; }
    void setAccessToken(const QVariant &token);
    bool resetWording() const;
    QString title() const;
    QString subtitle() const;

    Q_INVOKABLE void updatePassword(const QString &password, const QString &confirmation);
    Q_INVOKABLE void cancel();

    QCoro::Task<> _updatePassword(QString password);

signals:
    void wordingChanged();

private:
    QVariant m_accessToken;
};
