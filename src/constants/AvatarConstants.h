#pragma once

#include <QList>
#include <QtGlobal>

#include "models/AvatarOption.h"

// The five built-in avatars, in their fixed order.
class AvatarConstants
{
public:
    static const QList<AvatarOption> &avatarOptions();
    // The first option with exactly this id; "avatar_1" when none has it.
    static AvatarOption getAvatarById(const QString &id);
    // The option at (now in milliseconds) modulo 5, the remainder taken non-negative.
    static AvatarOption getRandomAvatar();
    static AvatarOption avatarAt(qint64 epochMs);
    static QString defaultAvatarId() { return QStringLiteral("avatar_1"); }
};
