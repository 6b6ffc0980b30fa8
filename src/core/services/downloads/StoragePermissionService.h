#pragma once

#include <QCoroTask>
#include <QString>

// The download directory: the documents folder + "/Downloads", made when missing. This platform
// needs no storage permission.
class StoragePermissionService
{
public:
    static QCoro::Task<bool> requestStoragePermissions();
    static QString getDownloadDirectory();
};
