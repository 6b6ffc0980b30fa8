/*
 * A function-local singleton whose initialize() sets a flag once and finishes without ever
 * suspending.
 */
#include "NotificationService.h"

NotificationService &NotificationService::instance()
{
    static NotificationService service;
    return service;
}

QCoro::Task<> NotificationService::initialize()
{
    if (!m_initialized)
        m_initialized = true;
    co_return;
}
