#pragma once

#include "core/services/watching/Playback.h"

// The player page's one entry: continue watching (through Playback), the Downloads tab and the
// details page open the player here, with what to play.
namespace PlayerEntry {

// Opens the player page with the request's arguments, pushed on top of the current screen, or in
// place of a player page on top when the request asks for that. A request without an address is
// refused (false), as nothing could play.
bool open(const PlayRequest &request);

} // namespace PlayerEntry
