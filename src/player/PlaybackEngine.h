#pragma once

// The playback engine's process-wide set-up, done once at program entry before any player
// exists (libmpv needs the C numeric locale).
namespace PlaybackEngine {
void initialize();
bool isInitialized();
// After an engine core has ended: the memory its threads freed goes back to the system. The
// C library keeps freed memory in per-thread pools for reuse, and a core's decoder, demuxer and
// cache threads leave around a hundred megabytes there, which no later work of the app reuses
// in full. Call off the UI thread (it walks every pool).
void releaseFreedMemory();
}
