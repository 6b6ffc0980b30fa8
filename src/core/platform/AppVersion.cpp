/*
 * Turns the version macros, which must be string literals, into QStrings beside a fixed product
 * name.
 */
#include "AppVersion.h"

#include "BuildInfo.h"

namespace AppVersion {
QString versionName() { return QStringLiteral(NAVRI_VERSION_NAME); }
QString buildNumber() { return QStringLiteral(NAVRI_BUILD_NUMBER); }
QString productName() { return QStringLiteral("Navri movies"); }
}
