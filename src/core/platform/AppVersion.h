#pragma once

#include <QString>

// Version information of the running application.
namespace AppVersion {
QString versionName(); // "1.2.1"
QString buildNumber(); // text, read as an integer by the update check
QString productName(); // "Navri movies"
}
