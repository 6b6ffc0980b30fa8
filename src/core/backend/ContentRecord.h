#pragma once

// Backend rows are records; their type and the readers of their fields live with the utilities
// every layer may use.
#include "core/utils/Records.h"
