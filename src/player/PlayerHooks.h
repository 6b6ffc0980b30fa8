#pragma once

#include <functional>

// The player as a part of the player page that pauses it sees it: whether it plays, and how to
// pause and play it.
struct PlayerHooks
{
    std::function<bool()> playing;
    std::function<void()> pause;
    std::function<void()> play;
};
