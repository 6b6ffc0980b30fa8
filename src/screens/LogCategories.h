#pragma once

#include <QLoggingCategory>

#include "core/utils/LogCategories.h"

// The logging categories of the screens that have no area in the core (a screen of downloads,
// profiles, lists or updates logs in the core's category of that area).
Q_DECLARE_LOGGING_CATEGORY(lcStartup) // navri.startup: the splash screen's start-up of the services
Q_DECLARE_LOGGING_CATEGORY(lcHome)    // navri.home: the home screen's rows
Q_DECLARE_LOGGING_CATEGORY(lcSearch)  // navri.search: the search screen
Q_DECLARE_LOGGING_CATEGORY(lcBrowse)  // navri.browse: the VJ list and the recommendations
Q_DECLARE_LOGGING_CATEGORY(lcDetails) // navri.details: the details page
