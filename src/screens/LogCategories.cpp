/*
 * Defines the logging categories that the screens' qCDebug and qCWarning calls name.
 */
#include "LogCategories.h"

Q_LOGGING_CATEGORY(lcStartup, "navri.startup")
Q_LOGGING_CATEGORY(lcHome, "navri.home")
Q_LOGGING_CATEGORY(lcSearch, "navri.search")
Q_LOGGING_CATEGORY(lcBrowse, "navri.browse")
Q_LOGGING_CATEGORY(lcDetails, "navri.details")
