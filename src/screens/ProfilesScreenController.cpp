/*
 * Turns the signed-in user's single backend row into a list that can be drawn, added to, edited
 * and deleted by index. The QML entry points wrap coroutines, and those end in load(), which
 * replaces m_profiles as a whole and emits stateChanged. Work can outlast the screen, so each
 * coroutine takes a QPointer to the controller before it waits and tests it before touching a
 * member again.
 */
#include "ProfilesScreenController.h"

#include "core/AppException.h"
#include "core/navigation/Navigator.h"
#include "core/services/account/AuthService.h"
#include "core/services/catalogue/DataService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/LogCategories.h"

#include <QDebug>
#include <QPointer>

ProfilesScreenController::ProfilesScreenController(QObject *parent) : QObject(parent)
{
    // Queued, so the first load starts from the event loop, after construction has finished and
    // the creator could connect to the signals.
    QMetaObject::invokeMethod(this, [this] { load(); }, Qt::QueuedConnection);
}

QVariantList ProfilesScreenController::profileRows() const
{
    QVariantList out;
    for (const Profile &p : m_profiles) {
        out.append(QVariantMap{{QStringLiteral("id"), p.id},
                               {QStringLiteral("name"), p.name},
                               {QStringLiteral("role"), p.role},
                               {QStringLiteral("avatarUrl"), p.avatarUrl.value_or(QString())},
                               {QStringLiteral("pictureUrl"), pictureUrl(p)}});
    }
    return out;
}

QString ProfilesScreenController::pictureUrl(const Profile &profile)
{
    const QString url = profile.avatarUrl.value_or(QString());
    // The prefix test covers both http and https and is case-sensitive; an avatar id such as
    // "avatar3" gives an empty string.
    return url.startsWith(QLatin1String("http")) ? url : QString();
}

bool ProfilesScreenController::canAdd() const
{
    return AuthService::instance()->signedInUser().has_value();
}

QCoro::Task<> ProfilesScreenController::load()
{
    QPointer<ProfilesScreenController> self(this);
    const auto user = AuthService::instance()->signedInUser();
    if (!user)
        co_return;
    QList<Profile> profiles;
    try {
        const auto row = co_await DataService::fetchUserProfile(user->id);
        if (row)
            profiles.append(Profile::fromJson(*row));
    } catch (...) {
        qCWarning(lcProfile).noquote() << "ProfilesScreen - error loading profiles:" << errorText(std::current_exception());
        // A failed read ends in an empty list, not the earlier one, because the local list
        // replaces m_profiles below.
        profiles.clear();
    }
    if (!self)
        co_return;
    m_profiles = profiles;
    m_loading = false;
    emit stateChanged();
}

QCoro::QmlTask ProfilesScreenController::add(const QString &name)
{
    return addProfile(name);
}

// The name is taken by value because the coroutine can still run after the caller's string is
// gone.
QCoro::Task<> ProfilesScreenController::addProfile(QString name)
{
    QPointer<ProfilesScreenController> self(this);
    const auto user = AuthService::instance()->signedInUser();
    if (!user || m_adding)
        co_return;
    Profile profile;
    profile.id = user->id;
    profile.name = name; // as typed, possibly empty
    profile.role = QStringLiteral("user");
    // Set before the first wait, so a second call made during the write stops at the check above.
    m_adding = true;
    emit stateChanged();
    bool ok = true;
    try {
        co_await SupabaseService::updateProfile(profile);
    } catch (...) {
        qCWarning(lcProfile).noquote() << "ProfilesScreen - error adding profile:" << errorText(std::current_exception());
        ok = false;
    }
    if (!self)
        co_return;
    m_adding = false;
    emit stateChanged();
    if (!ok)
        co_return;
    emit addFinished();
    co_await load();
}

QCoro::QmlTask ProfilesScreenController::edit(int index)
{
    return editProfile(index);
}

QCoro::Task<> ProfilesScreenController::editProfile(int index)
{
    if (index < 0 || index >= m_profiles.size())
        co_return;
    QPointer<ProfilesScreenController> self(this);
    // The profile is copied into the arguments before the wait. The editor's result is not looked
    // at: the list is read again however it closes.
    co_await Navigator::instance()->pushForResult(QStringLiteral("ProfileEditorScreen"),
                                                  QVariantMap{{QStringLiteral("profile"), m_profiles.at(index).toJson()}});
    if (!self)
        co_return;
    co_await load();
}

QCoro::QmlTask ProfilesScreenController::remove(int index)
{
    return deleteProfile(index);
}

QCoro::Task<> ProfilesScreenController::deleteProfile(int index)
{
    if (index < 0 || index >= m_profiles.size())
        co_return;
    QPointer<ProfilesScreenController> self(this);
    // Copied before the wait, since a load() finishing meanwhile replaces m_profiles and the index
    // could then mean another row.
    const QString id = m_profiles.at(index).id;
    try {
        co_await SupabaseService::deleteProfile(id);
    } catch (...) {
        qCWarning(lcProfile).noquote() << "ProfilesScreen - error deleting profile:" << errorText(std::current_exception());
        co_return;
    }
    if (!self)
        co_return;
    co_await load();
}
