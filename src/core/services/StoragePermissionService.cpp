/*
 * Grants permission requests at once, and falls back to the plain documents folder when the
 * download folder cannot be made.
 */
#include "StoragePermissionService.h"

#include <QDebug>
#include <QDir>

#include "core/platform/Folders.h"

QCoro::Task<bool> StoragePermissionService::requestStoragePermissions()
{
    co_return true;
}

QString StoragePermissionService::getDownloadDirectory()
{
    const QString documents = Folders::documentsDir();
    const QString dir = documents + QStringLiteral("/Downloads");
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(dir)) {
        qWarning().noquote() << "StoragePermissionService - could not create" << dir;
        return documents;
    }
    return dir;
}
