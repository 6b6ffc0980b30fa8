/*
 * Runs the account sign-up form of a QML screen. signUp trims the inputs and starts the coroutine
 * _signUp, which validates them, calls AuthService, shows the outcome and, on success, opens /home
 * after a pause. State changes are announced through the single signal changed. m_busy stays true
 * from the request to the end of that pause, and signUp ignores calls meanwhile.
 */
#include "SignUpScreenController.h"

#include "AuthErrorMessages.h"
#include "core/AppException.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppVersion.h"
#include "core/services/account/AuthService.h"
#include "core/utils/Coro.h"

#include <QPointer>

SignUpScreenController::SignUpScreenController(QObject *parent) : QObject(parent) {}

int &SignUpScreenController::successPauseMs()
{
    // One value for the whole process, handed out by reference so that a caller can overwrite it.
    static int ms = 2000;
    return ms;
}

QString SignUpScreenController::versionLine() const
{
    return QStringLiteral("Version ") + AppVersion::versionName();
}

void SignUpScreenController::signUp(const QString &email, const QString &password, const QString &confirmation)
{
    if (m_busy)
        return;
    Coro::detach(_signUp(email.trimmed(), password.trimmed(), confirmation.trimmed()), "sign-up");
}

QCoro::Task<> SignUpScreenController::_signUp(QString email, QString password, QString confirmation)
{
    // The screen can be destroyed during a co_await, so self is checked after each one before a
    // member is touched.
    QPointer<SignUpScreenController> self(this);
    const QString problem = AuthErrorMessages::validateSignUp(email, password, confirmation);
    if (!problem.isEmpty()) {
        m_errorText = problem;
        emit changed();
        co_return;
    }
    m_busy = true;
    m_errorText.clear();
    m_successText.clear();
    emit changed();
    try {
        const AuthResponse result = co_await AuthService::instance()->signUp(email, password);
        if (!self)
            co_return;
        if (!result.user) {
            m_errorText = QStringLiteral("Sign up failed.");
        } else {
            m_successText = QStringLiteral("Account created! Please check your email to confirm.");
            emit changed();
            co_await Coro::delay(successPauseMs());
            if (!self)
                co_return;
            Navigator::instance()->clearAndPushNamed(QStringLiteral("/home"));
        }
    } catch (...) {
        // The :: is needed: inside the class, the member errorText() hides the free function.
        const QString text = ::errorText(std::current_exception());
        if (!self)
            co_return;
        m_errorText = AuthErrorMessages::signUp(text);
    }
    // Also covers the navigation above having destroyed the screen.
    if (!self)
        co_return;
    m_busy = false;
    emit changed();
}

void SignUpScreenController::togglePasswordHidden()
{
    m_passwordHidden = !m_passwordHidden;
    emit changed();
}

void SignUpScreenController::toggleConfirmationHidden()
{
    m_confirmationHidden = !m_confirmationHidden;
    emit changed();
}

void SignUpScreenController::backToSignIn()
{
    Navigator::instance()->pop();
}
