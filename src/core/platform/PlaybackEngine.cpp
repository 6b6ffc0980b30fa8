/*
 * Pins number parsing and formatting to the C locale and remembers doing so.
 */
#include "PlaybackEngine.h"

#include <clocale>

namespace PlaybackEngine {

static bool s_initialized = false;

void initialize()
{
    std::setlocale(LC_NUMERIC, "C");
    s_initialized = true;
}

bool isInitialized()
{
    return s_initialized;
}

} // namespace PlaybackEngine
