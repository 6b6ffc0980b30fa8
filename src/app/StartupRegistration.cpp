#include "StartupRegistration.h"

#include "core/services/AuthService.h"
#include "core/services/DeepLinkService.h"
#include "core/services/DownloadManager.h"
#include "core/services/StartupServices.h"

void registerStartupServices(const QString &initialLink)
{
    auto &s = StartupServices::instance();
    s.clear();

    // Core: caches, authentication manager and backend client.

    // Secondary: notifications, downloader notifications, storage directory, connectivity.

    // Background, not awaited.
    s.background.append({QStringLiteral("download registry"),
                         [] { return DownloadManager::instance()->loadFromPreferences(); }});
    s.background.append({QStringLiteral("auth service"), [] { return AuthService::instance()->initialize(); }});
    s.sessionGate = QStringLiteral("auth service");
    s.background.append({QStringLiteral("deep links"), [initialLink]() -> QCoro::Task<> {
                             DeepLinkService::instance()->initialize(initialLink);
                             co_return;
                         }});
}
