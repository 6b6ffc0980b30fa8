/*
 * Combines live sign-in state from the auth service with an e-mail and profile cached by load().
 * Loading runs once after construction and again when the editor returns. Sign-out is a static
 * flow bound to a screen pointer, so another screen can run it with its own failure text. Each
 * coroutine checks that its screen still exists before going on after a wait.
 */
#include "ProfileScreenController.h"

#include "core/AppException.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/services/account/AuthService.h"
#include "core/utils/LogCategories.h"

#include <QDebug>
#include <QPointer>

ProfileScreenController::ProfileScreenController(QObject *parent) : QObject(parent)
{
    // Forwards the signal so that signedIn is read again; it does not reload the cached e-mail or
    // profile.
    connect(AuthService::instance(), &AuthService::changed, this, &ProfileScreenController::authChanged);
    QMetaObject::invokeMethod(this, [this] { load(); }, Qt::QueuedConnection);
}

bool ProfileScreenController::signedIn() const
{
    return AuthService::instance()->hasUser();
}

QVariant ProfileScreenController::avatarUrl() const
{
    if (m_profile && m_profile->avatarUrl)
        return *m_profile->avatarUrl;
    return QVariant();
}

QString ProfileScreenController::displayNameFor(const std::optional<Profile> &profile,
                                                const std::optional<QString> &email)
{
    // A profile wins even when its name is empty.
    if (profile)
        return profile->name;
    if (email)
        return email->section(QLatin1Char('@'), 0, 0);
    return QStringLiteral("User");
}

QCoro::Task<> ProfileScreenController::load()
{
    QPointer<ProfileScreenController> self(this);
    try {
        const auto user = AuthService::instance()->signedInUser();
        if (user) {
            m_email = user->email;
            // Announced before the request, so the e-mail can be shown while the profile row is
            // still on its way.
            emit stateChanged();
            const auto map = co_await AuthService::instance()->getUserProfile();
            if (!self)
                co_return;
            // When no row is returned, the profile from an earlier load stays.
            if (map)
                m_profile = Profile::fromJson(*map);
        }
    } catch (...) {
        qCWarning(lcProfile).noquote() << "ProfileScreen - error loading profile:" << errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Reached after success, failure and when nobody is signed in. Nothing sets the flag back to
    // true, so a reload after editing keeps the present content on screen.
    m_loading = false;
    emit stateChanged();
}

void ProfileScreenController::signIn()
{
    Navigator::instance()->clearAndPushNamed(QStringLiteral("/login"));
}

QCoro::QmlTask ProfileScreenController::editProfile()
{
    return openEditor();
}

QCoro::Task<> ProfileScreenController::openEditor()
{
    QPointer<ProfileScreenController> self(this);
    // Without a profile the editor gets an invalid variant and opens with empty fields.
    QVariantMap props{{QStringLiteral("profile"), m_profile ? QVariant(m_profile->toJson()) : QVariant()}};
    // The result is ignored: the profile is reloaded whether the editor saved or was left with its
    // back button.
    co_await Navigator::instance()->pushForResult(QStringLiteral("ProfileEditorScreen"), props);
    if (!self)
        co_return;
    co_await load();
}

void ProfileScreenController::openWatchlist()
{
    Navigator::instance()->pushNamed(QStringLiteral("/watchlist"));
}

void ProfileScreenController::openHistory()
{
    Navigator::instance()->pushNamed(QStringLiteral("/history"));
}

void ProfileScreenController::openDownloads()
{
    Navigator::instance()->push(QStringLiteral("DownloadsScreen"));
}

QCoro::QmlTask ProfileScreenController::signOut()
{
    return confirmAndSignOut();
}

Messenger::Dialog ProfileScreenController::signOutDialog()
{
    Messenger::Dialog d;
    d.title = QStringLiteral("Sign Out");
    d.text = QStringLiteral("Are you sure you want to sign out?");
    d.actions = {QStringLiteral("Cancel"), QStringLiteral("Sign Out")};
    d.icon = QStringLiteral("logout");
    d.iconColor = Messenger::failure();
    // Matches the actions by position; the invalid colour gives "Cancel" none of its own.
    d.actionColors = {QColor(), Messenger::failure()};
    return d;
}

QCoro::Task<> ProfileScreenController::confirmAndSignOut()
{
    return signOutFlow(this, QStringLiteral("Error signing out: "));
}

// Both parameters are taken by value because the coroutine outlives the caller's arguments while
// it waits.
QCoro::Task<> ProfileScreenController::signOutFlow(QPointer<QObject> screen, QString failurePrefix)
{
    const bool confirmed = co_await Messenger::instance()->confirm(signOutDialog());
    // If the screen has gone by the time the answer comes, even a confirmed sign-out is not
    // carried out.
    if (!screen || !confirmed)
        co_return;
    // Kept until after the screen check, so a closed screen neither shows a snack bar nor
    // navigates, whichever way the sign-out ended.
    std::exception_ptr failure;
    try {
        co_await AuthService::instance()->signOut();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!screen)
        co_return;
    if (failure) {
        Messenger::SnackBar bar;
        bar.text = failurePrefix + errorText(failure);
        bar.color = Messenger::failure();
        bar.icon = QStringLiteral("error_outline");
        Messenger::instance()->showSnackBar(bar);
        co_return;
    }
    Navigator::instance()->clearAndPushNamed(QStringLiteral("/login"));
}
