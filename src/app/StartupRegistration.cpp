#include "StartupRegistration.h"

#include "core/cache/UnifiedCacheManager.h"
#include "core/auth/AuthenticationManager.h"
#include "core/services/updates/AppUpdateService.h"
#include "core/services/account/AuthService.h"
#include "core/services/device/ConnectivityService.h"
#include "core/services/watching/ContinueWatchingService.h"
#include "core/services/account/DeepLinkService.h"
#include "core/services/downloads/DownloadManager.h"
#include "core/services/downloads/DownloadPersistenceService.h"
#include "core/services/downloads/DownloaderService.h"
#include "core/services/watching/PlaybackPositionSync.h"
#include "core/services/downloads/StoragePermissionService.h"
#include "core/services/notifications/NotificationService.h"
#include "core/services/device/StartupServices.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/services/updates/UpdateManager.h"
#include "core/utils/Coro.h"

void registerStartupServices(const QString &initialLink)
{
    auto &s = StartupServices::instance();
    s.clear();

    // Signing out clears the local continue-watching list; the sign-out does not wait for it.
    AuthService::instance()->setAfterSignOut(
        [] { Coro::detach(ContinueWatchingService::instance()->clearAll(), "continue-watching clear"); });

    // Core: caches, authentication manager and backend client.
    s.core.append({QStringLiteral("unified cache"), [] { return UnifiedCacheManager::initialize(); }});
    // The two that talk to the server (a stored session is refreshed at start) are waited for a
    // limited time only; a server that never answers must not hold the start.
    s.core.append({QStringLiteral("authentication manager"),
                   [] { return AuthenticationManager::instance()->initialize(); }, true});
    s.core.append({QStringLiteral("backend client"), [] { return SupabaseService::initialize(); }, true});

    // Secondary: notifications, downloader notifications, storage directory, connectivity.
    s.secondary.append({QStringLiteral("notification service"),
                        [] { return NotificationService::instance().initialize(); }});
    s.secondary.append({QStringLiteral("downloader notifications"),
                        [] { return DownloaderService::initializeNotifications(); }});
    s.secondary.append({QStringLiteral("storage permission"), []() -> QCoro::Task<> {
                            co_await StoragePermissionService::requestStoragePermissions();
                        }});
    s.secondary.append({QStringLiteral("connectivity monitor"),
                        [] { return ConnectivityService::instance()->initialize(); }});

    // Background, not awaited.
    s.background.append({QStringLiteral("download registry"),
                         [] { return DownloadManager::instance()->loadFromPreferences(); }});
    s.background.append({QStringLiteral("auth service"), [] { return AuthService::instance()->initialize(); }});
    s.sessionGate = QStringLiteral("auth service");
    s.background.append({QStringLiteral("deep links"), [initialLink]() -> QCoro::Task<> {
                             DeepLinkService::instance()->initialize(initialLink);
                             co_return;
                         }});
    // Watch positions the backend did not take in an earlier run (offline viewing) are sent.
    s.background.append({QStringLiteral("pending positions"),
                         [] { return PlaybackPositionSync::instance()->flush(); }});
    s.background.append({QStringLiteral("download state restore"),
                         [] { return DownloadPersistenceService::restoreAtStart(); }});
    s.afterBackground = [] { Coro::detach(DownloadPersistenceService::setupAutoSave(), "download auto-save"); };

    // After the groups: the update manager, then the update check (its dialog, when due, comes
    // later over the root navigator).
    s.updateManagerInit = [] { return UpdateManager::instance().initialize(); };
    s.updateCheck = [](QPointer<QObject> splash) { return AppUpdateService::instance()->checkForUpdates(splash); };
}
