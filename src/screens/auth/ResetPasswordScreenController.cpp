/*
 * Sends a password reset email and switches the screen between its form and its sent state. One
 * flag, m_emailSent, picks both title and subtitle: it turns true only after the service call
 * succeeds, and sendAgain turns it back. The address is checked before a request starts, and
 * m_loading keeps a second request out while one runs.
 */
#include "ResetPasswordScreenController.h"

#include "PasswordResetRules.h"
#include "core/AppException.h"
#include "core/navigation/Navigator.h"
#include "core/services/account/AuthService.h"
#include "core/utils/Coro.h"

#include <QPointer>

ResetPasswordScreenController::ResetPasswordScreenController(QObject *parent) : QObject(parent) {}

QString ResetPasswordScreenController::title() const
{
    return m_emailSent ? QStringLiteral("Check Your Email") : QStringLiteral("Reset Password");
}

QString ResetPasswordScreenController::subtitle() const
{
    return m_emailSent
        ? QStringLiteral("We've sent a password reset email to your inbox. Click the reset link in the email to "
                         "open our website where you can set your new password, then return to the app to sign in.")
        : QStringLiteral("Enter your email address and we'll send you a reset link to set a new password.");
}

QString ResetPasswordScreenController::helpText() const
{
    return QStringLiteral("• Check your spam/junk folder\n• Make sure you entered the correct email\n"
                          "• The reset link expires in 1 hour\n• Contact support if you continue having issues");
}

void ResetPasswordScreenController::sendResetLink(const QString &email)
{
    if (m_loading)
        return;
    // The check sees the raw input, while the request gets the trimmed one. A pass stores an empty
    // text, which clears the message of an earlier failure.
    m_emailError = PasswordResetRules::validateEmail(email);
    if (!m_emailError.isEmpty()) {
        emit changed();
        return;
    }
    Coro::detach(_sendResetLink(email.trimmed()), "password reset request");
}

QCoro::Task<> ResetPasswordScreenController::_sendResetLink(QString email)
{
    // The screen may be closed during the await; after a resume its members are touched only if it
    // still exists.
    QPointer<ResetPasswordScreenController> self(this);
    m_loading = true;
    m_successText.clear();
    m_errorText.clear();
    emit changed();
    try {
        co_await AuthService::instance()->resetPassword(email);
        if (!self)
            co_return;
        m_emailSent = true;
        m_successText = QStringLiteral("Password reset email sent! Check your inbox and click the reset link to open "
                                       "our website and set your new password.");
    } catch (...) {
        const QString text = ::errorText(std::current_exception());
        if (!self)
            co_return;
        // m_emailSent is left alone here, so a failed first request keeps the form and its "Reset
        // Password" title.
        m_errorText = PasswordResetRules::resetRequestFailure(text);
    }
    m_loading = false;
    emit changed();
}

void ResetPasswordScreenController::sendAgain()
{
    // Only brings the form back; the next email goes out when sendResetLink is called.
    m_emailSent = false;
    m_successText.clear();
    m_errorText.clear();
    emit changed();
}

void ResetPasswordScreenController::close()
{
    // Opened from an invalid recovery link the screen is alone on the stack: closing it leads
    // to sign-in rather than nowhere.
    Navigator *navigator = Navigator::instance();
    // At depth 2 the pop uncovers the screen below; at depth 1 there is none to uncover.
    if (navigator->depth() > 1)
        navigator->pop();
    else
        navigator->clearAndPushNamed(QStringLiteral("/login"));
}
