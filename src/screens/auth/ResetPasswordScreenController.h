/*
 * Gives QML the state of the reset request as read-only properties and its actions as invokable
 * methods. The changing properties share one notify signal, so a single changed() makes bindings
 * to them read again, and a method must emit it after altering a member.
 */
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>

// The reset request: asks the backend to send a password-recovery e-mail, then shows where to
// look for it. "Send again" returns to the form without sending.
class ResetPasswordScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool emailSent READ emailSent NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString successText READ successText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString helpText READ helpText CONSTANT)

public:
    explicit ResetPasswordScreenController(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool emailSent() const { return m_emailSent; }
    QString emailError() const { return m_emailError; }
    QString errorText() const { return m_errorText; }
    QString successText() const { return m_successText; }
    QString title() const;
    QString subtitle() const;
    QString helpText() const;

    Q_INVOKABLE void sendResetLink(const QString &email);
    Q_INVOKABLE void sendAgain();
    Q_INVOKABLE void close();

    QCoro::Task<> _sendResetLink(QString email);

signals:
    void changed();

private:
    // Set while a request runs; sendResetLink() does nothing as long as it is true.
    bool m_loading = false;
    bool m_emailSent = false;
    // Holds the result of the local e-mail check, whereas m_errorText holds the mapped failure of
    // the request itself.
    QString m_emailError;
    QString m_errorText;
    QString m_successText;
};
