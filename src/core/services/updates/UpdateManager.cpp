/*
 * Start-up awaits the code-push service inside a try block, so an exception raised there becomes a
 * logged warning and the caller's co_await still completes normally.
 */
#include "UpdateManager.h"

#include "core/AppException.h"
#include "core/services/updates/ShorebirdUpdateService.h"
#include "core/utils/LogCategories.h"

#include <QDebug>

UpdateManager &UpdateManager::instance()
{
    static UpdateManager manager;
    return manager;
}

QCoro::Task<> UpdateManager::initialize()
{
    qCDebug(lcUpdate).noquote() << "UpdateManager - initializing";
    try {
        co_await ShorebirdUpdateService::initialize();
        qCDebug(lcUpdate).noquote() << "UpdateManager - initialized";
    } catch (...) {
        qCWarning(lcUpdate).noquote() << "UpdateManager - initialization failed:" << errorText(std::current_exception());
    }
}
