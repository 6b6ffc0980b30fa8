/*
 * Awaits the code-push service's own initialization and logs how it ended; the outcome is not
 * kept, so a second call runs that initialization again.
 */
#include "UpdateManager.h"

#include "core/AppException.h"
#include "core/services/ShorebirdUpdateService.h"

#include <QDebug>

UpdateManager &UpdateManager::instance()
{
    static UpdateManager manager;
    return manager;
}

QCoro::Task<> UpdateManager::initialize()
{
    qDebug().noquote() << "🔄 UpdateManager - initializing";
    try {
        co_await ShorebirdUpdateService::initialize();
        qDebug().noquote() << "✅ UpdateManager - initialized";
    } catch (...) {
        qWarning().noquote() << "❌ UpdateManager - initialization failed:" << errorText(std::current_exception());
    }
}
