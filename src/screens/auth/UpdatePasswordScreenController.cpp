/*
 * Changes the current user's password and then moves on to /home. updatePassword checks the inputs
 * and starts the coroutine _updatePassword, which reports through the inherited saving, error and
 * success fields. The type of the access token selects the wording of title and subtitle.
 */
#include "UpdatePasswordScreenController.h"

#include "PasswordResetRules.h"
#include "core/AppException.h"
#include "core/navigation/Navigator.h"
#include "core/services/account/AuthService.h"
#include "core/utils/Coro.h"

#include <QPointer>
#include <QTimer>

UpdatePasswordScreenController::UpdatePasswordScreenController(QObject *parent) : PasswordFormController(parent) {}

void UpdatePasswordScreenController::setAccessToken(const QVariant &token)
{
    m_accessToken = token;
    emit wordingChanged();
}

bool UpdatePasswordScreenController::resetWording() const
{
    // Tests the type, not the content: even an empty string selects the reset wording, while an
    // unset value does not.
    return m_accessToken.metaType().id() == QMetaType::QString;
}

QString UpdatePasswordScreenController::title() const
{
    return resetWording() ? QStringLiteral("Set New Password") : QStringLiteral("Update Password");
}

QString UpdatePasswordScreenController::subtitle() const
{
    return resetWording() ? QStringLiteral("Please enter your new password below")
                          : QStringLiteral("Enter your new password");
}

void UpdatePasswordScreenController::updatePassword(const QString &password, const QString &confirmation)
{
    // A success text also blocks a new request, because the redirect is then already pending.
    if (m_saving || !m_successText.isEmpty())
        return;
    if (!checkInputs(password, confirmation))
        return;
    Coro::detach(_updatePassword(password.trimmed()), "password update");
}

QCoro::Task<> UpdatePasswordScreenController::_updatePassword(QString password)
{
    QPointer<UpdatePasswordScreenController> self(this);
    m_saving = true;
    m_errorText.clear();
    m_successText.clear();
    emit changed();
    try {
        co_await AuthService::instance()->updatePassword(password);
        if (!self)
            co_return;
        m_successText = QStringLiteral("Password updated successfully!");
        // With this as the context object, the timer's function does not run once the controller
        // is destroyed.
        QTimer::singleShot(m_redirectDelayMs, this,
                           [] { Navigator::instance()->clearAndPushNamed(QStringLiteral("/home")); });
    } catch (...) {
        const QString text = ::errorText(std::current_exception());
        if (!self)
            co_return;
        m_errorText = PasswordResetRules::updatePasswordFailure(text);
    }
    // Both paths above have checked self, and nothing suspends in between.
    m_saving = false;
    emit changed();
}

void UpdatePasswordScreenController::cancel()
{
    if (m_saving)
        return;
    Navigator::instance()->pop();
}
