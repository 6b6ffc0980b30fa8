#pragma once

#include <QLoggingCategory>

// The logging categories of the core, one per area, so that QT_LOGGING_RULES turns an area's
// messages on or off as in any Qt program, e.g. QT_LOGGING_RULES="navri.*.debug=false;navri.cache.debug=true".
// Every category starts with all levels on; the screens, the player and the app declare theirs
// beside their own code.
Q_DECLARE_LOGGING_CATEGORY(lcAsync)         // navri.async: coroutines that fail with nobody waiting
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)      // navri.platform: preferences, box store, URL launcher
Q_DECLARE_LOGGING_CATEGORY(lcLinks)         // navri.links: deep links, the single instance, the URL scheme
Q_DECLARE_LOGGING_CATEGORY(lcBackend)       // navri.backend: the REST client and the backend gateway
Q_DECLARE_LOGGING_CATEGORY(lcAuth)          // navri.auth: sessions, sign-in, sign-up, password reset
Q_DECLARE_LOGGING_CATEGORY(lcCache)         // navri.cache: the unified and the priority cache
Q_DECLARE_LOGGING_CATEGORY(lcNavigation)    // navri.navigation: the screen stack
Q_DECLARE_LOGGING_CATEGORY(lcConnectivity)  // navri.connectivity: the network status
Q_DECLARE_LOGGING_CATEGORY(lcVideo)         // navri.video: video addresses, trailers, TMDB, the play guard
Q_DECLARE_LOGGING_CATEGORY(lcWatch)         // navri.watch: continue watching, positions, watchlist, history
Q_DECLARE_LOGGING_CATEGORY(lcDownloads)     // navri.downloads: the downloader and the downloads' records
Q_DECLARE_LOGGING_CATEGORY(lcProfile)       // navri.profile: profiles and avatars
Q_DECLARE_LOGGING_CATEGORY(lcNotifications) // navri.notifications: the notification store
Q_DECLARE_LOGGING_CATEGORY(lcUpdate)        // navri.update: the update check and its dialog
