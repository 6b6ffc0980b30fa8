/*
 * Holds the state shared by the new-password forms and leaves the rules themselves to
 * PasswordResetRules. The visibility toggles and the input check all finish in refreshChecklist(),
 * which emits the change signal for them.
 */
#include "PasswordFormController.h"

#include "PasswordResetRules.h"

PasswordFormController::PasswordFormController(QObject *parent)
    : QObject(parent), m_redirectDelayMs(PasswordResetRules::kRedirectDelayMs)
{
}

void PasswordFormController::setRedirectDelayMs(int ms)
{
    // Setting the same value emits nothing, so bindings are not re-evaluated needlessly.
    if (m_redirectDelayMs == ms)
        return;
    m_redirectDelayMs = ms;
    emit changed();
}

void PasswordFormController::refreshChecklist(const QString &password, const QString &confirmation)
{
    m_lengthMet = PasswordResetRules::hasMinimumLength(password);
    m_lettersDigitsMet = PasswordResetRules::hasLetterAndDigit(password);
    m_matchMet = PasswordResetRules::passwordsMatch(password, confirmation);
    emit changed();
}

void PasswordFormController::toggleNewPasswordHidden(const QString &password, const QString &confirmation)
{
    m_newHidden = !m_newHidden;
    refreshChecklist(password, confirmation);
}

void PasswordFormController::toggleConfirmationHidden(const QString &password, const QString &confirmation)
{
    m_confirmHidden = !m_confirmHidden;
    refreshChecklist(password, confirmation);
}

bool PasswordFormController::checkInputs(const QString &password, const QString &confirmation)
{
    // Both checks run even if the first fails, so both messages can show together. They are stored
    // before refreshChecklist(), whose signal announces them.
    m_newError = PasswordResetRules::validateNewPassword(password);
    m_confirmError = PasswordResetRules::validateConfirmation(confirmation, password);
    refreshChecklist(password, confirmation);
    return m_newError.isEmpty() && m_confirmError.isEmpty();
}
