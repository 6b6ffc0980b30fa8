#pragma once

#include <QLoggingCategory>

// The player's logging category, navri.player: the engine (with what the engine itself reports),
// the render items, the page, the media controls and the seek previews.
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)
