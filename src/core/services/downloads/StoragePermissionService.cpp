/*
 * Answers every permission request with true at once and creates the download folder on demand.
 */
#include "StoragePermissionService.h"

#include <QDebug>
#include <QDir>

#include "core/platform/Folders.h"
#include "core/utils/LogCategories.h"

QCoro::Task<bool> StoragePermissionService::requestStoragePermissions()
{
    co_return true;
}

QString StoragePermissionService::getDownloadDirectory()
{
    const QString documents = Folders::documentsDir();
    const QString dir = documents + QStringLiteral("/Downloads");
    // mkpath also succeeds when the folder exists, so only a real failure falls back.
    if (!QDir().mkpath(dir)) {
        qCWarning(lcDownloads).noquote() << "StoragePermissionService - could not create" << dir;
        return documents;
    }
    return dir;
}
