#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>

// The sign-up screen: the form's checks, the busy state, error and success texts and the two
// independent visibility toggles.
class SignUpScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString successText READ successText NOTIFY changed)
    Q_PROPERTY(bool passwordHidden READ passwordHidden NOTIFY changed)
    Q_PROPERTY(bool confirmationHidden READ confirmationHidden NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)

public:
    explicit SignUpScreenController(QObject *parent = nullptr);

    bool busy() const { return m_busy; }
    QString errorText() const { return m_errorText; }
    QString successText() const { return m_successText; }
    bool passwordHidden() const { return m_passwordHidden; }
    bool confirmationHidden() const { return m_confirmationHidden; }
    QString versionLine() const;

    Q_INVOKABLE void signUp(const QString &email, const QString &password, const QString &confirmation);
    Q_INVOKABLE void togglePasswordHidden();
    Q_INVOKABLE void toggleConfirmationHidden();
    Q_INVOKABLE void backToSignIn();

    QCoro::Task<> _signUp(QString email, QString password, QString confirmation);

    // How long the success text stays before the main shell opens (tests shorten it).
    static int &successPauseMs();

signals:
    void changed();

private:
    bool m_busy = false;
    QString m_errorText;
    QString m_successText;
    bool m_passwordHidden = true;
    bool m_confirmationHidden = true;
};
