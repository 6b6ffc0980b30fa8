#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QUrl>
#include <functional>

// The sign-in screen: busy state, error text, the password's visibility, and the
// "Forgot Password?" hand-off to the website with its in-app fall-back dialog.
class LoginScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY changed)
    Q_PROPERTY(bool resetSending READ resetSending NOTIFY resetChanged)
    Q_PROPERTY(bool resetSent READ resetSent NOTIFY resetChanged)
    Q_PROPERTY(QString resetError READ resetError NOTIFY resetChanged)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)

public:
    explicit LoginScreenController(QObject *parent = nullptr);

    bool busy() const { return m_busy; }
    QString errorText() const { return m_errorText; }
    bool passwordHidden() const { return m_passwordHidden; }
    bool resetSending() const { return m_resetSending; }
    bool resetSent() const { return m_resetSent; }
    QString resetError() const { return m_resetError; }
    QString versionLine() const;

    Q_INVOKABLE void login(const QString &email, const QString &password);
    Q_INVOKABLE void togglePasswordHidden();
    Q_INVOKABLE void forgotPassword();
    Q_INVOKABLE void openSignUp();
    // The reset dialog. Opening it starts a fresh form, unless a send is still running: the
    // sending flag belongs to that send and is cleared only when it ends.
    Q_INVOKABLE void resetDialogOpened();
    Q_INVOKABLE void sendResetLink(const QString &email);

    QCoro::Task<> _login(QString email, QString password);
    QCoro::Task<> _sendResetLink(QString email);

signals:
    void changed();
    void resetChanged();
    // The website could not be opened: the screen shows its reset dialog.
    void showResetDialog();

private:
    bool m_busy = false;
    QString m_errorText;
    bool m_passwordHidden = true;
    bool m_resetSending = false;
    bool m_resetSent = false;
    QString m_resetError;
};
