#pragma once

// Connects the services to the window, once at start-up (again is harmless): Playback opens the
// player through its page's entry, and UserNotices shows its notes through the messenger over the
// root navigator.
void connectServicesToWindow();
