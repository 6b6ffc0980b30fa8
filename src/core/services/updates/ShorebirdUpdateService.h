#pragma once

#include <QCoroTask>

// The code-push service. It is not configured in this application: every operation only says so.
class ShorebirdUpdateService
{
public:
    static QCoro::Task<> initialize();
    static bool isShorebirdSupported();
    static QCoro::Task<> checkForUpdates();
};
