/*
 * Holds the fixed avatar list and picks entries from it by id or by a timestamp. The list is built
 * once, on the first call, and the lookups return copies of its entries.
 */
#include "AvatarConstants.h"

#include "core/utils/Clock.h"

const QList<AvatarOption> &AvatarConstants::avatarOptions()
{
    static const QList<AvatarOption> options = {
        {QStringLiteral("avatar_1"), QStringLiteral("Professional"), QStringLiteral("Business professional look"),
         QStringLiteral("assets/avatars/avatar_1.svg"), 0xFF4A90E2},
        {QStringLiteral("avatar_2"), QStringLiteral("Casual"), QStringLiteral("Friendly and approachable"),
         QStringLiteral("assets/avatars/avatar_2.svg"), 0xFFE74C3C},
        {QStringLiteral("avatar_3"), QStringLiteral("Creative"), QStringLiteral("Artist and designer vibe"),
         QStringLiteral("assets/avatars/avatar_3.svg"), 0xFF9B59B6},
        {QStringLiteral("avatar_4"), QStringLiteral("Sporty"), QStringLiteral("Athletic and energetic"),
         QStringLiteral("assets/avatars/avatar_4.svg"), 0xFF27AE60},
        {QStringLiteral("avatar_5"), QStringLiteral("Tech"), QStringLiteral("Developer and gamer style"),
         QStringLiteral("assets/avatars/avatar_5.svg"), 0xFF34495E},
    };
    return options;
}

// An unknown or empty id falls back to the first entry, so the list order decides the default; it
// must match defaultAvatarId().
AvatarOption AvatarConstants::getAvatarById(const QString &id)
{
    for (const AvatarOption &o : avatarOptions())
        if (o.id == id)
            return o;
    return avatarOptions().first();
}

AvatarOption AvatarConstants::avatarAt(qint64 epochMs)
{
    const qint64 n = avatarOptions().size();
    // In C++ the remainder of a negative number is negative, hence the second step: -1 gives -1,
    // then 4, so avatar_5.
    return avatarOptions().at(int(((epochMs % n) + n) % n));
}

AvatarOption AvatarConstants::getRandomAvatar()
{
    return avatarAt(Clock::nowMs());
}
