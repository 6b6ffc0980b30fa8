/*
 * Inputs set before the first resolve() are only stored and announced; after it, each change
 * resolves again at once. resolveInputs() works out a Result without touching the object, and
 * resolve() copies that into the fields the properties read.
 */
#include "AvatarResolver.h"

#include "constants/AvatarConstants.h"
#include "core/services/account/AvatarService.h"
#include "core/utils/Records.h"

namespace {

QString textOf(const QVariant &v)
{
    return Records::isAbsent(v) ? QString() : v.toString();
}

} // namespace

AvatarResolver::AvatarResolver(QObject *parent) : QObject(parent) {}

void AvatarResolver::setAvatarId(const QVariant &v)
{
    // Absence is compared as well as the value, because resolveInputs() branches on it: a change
    // in absence alone can switch between the given inputs and the stored choice.
    if (v == m_avatarId && Records::isAbsent(v) == Records::isAbsent(m_avatarId))
        return;
    m_avatarId = v;
    emit inputsChanged();
    if (m_started)
        resolve();
}

void AvatarResolver::setAvatarUrl(const QVariant &v)
{
    if (v == m_avatarUrl && Records::isAbsent(v) == Records::isAbsent(m_avatarUrl))
        return;
    m_avatarUrl = v;
    emit inputsChanged();
    if (m_started)
        resolve();
}

AvatarResolver::Result AvatarResolver::resolveInputs(const QVariant &avatarId, const QVariant &avatarUrl)
{
    QString id = textOf(avatarId);
    QString url = textOf(avatarUrl);
    if (Records::isAbsent(avatarId) && Records::isAbsent(avatarUrl)) {
        id = AvatarService::instance()->getCurrentAvatarId().value_or(QString());
        url = AvatarService::instance()->getCurrentAvatarUrl().value_or(QString());
    }
    if (!id.isEmpty())
        return {QStringLiteral("asset"), AvatarConstants::getAvatarById(id).assetUrl(), QString()};
    if (!url.isEmpty())
        return {QStringLiteral("network"), QString(), url};
    return {QStringLiteral("default"), QString(), QString()};
}

void AvatarResolver::resolve()
{
    m_started = true;
    m_loading = true;
    // Emitted while m_loading is true, so kind() reads "loading" in its handlers; the emission at
    // the end publishes the result.
    emit resolved();
    const Result r = resolveInputs(m_avatarId, m_avatarUrl);
    m_kind = r.kind;
    m_assetUrl = r.assetUrl;
    m_networkUrl = r.networkUrl;
    m_loading = false;
    emit resolved();
}
