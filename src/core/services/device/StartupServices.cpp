/*
 * Keeps the one shared set of start-up operations, built on first use, and can empty it back to
 * its defaults.
 */
#include "StartupServices.h"

StartupServices &StartupServices::instance()
{
    static StartupServices services;
    return services;
}

void StartupServices::clear()
{
    core.clear();
    secondary.clear();
    background.clear();
    afterBackground = nullptr;
    sessionGate.clear();
    updateManagerInit = nullptr;
    updateCheck = nullptr;
    serverWaitLimitMs = kServerWaitLimitMs;
}
