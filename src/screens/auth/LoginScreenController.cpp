/*
 * Runs sign-in and the password reset request as coroutines started from plain methods that QML
 * can call. The starting method drops the call while its own flag is set; the coroutine then
 * raises that flag, awaits the service, stores a text or moves to another route, and lowers the
 * flag. Sign-in state is announced through changed and reset state through resetChanged, so the
 * two can run side by side.
 */
#include "LoginScreenController.h"

#include "AuthErrorMessages.h"
#include "core/AppException.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/utils/LogCategories.h"
#include "core/utils/Urls.h"
#include "core/platform/AppVersion.h"
#include "core/platform/UrlLauncher.h"
#include "core/services/account/AuthService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/Coro.h"

#include <QDebug>
#include <QPointer>

LoginScreenController::LoginScreenController(QObject *parent) : QObject(parent) {}

QString LoginScreenController::versionLine() const
{
    return QStringLiteral("Version ") + AppVersion::versionName();
}

void LoginScreenController::login(const QString &email, const QString &password)
{
    if (m_busy)
        return;
    // The task runs at once up to its first suspension, so m_busy is already true when this call
    // returns and a double click starts one sign-in.
    Coro::detach(_login(email.trimmed(), password.trimmed()), "sign-in");
}

// Takes its strings by value: the coroutine outlives login(), whose trimmed temporaries are gone
// when the reply arrives.
QCoro::Task<> LoginScreenController::_login(QString email, QString password)
{
    // Turns null if the screen is destroyed during the await, so it is tested after a resume
    // before members are touched.
    QPointer<LoginScreenController> self(this);
    m_busy = true;
    m_errorText.clear();
    emit changed();
    try {
        const AuthResponse result = co_await AuthService::instance()->signIn(email, password);
        if (!self)
            co_return;
        if (result.user) {
            Navigator::instance()->replaceNamed(QStringLiteral("/home"));
        } else {
            m_errorText = QStringLiteral("Incorrect email or password.");
        }
    } catch (...) {
        // The leading :: is needed because the member errorText() hides the free function.
        const QString text = ::errorText(std::current_exception());
        if (!self)
            co_return;
        m_errorText = AuthErrorMessages::signIn(text);
    }
    // Replacing the route may have taken this screen down, so the pointer is tested once more.
    if (!self)
        co_return;
    m_busy = false;
    emit changed();
}

void LoginScreenController::togglePasswordHidden()
{
    m_passwordHidden = !m_passwordHidden;
    emit changed();
}

void LoginScreenController::forgotPassword()
{
    const QUrl url(Urls::join(AppConfig::instance().websiteBaseUrl(), QStringLiteral("forgot-password")));
    bool opened = false;
    try {
        // An empty base address stops before launch; that, a false result and an exception all
        // lead to the dialog.
        opened = !AppConfig::instance().websiteBaseUrl().isEmpty() && UrlLauncher::launch(url);
        if (!opened)
            qCDebug(lcAuth).noquote() << "Could not launch" << url.toString();
    } catch (...) {
        opened = false;
    }
    if (!opened)
        emit showResetDialog();
}

void LoginScreenController::openSignUp()
{
    Navigator::instance()->pushNamed(QStringLiteral("/signup"));
}

void LoginScreenController::resetDialogOpened()
{
    // A send still running owns the dialog's state: the reopened dialog shows it sending, takes
    // no second send and shows its outcome when it ends.
    if (m_resetSending)
        return;
    m_resetSent = false;
    m_resetError.clear();
    emit resetChanged();
}

void LoginScreenController::sendResetLink(const QString &email)
{
    if (m_resetSending)
        return;
    Coro::detach(_sendResetLink(email.trimmed()), "password reset request");
}

QCoro::Task<> LoginScreenController::_sendResetLink(QString email)
{
    QPointer<LoginScreenController> self(this);
    if (email.isEmpty()) {
        m_resetError = QStringLiteral("Please enter your email address");
        emit resetChanged();
        co_return;
    }
    m_resetSending = true;
    m_resetError.clear();
    emit resetChanged();
    try {
        co_await SupabaseService::resetPassword(email);
        if (!self)
            co_return;
        m_resetSent = true;
    } catch (...) {
        const QString text = ::errorText(std::current_exception());
        if (!self)
            co_return;
        // For example, "Exception: Too many requests" is shown as "Too many requests".
        m_resetError = QString(text).remove(QStringLiteral("Exception: "));
    }
    m_resetSending = false;
    emit resetChanged();
}
