#include "DownloadPersistenceService.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>

#include "core/AppException.h"
#include "core/platform/Folders.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/downloads/ActiveDownloadManager.h"
#include "core/services/downloads/DownloaderService.h"
#include "core/services/notifications/NotificationStorageService.h"
#include "core/utils/Clock.h"
#include "core/utils/Literals.h"
#include "core/utils/LogCategories.h"

namespace {
using Literals::s;

std::optional<QJsonObject> readState()
{
    const auto text = PreferencesStore::instance().getString(QLatin1String(DownloadPersistenceService::kStateKey));
    if (!text)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
    if (!doc.isObject())
        throw AppException(QStringLiteral("saved download state is not a JSON object"));
    return doc.object();
}

// Whole hours/days since a saved time; throws on a time that does not parse.
qint64 ageMs(const QJsonObject &entry)
{
    const QDateTime saved = QDateTime::fromString(entry.value(QLatin1String("savedAt")).toString(), Qt::ISODateWithMs);
    if (!saved.isValid())
        throw AppException(QStringLiteral("bad savedAt"));
    return Clock::nowMs() - saved.toMSecsSinceEpoch();
}

QCoro::Task<> notify(QString title, QString message, QString type)
{
    co_await NotificationStorageService::instance()->addNotification(
        NotificationModel(QString::number(Clock::nowMs()), title, message, Clock::now(), false, type));
}
} // namespace

QCoro::Task<> DownloadPersistenceService::saveActiveDownloadState()
{
    QJsonObject all;
    const QString now = Clock::nowIsoLocal();
    for (const ActiveDownload &a : ActiveDownloadManager::instance()->activeDownloads())
        all.insert(a.id, a.toJson(now));
    PreferencesStore::instance().setString(QLatin1String(kStateKey),
                                           QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Compact)));
    co_return;
}

QCoro::Task<> DownloadPersistenceService::setupAutoSave(int intervalMs)
{
    static QTimer *timer = nullptr;
    if (!timer) {
        timer = new QTimer();
        QObject::connect(timer, &QTimer::timeout, [] { saveActiveDownloadState(); });
        // What changed since the last tick is written when the application ends.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, timer, [] { saveActiveDownloadState(); });
    }
    timer->start(intervalMs);
    co_return;
}

QCoro::Task<> DownloadPersistenceService::restoreActiveDownloadState()
{
    std::optional<QJsonObject> state;
    try {
        state = readState();
    } catch (const std::exception &e) {
        qCWarning(lcDownloads).noquote() << "DownloadPersistenceService - restore failed:" << e.what();
        co_return;
    }
    if (!state)
        co_return;
    // The download engine knows what is still there and whether it moves: an entry whose task is
    // gone (it ended or was cancelled after the last save) is dropped for good, and the others
    // take their task's state (a transfer interrupted by the end of the process comes back paused).
    DownloadTasks *tasks = DownloadTasks::instance();
    QStringList ghosts;
    for (auto it = state->begin(); it != state->end(); ++it) {
        const QJsonValue taskId = it.value().toObject().value(QLatin1String("taskId"));
        if (taskId.isString() && !tasks->taskForId(taskId.toString()))
            ghosts << it.key();
    }
    if (!ghosts.isEmpty()) {
        for (const QString &key : std::as_const(ghosts))
            state->remove(key);
        PreferencesStore::instance().setString(QLatin1String(kStateKey),
                                               QString::fromUtf8(QJsonDocument(*state).toJson(QJsonDocument::Compact)));
    }
    int restored = 0;
    for (auto it = state->begin(); it != state->end(); ++it) {
        // A damaged entry is skipped; the others are still restored.
        try {
            const QJsonObject entry = it.value().toObject();
            if (ageMs(entry) / 3600000 > kRestoreMaxAgeHours)
                continue;
            const DownloadState st = downloadStateFromText(entry.value(QLatin1String("state")).toString());
            if (st == DownloadState::completed || st == DownloadState::failed || st == DownloadState::canceled)
                continue;
            ActiveDownload a = ActiveDownload::fromJson(entry);
            if (a.taskId)
                if (const auto task = tasks->taskForId(*a.taskId))
                    a.state = DownloaderService::statusOfTask(task->status);
            ActiveDownloadManager::instance()->put(a);
            ++restored;
        } catch (const std::exception &e) {
            qCWarning(lcDownloads).noquote() << "DownloadPersistenceService - skipped a saved download:" << e.what();
        }
    }
    if (!state->isEmpty())
        co_await notify(s("Downloads Restored"), s("Restored %1 downloads from previous session").arg(restored),
                        s("system"));
}

QCoro::Task<> DownloadPersistenceService::restoreAtStart()
{
    // Restore and pruning run side by side.
    auto restore = restoreActiveDownloadState();
    auto prune = cleanupExpiredStates();
    co_await restore;
    co_await prune;
    // Then both registries take the state of the engine's tasks (what moves, what is paused, what
    // is gone), before any view shows them.
    co_await DownloaderService::restoreActiveDownloads();
}

