#pragma once

// The playback engine's process-wide set-up, done once at program entry before any player
// exists (libmpv needs the C numeric locale).
namespace PlaybackEngine {
void initialize();
bool isInitialized();
}
