/*
 * Keeps a provisional choice apart from the stored avatar id. Setting the current id or tapping a
 * tile moves the selection, and QML reads the options as maps built from the constants. Saving
 * works on a copy of the selected id, which goes to the service, the callback, the signal and the
 * navigator in that order.
 */
#include "AvatarSelectionScreenController.h"

#include "constants/AvatarConstants.h"
#include "core/navigation/Navigator.h"
#include "core/services/account/AvatarService.h"

#include <QPointer>

AvatarSelectionScreenController::AvatarSelectionScreenController(QObject *parent) : QObject(parent) {}

void AvatarSelectionScreenController::setCurrentAvatarId(const QString &id)
{
    // The current id starts empty, so setting an empty id first returns here and the selection
    // keeps its initial "avatar_1".
    if (id == m_currentAvatarId)
        return;
    m_currentAvatarId = id;
    emit currentAvatarIdChanged();
    // A new current id replaces a tile already picked.
    m_selectedId = id.isEmpty() ? AvatarConstants::defaultAvatarId() : id;
    emit selectionChanged();
}

QVariantMap AvatarSelectionScreenController::optionMap(const QString &id)
{
    const AvatarOption o = AvatarConstants::getAvatarById(id);
    return QVariantMap{{QStringLiteral("id"), o.id},
                       {QStringLiteral("name"), o.name},
                       {QStringLiteral("description"), o.description},
                       {QStringLiteral("assetUrl"), o.assetUrl()},
                       {QStringLiteral("color"), o.qcolor()}};
}

QVariantMap AvatarSelectionScreenController::selectedOption() const
{
    return optionMap(m_selectedId);
}

QVariantList AvatarSelectionScreenController::options() const
{
    QVariantList out;
    for (const AvatarOption &o : AvatarConstants::avatarOptions())
        out.append(optionMap(o.id));
    return out;
}

void AvatarSelectionScreenController::select(const QString &id)
{
    if (id == m_selectedId)
        return;
    m_selectedId = id;
    emit selectionChanged();
}

QCoro::QmlTask AvatarSelectionScreenController::save()
{
    return saveAvatar();
}

QCoro::Task<> AvatarSelectionScreenController::saveAvatar()
{
    if (m_saving)
        co_return;
    // Handlers of savingChanged may destroy this object, so the pointer is tested before members
    // are touched again.
    QPointer<AvatarSelectionScreenController> self(this);
    const QString id = m_selectedId;
    m_saving = true;
    emit savingChanged();
    AvatarService::instance()->saveAvatarId(id);
    if (!self)
        co_return;
    m_saving = false;
    emit savingChanged();
    if (m_callback)
        m_callback(id);
    emit avatarChosen(id);
    Navigator::instance()->pop(id);
}

void AvatarSelectionScreenController::back()
{
    Navigator::instance()->pop();
}
