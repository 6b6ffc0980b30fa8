#pragma once

#include <QVariant>

#include "core/utils/Records.h"

// Copies of backend values that a screen may change without touching what the client returned.
namespace TypeUtils {

// A new string-keyed copy of a map value; any other value is an error (AppException).
ContentRecord safeMap(const QVariant &value);
// safeMap of each element, as a new list. A list value that is not a list is an error.
ContentRecordList safeMapList(const QVariant &list);
ContentRecordList safeMapList(const QVariantList &list);

} // namespace TypeUtils
