/*
 * Resolves the app's file locations, reading the environment on each call, so a changed
 * NAVRI_DATA_DIR shows in the next answer.
 */
#include "Folders.h"

#include <QDir>
#include <QStandardPaths>

namespace Folders {

QString dataRoot()
{
    return qEnvironmentVariable("NAVRI_DATA_DIR");
}

QString documentsDir()
{
    const QString root = dataRoot();
    QString dir = root.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
        : root + QStringLiteral("/documents");
    // Creates missing parent folders too, and does nothing when the folder exists.
    QDir().mkpath(dir);
    return dir;
}

QString preferencesFile()
{
    const QString root = dataRoot();
    const QString dir = root.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
        : root + QStringLiteral("/preferences");
    QDir().mkpath(dir);
    return dir + QStringLiteral("/preferences.ini");
}

QString defaultConfigFile()
{
    // Ignores dataRoot() and leaves creating the folder to others.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
        + QStringLiteral("/navri.ini");
}

} // namespace Folders
