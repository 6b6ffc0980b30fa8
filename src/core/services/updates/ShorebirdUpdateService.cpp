/*
 * Both operations log one debug line and finish without suspending, and the support query answers
 * false, so an awaiting caller carries on at once.
 */
#include "ShorebirdUpdateService.h"

#include "core/utils/LogCategories.h"

#include <QDebug>

QCoro::Task<> ShorebirdUpdateService::initialize()
{
    qCDebug(lcUpdate).noquote() << "ShorebirdUpdateService - Shorebird is not configured; nothing to initialize";
    co_return;
}

bool ShorebirdUpdateService::isShorebirdSupported()
{
    return false;
}

QCoro::Task<> ShorebirdUpdateService::checkForUpdates()
{
    qCDebug(lcUpdate).noquote() << "ShorebirdUpdateService - Shorebird is not configured; no code-push check";
    co_return;
}
