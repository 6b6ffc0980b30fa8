/*
 * Defines the logging category that the player's messages go through.
 */
#include "LogCategories.h"

Q_LOGGING_CATEGORY(lcPlayer, "navri.player")
