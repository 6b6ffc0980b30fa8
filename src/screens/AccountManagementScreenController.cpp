/*
 * Fills an account page with the signed-in user's e-mail and with text sizes and colour roles, and
 * passes its buttons on to the navigator and to the shared sign-out flow. Construction queues
 * load, which refreshes the profile, stores the e-mail, ends the loading state and emits
 * stateChanged. The look map has no state here: it is worked out from ContrastSettings at each
 * read, and lookChanged tells QML to read it again.
 */
#include "AccountManagementScreenController.h"

#include "core/AppException.h"
#include "core/navigation/Navigator.h"
#include "core/services/account/AuthService.h"
#include "core/services/device/ContrastSettings.h"
#include "core/utils/LogCategories.h"
#include "screens/profile/ProfileScreenController.h"

#include <QDebug>
#include <QPointer>

AccountManagementScreenController::AccountManagementScreenController(QObject *parent) : QObject(parent)
{
    connect(ContrastSettings::instance(), &ContrastSettings::changed, this,
            &AccountManagementScreenController::lookChanged);
    // The queued call runs load from the event loop, after the constructor has returned and QML
    // has had a chance to bind to stateChanged.
    QMetaObject::invokeMethod(this, [this] { load(); }, Qt::QueuedConnection);
}

QVariantMap AccountManagementScreenController::look() const
{
    const ContrastSettings *s = ContrastSettings::instance();
    return lookFor(s->highContrast(), s->largeText());
}

// Depends on its two flags alone. Large text changes only sizes (24 becomes 28 for the title) and
// high contrast only roles, so the two combine freely.
QVariantMap AccountManagementScreenController::lookFor(bool highContrast, bool largeText)
{
    return QVariantMap{
        {QStringLiteral("titleSize"), largeText ? 28 : 24},
        {QStringLiteral("sectionTitleSize"), largeText ? 22 : 18},
        {QStringLiteral("actionTitleSize"), largeText ? 20 : 16},
        {QStringLiteral("actionSubtitleSize"), largeText ? 16 : 14},
        {QStringLiteral("infoLabelSize"), largeText ? 16 : 14},
        {QStringLiteral("infoValueSize"), largeText ? 18 : 16},
        {QStringLiteral("accentRole"), highContrast ? QStringLiteral("highContrastAccent") : QStringLiteral("accent")},
        {QStringLiteral("valueRole"), highContrast ? QStringLiteral("highContrastAccent") : QStringLiteral("textPrimary")},
        {QStringLiteral("destructiveRole"), QStringLiteral("failure")},
    };
}

QCoro::Task<> AccountManagementScreenController::load()
{
    QPointer<AccountManagementScreenController> self(this);
    const auto user = AuthService::instance()->signedInUser();
    if (!user)
        co_return;
    try {
        co_await AuthService::instance()->getUserProfile();
        // The page can be closed during the request, so members are touched only after this check.
        if (!self)
            co_return;
        // The user is read again because the profile request may have updated it; the earlier copy
        // serves if nobody is signed in by now.
        const auto now = AuthService::instance()->signedInUser();
        m_email = now ? now->email : user->email;
    } catch (...) {
        qCWarning(lcProfile).noquote() << "AccountManagement - load error:" << errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Reached after a failed request too: the spinner stops and emailText falls back to "Not
    // available".
    m_loading = false;
    emit stateChanged();
}

void AccountManagementScreenController::changePassword()
{
    Navigator::instance()->pushNamed(QStringLiteral("/updatePassword"));
}

void AccountManagementScreenController::resetPassword()
{
    Navigator::instance()->pushNamed(QStringLiteral("/resetPassword"));
}

void AccountManagementScreenController::back()
{
    Navigator::instance()->pop();
}

QCoro::QmlTask AccountManagementScreenController::signOut()
{
    return confirmAndSignOut();
}

QCoro::Task<> AccountManagementScreenController::confirmAndSignOut()
{
    return ProfileScreenController::signOutFlow(this, QStringLiteral("Failed to sign out: "));
}