QCoro::Task<> DownloadPersistenceService::cleanupExpiredStates()
{
    try {
        const auto state = readState();
        if (!state)
            co_return;
        QJsonObject kept;
        for (auto it = state->begin(); it != state->end(); ++it) {
            try {
                if (ageMs(it.value().toObject()) / 86400000 <= kKeepMaxAgeDays)
                    kept.insert(it.key(), it.value());
            } catch (const std::exception &) {
                // An entry without a readable time cannot be aged: it goes.
            }
        }
        PreferencesStore::instance().setString(QLatin1String(kStateKey),
                                               QString::fromUtf8(QJsonDocument(kept).toJson(QJsonDocument::Compact)));
    } catch (const std::exception &e) {
        qCWarning(lcDownloads).noquote() << "DownloadPersistenceService - cleanup failed:" << e.what();
    }
    co_return;
}

QString DownloadPersistenceService::getDownloadsDirectory()
{
    const QString documents = Folders::documentsDir();
    const QString dir = documents + s("/downloads");
    if (!QDir().mkpath(dir))
        return documents;
    return dir;
}

bool DownloadPersistenceService::isPublicStoragePath(const QString &path)
{
    for (const char *p : {"/storage/emulated/0/Download", "/sdcard/Download", "/storage/emulated/0/Downloads",
                          "/sdcard/Downloads"})
        if (path.contains(QLatin1String(p)))
            return true;
    return false;
}

void DownloadPersistenceService::updateDownloadPath(const QString &oldPath, const QString &newPath)
{
    const QString key = QLatin1String(DownloaderService::kMetadataKey);
    QStringList list = PreferencesStore::instance().getStringList(key).value_or(QStringList());
    for (QString &text : list) {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        if (!doc.isObject() || doc.object().value(QLatin1String("filePath")).toString() != oldPath)
            continue;
        QJsonObject rec = doc.object();
        const bool isPublic = isPublicStoragePath(newPath);
        rec.insert(s("filePath"), newPath);
        rec.insert(s("movedToDeviceStorage"), true);
        rec.insert(s("movedAt"), Clock::nowIsoLocal());
        rec.insert(s("isPublicStorage"), isPublic);
        rec.insert(s("storageType"), isPublic ? s("public") : s("app-specific"));
        text = QString::fromUtf8(QJsonDocument(rec).toJson(QJsonDocument::Compact));
        break;
    }
    PreferencesStore::instance().setStringList(key, list);
}

QString DownloadPersistenceService::bareFileName(const QString &name)
{
    // The last part of the name, whichever separator a damaged or foreign record used.
    const QString last = name.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return s("download");
    return last;
}

QCoro::Task<bool> DownloadPersistenceService::moveToDeviceStorage(QString sourcePath, QString storedName)
{
    // The stored name says what to call the file, never where it goes.
    const QString fileName = bareFileName(storedName);
    QString failure;
    try {
        const QFileInfo source(sourcePath);
        if (!source.exists()) {
            qCWarning(lcDownloads).noquote() << "DownloadPersistenceService - source missing:" << sourcePath;
            co_return false;
        }
        const QString folder = getDownloadsDirectory();
        QString target = folder + QLatin1Char('/') + fileName;
        QDir().mkpath(QFileInfo(target).absolutePath());
        // On a file system that ignores letter case the target can be the source itself: nothing
        // is copied and nothing deleted.
        const QFileInfo targetInfo(target);
        if (targetInfo.exists() && targetInfo.canonicalFilePath() == source.canonicalFilePath()) {
            qCWarning(lcDownloads).noquote() << "DownloadPersistenceService - file already in place:" << target;
            co_return false;
        }
        // A file moved earlier under the same name is another download: it is kept, and this one
        // takes a numbered name.
        if (QFileInfo::exists(target))
            target = folder + QLatin1Char('/')
                     + DownloaderService::uniqueFileName(fileName, [&folder](const QString &name) {
                           return QFileInfo::exists(folder + QLatin1Char('/') + name);
                       });
        // A film is large: the copy runs off the window's thread.
        co_await QtConcurrent::run([sourcePath, target] { return QFile::copy(sourcePath, target); });
        if (!QFileInfo::exists(target))
            co_return false;
        if (QFileInfo(target).size() == source.size()) {
            updateDownloadPath(sourcePath, target);
            QFile::remove(sourcePath);
            co_await notify(s("File Moved"),
                            fileName + s(" moved to ") + s("app storage (may not persist after uninstall)")
                                + s("\nLocation: ") + target,
                            s("download"));
            co_return true;
        }
        qCWarning(lcDownloads).noquote() << "DownloadPersistenceService - size mismatch after copy:" << target;
        QFile::remove(target);
        co_return false;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    qCWarning(lcDownloads).noquote() << "DownloadPersistenceService - move failed:" << failure;
    co_await notify(s("Move Failed"), s("Failed to move %1 to device storage: %2").arg(fileName, failure), s("system"));
    co_return false;
}
