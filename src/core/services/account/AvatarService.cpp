#include "AvatarService.h"

#include "core/AppException.h"
#include "core/platform/PreferencesStore.h"
#include "core/utils/LogCategories.h"

#include <QDebug>

AvatarService *AvatarService::instance()
{
    static AvatarService *service = new AvatarService();
    return service;
}

AvatarService *AvatarService::create(QQmlEngine *, QJSEngine *)
{
    AvatarService *s = instance();
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

AvatarService::AvatarService(QObject *parent) : QObject(parent) {}

void AvatarService::saveAvatarId(const QString &id)
{
    try {
        auto &prefs = PreferencesStore::instance();
        prefs.setString(selectedAvatarKey(), id);
        prefs.remove(customAvatarKey());
        emit avatarSaved(id);
    } catch (...) {
        qCWarning(lcProfile).noquote() << "Error saving avatar ID:" << errorText(std::current_exception());
    }
}

std::optional<QString> AvatarService::getCurrentAvatarId() const
{
    try {
        return PreferencesStore::instance().getString(selectedAvatarKey());
    } catch (...) {
        qCWarning(lcProfile).noquote() << "Error getting avatar ID:" << errorText(std::current_exception());
        return std::nullopt;
    }
}

std::optional<QString> AvatarService::getCurrentAvatarUrl() const
{
    try {
        return PreferencesStore::instance().getString(customAvatarKey());
    } catch (...) {
        qCWarning(lcProfile).noquote() << "Error getting avatar URL:" << errorText(std::current_exception());
        return std::nullopt;
    }
}

bool AvatarService::hasSelectedAvatar() const
{
    try {
        return getCurrentAvatarId().has_value() || getCurrentAvatarUrl().has_value();
    } catch (...) {
        qCWarning(lcProfile).noquote() << "Error checking avatar selection:" << errorText(std::current_exception());
        return false;
    }
}

void AvatarService::setDefaultAvatarIfNeeded()
{
    try {
        if (!hasSelectedAvatar())
            saveAvatarId(QStringLiteral("avatar_1"));
    } catch (...) {
        qCWarning(lcProfile).noquote() << "Error setting default avatar:" << errorText(std::current_exception());
    }
}
