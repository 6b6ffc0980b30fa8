#pragma once

#include <QString>

// Where the app keeps its files. NAVRI_DATA_DIR, when set, replaces both the documents folder and
// the preferences location, so a demo run or a test keeps everything in a folder of its own.
namespace Folders {
QString dataRoot();          // NAVRI_DATA_DIR or empty
QString documentsDir();      // the user's documents folder (or the data root)
QString preferencesFile();   // the INI file of the preferences store
QString defaultConfigFile(); // navri.ini in the app's config folder
}
