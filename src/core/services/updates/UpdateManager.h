#pragma once

#include <QCoroTask>

// Prepares the update machinery at start (the code-push service). Never fails towards the caller.
class UpdateManager
{
public:
    static UpdateManager &instance();
    QCoro::Task<> initialize();

private:
    UpdateManager() = default;
};
