#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// The new-password form both password screens share: the two inputs' visibility, their check
// messages, the requirements checklist, the saving flag and the error and success texts.
// The checklist is worked out when the screen redraws (a visibility toggle, a save attempt),
// not on every keystroke: refreshChecklist takes the inputs at that moment.
class PasswordFormController : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool newPasswordHidden READ newPasswordHidden NOTIFY changed)
    Q_PROPERTY(bool confirmationHidden READ confirmationHidden NOTIFY changed)
    Q_PROPERTY(QString newPasswordError READ newPasswordError NOTIFY changed)
    Q_PROPERTY(QString confirmationError READ confirmationError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString successText READ successText NOTIFY changed)
    Q_PROPERTY(bool lengthMet READ lengthMet NOTIFY changed)
    Q_PROPERTY(bool lettersAndDigitsMet READ lettersAndDigitsMet NOTIFY changed)
    Q_PROPERTY(bool matchMet READ matchMet NOTIFY changed)
    Q_PROPERTY(int redirectDelayMs READ redirectDelayMs WRITE setRedirectDelayMs NOTIFY changed)

public:
    explicit PasswordFormController(QObject *parent = nullptr);

    bool saving() const { return m_saving; }
    bool newPasswordHidden() const { return m_newHidden; }
    bool confirmationHidden() const { return m_confirmHidden; }
    QString newPasswordError() const { return m_newError; }
    QString confirmationError() const { return m_confirmError; }
    QString errorText() const { return m_errorText; }
    QString successText() const { return m_successText; }
    bool lengthMet() const { return m_lengthMet; }
    bool lettersAndDigitsMet() const { return m_lettersDigitsMet; }
    bool matchMet() const { return m_matchMet; }
    int redirectDelayMs() const { return m_redirectDelayMs; }
    void setRedirectDelayMs(int ms);

    Q_INVOKABLE void toggleNewPasswordHidden(const QString &password, const QString &confirmation);
    Q_INVOKABLE void toggleConfirmationHidden(const QString &password, const QString &confirmation);
    Q_INVOKABLE void refreshChecklist(const QString &password, const QString &confirmation);

signals:
    void changed();

protected:
    // Runs the input checks (their messages show under the inputs); true when both pass.
    bool checkInputs(const QString &password, const QString &confirmation);

    bool m_saving = false;
    bool m_newHidden = true;
    bool m_confirmHidden = true;
    QString m_newError;
    QString m_confirmError;
    QString m_errorText;
    QString m_successText;
    bool m_lengthMet = false;
    bool m_lettersDigitsMet = false;
    bool m_matchMet = false;
    int m_redirectDelayMs;
};
