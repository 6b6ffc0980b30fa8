/*
 * Checks the tokens of a recovery link, then sets the account's new password with the session that
 * check returned. componentComplete starts the check; its outcome in m_link and m_linkValid
 * decides whether resetPassword may go on to save and schedule the move to sign-in. Both
 * coroutines report failures through m_errorText, which the invalid-link text and the form share.
 */
#include "SetNewPasswordScreenController.h"

#include "PasswordResetRules.h"
#include "core/AppException.h"
#include "core/backend/AuthClient.h"
#include "core/navigation/Navigator.h"
#include "core/services/account/AuthService.h"
#include "core/utils/Coro.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

SetNewPasswordScreenController::SetNewPasswordScreenController(QObject *parent) : PasswordFormController(parent) {}

namespace {
bool isText(const QVariant &v)
{
    // Looks at the stored type, not at whether it converts: a null variant or a number fails,
    // while an empty string passes.
    return v.metaType().id() == QMetaType::QString;
}
} // namespace

void SetNewPasswordScreenController::setAccessToken(const QVariant &token)
{
    if (m_accessToken == token)
        return;
    m_accessToken = token;
    emit tokensChanged();
}

void SetNewPasswordScreenController::setRefreshToken(const QVariant &token)
{
    if (m_refreshToken == token)
        return;
    m_refreshToken = token;
    emit tokensChanged();
}

QString SetNewPasswordScreenController::invalidLinkText() const
{
    return m_errorText.isEmpty() ? QStringLiteral("The reset link has expired or is invalid.") : m_errorText;
}

QString SetNewPasswordScreenController::accountNotice() const
{
    if (m_accountEmail.isEmpty())
        return {};
    // Case is ignored, so the same address in other capitals does not count as a second account.
    // With nobody signed in, the shorter notice below is used.
    if (!m_previousEmail.isEmpty() && m_previousEmail.compare(m_accountEmail, Qt::CaseInsensitive) != 0)
        return QStringLiteral("This link changes the password of %1. You stay signed in as %2, whose password "
                              "stays as it is.")
            .arg(m_accountEmail, m_previousEmail);
    return QStringLiteral("Changing the password for %1").arg(m_accountEmail);
}

void SetNewPasswordScreenController::componentComplete()
{
    // One token that is not text is enough to end here, with no request made.
    if (!isText(m_accessToken) || !isText(m_refreshToken)) {
        m_validating = false;
        m_errorText = QStringLiteral("Invalid reset link. Please request a new password reset.");
        emit changed();
        return;
    }
    Coro::detach(_validate(m_accessToken.toString(), m_refreshToken.toString()), "reset link check");
}

QCoro::Task<> SetNewPasswordScreenController::_validate(QString accessToken, QString refreshToken)
{
    QPointer<SetNewPasswordScreenController> self(this);
    // Read before the await, so the notice compares the link's account with whoever was signed in
    // when the check began.
    m_previousEmail = AuthService::instance()->currentEmail();
    try {
        const BackendSession link = co_await AuthService::instance()->validateResetToken(accessToken, refreshToken);
        if (!self)
            co_return;
        // Stored together with m_linkValid, which resetPassword requires; that is why
        // _resetPassword can dereference m_link without testing it.
        m_link = link;
        m_linkValid = true;
        m_accountEmail = link.user.email;
    } catch (...) {
        if (!self)
            co_return;
        m_errorText = QStringLiteral("Reset link has expired or is invalid. Please request a new password reset.");
    }
    m_validating = false;
    emit changed();
}

void SetNewPasswordScreenController::resetPassword(const QString &password, const QString &confirmation)
{
    // A success text means the password is already changed and the redirect is pending, so a
    // second save is refused during the pause.
    if (m_saving || !m_successText.isEmpty())
        return;
    // Runs before the link test, so the messages under the inputs are updated even when the link
    // is not valid.
    const bool ok = checkInputs(password, confirmation);
    if (!ok || !m_linkValid)
        return;
    Coro::detach(_resetPassword(password.trimmed()), "password reset");
}

QCoro::Task<> SetNewPasswordScreenController::_resetPassword(QString password)
{
    QPointer<SetNewPasswordScreenController> self(this);
    m_saving = true;
    m_errorText.clear();
    m_successText.clear();
    emit changed();
    try {
        if (AuthClient::isExpiring(*m_link)) {
            // Left open past the access token's lifetime: the refresh token renews the pair, which
            // is kept for another attempt (the server takes each refresh token once).
            const BackendSession renewed =
                co_await AuthService::instance()->validateResetToken(m_link->accessToken, m_link->refreshToken);
            if (!self)
                co_return;
            m_link = renewed;
        }
        co_await AuthService::instance()->confirmPasswordReset(password, m_link->accessToken);
        if (!self)
            co_return;
        m_successText = QStringLiteral("Password reset successfully! Redirecting to login...");
        // With this as its context, the timer's call is dropped if the screen is destroyed during
        // the pause.
        QTimer::singleShot(m_redirectDelayMs, this,
                           [] { Navigator::instance()->clearAndPushNamed(QStringLiteral("/login")); });
    } catch (...) {
        const QString text = ::errorText(std::current_exception());
        if (!self)
            co_return;
        // The success text stays empty on failure, so the user can try again, using the renewed
        // session if there was one.
        m_errorText = PasswordResetRules::setNewPasswordFailure(text);
    }
    m_saving = false;
    emit changed();
}

void SetNewPasswordScreenController::requestNewLink()
{
    // The request screen ends up alone on the stack, so its close() leads to sign-in.
    Navigator::instance()->clearAndPushNamed(QStringLiteral("/resetPassword"));
}

void SetNewPasswordScreenController::backToSignIn()
{
    // Leaving this way is refused while a save runs, so its outcome can still be shown.
    if (m_saving)
        return;
    Navigator::instance()->clearAndPushNamed(QStringLiteral("/login"));
}
