#pragma once

#include <QString>

// Fills the splash's service groups with the services of this build, in start order.
void registerStartupServices(const QString &initialLink);
