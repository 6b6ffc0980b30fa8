/*
 * Defines the navri.app category once, for every file including the header.
 */
#include "LogCategories.h"

Q_LOGGING_CATEGORY(lcApp, "navri.app")
