#pragma once

#include <QCoroTask>
#include <QString>

// Keeps the active-download registry across restarts ("download_state": one JSON object keyed by
// download id, each entry with "savedAt"), and moves a downloaded file into the app's own
// "downloads" folder, rewriting its record.
class DownloadPersistenceService
{
public:
    static constexpr auto kStateKey = "download_state";
    static constexpr int kAutoSaveIntervalMs = 30000;
    static constexpr qint64 kRestoreMaxAgeHours = 24;
    static constexpr qint64 kKeepMaxAgeDays = 7;

    static QCoro::Task<> saveActiveDownloadState();
    static QCoro::Task<> setupAutoSave(int intervalMs = kAutoSaveIntervalMs);
    static QCoro::Task<> restoreActiveDownloadState();
    static QCoro::Task<> cleanupExpiredStates();
    // At start, once the progress registry has loaded: restore and prune side by side, then align
    // both registries with the download engine's tasks.
    static QCoro::Task<> restoreAtStart();
    static QCoro::Task<bool> moveToDeviceStorage(QString sourcePath, QString fileName);
    static QString getDownloadsDirectory();
    static void updateDownloadPath(const QString &oldPath, const QString &newPath);
    static bool isPublicStoragePath(const QString &path);
    // The file name alone of a stored name ("../../x" is "x"); "download" when nothing is left.
    static QString bareFileName(const QString &name);
};
