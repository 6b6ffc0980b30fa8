#pragma once

#include <QCoroTask>

// The start-up hook of the notification inbox. No push messages are received: it only records
// that it has run.
class NotificationService
{
public:
    static NotificationService &instance();
    QCoro::Task<> initialize();
    bool isInitialized() const { return m_initialized; }

private:
    bool m_initialized = false;
};
