#include "PlaybackEngine.h"

#include "MpvApi.h"

#include <QCoreApplication>
#include <QTimer>
#include <clocale>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace PlaybackEngine {

static bool s_initialized = false;

void initialize()
{
    std::setlocale(LC_NUMERIC, "C");
    s_initialized = true;
    // Load the engine's library once the window is up, off the UI thread, so neither the first
    // frame nor the first player waits for it.
    if (QCoreApplication::instance())
        QTimer::singleShot(3000, QCoreApplication::instance(), [] { MpvApi::preloadInBackground(); });
}

bool isInitialized()
{
    return s_initialized;
}

void releaseFreedMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace PlaybackEngine
