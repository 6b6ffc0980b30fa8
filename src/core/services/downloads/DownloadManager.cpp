/*
 * Tracks downloads with their byte counts, times and files, as a view of the store's records
 * listed under progress, and keeps that list in the preferences. Edits go to DownloadStore, whose
 * signal returns to `onStoreChanged`; there the old and new views are compared, the list is saved
 * at once or after a delay, and listeners are told. Pause, resume and cancel go first to the
 * engine callback, and fall back to a plain status change when it doesn't take the request.
 * `loadFromPreferences` replaces the listed entries with the stored ones.
 */
#include "DownloadManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QMetaEnum>

#include "core/AppException.h"
#include "core/platform/PreferencesStore.h"
#include "core/utils/Clock.h"
#include "core/utils/LogCategories.h"
#include "core/utils/Records.h"

namespace {
QJsonValue optionalText(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
// More lenient than a required field: a value of another type counts as missing, so it doesn't
// cost the whole record.
std::optional<QString> readOptionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    return std::nullopt;
}
// A start time that can't be parsed counts as now, which makes the elapsed time about zero instead
// of decades.
qint64 startMs(const QString &startTime)
{
    const QDateTime t = QDateTime::fromString(startTime, Qt::ISODateWithMs);
    return t.isValid() ? t.toMSecsSinceEpoch() : Clock::nowMs();
}
} // namespace

QJsonObject DownloadProgress::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("url"), url},
                       {QStringLiteral("thumbnail"), optionalText(thumbnail)},
                       {QStringLiteral("progress"), progress},
                       {QStringLiteral("status"), downloadStatusText(status)},
                       {QStringLiteral("downloadedBytes"), downloadedBytes},
                       {QStringLiteral("totalBytes"), totalBytes},
                       {QStringLiteral("startTime"), startTime},
                       {QStringLiteral("filePath"), optionalText(filePath)},
                       {QStringLiteral("error"), optionalText(error)}};
}

// Only id and startTime are required; without either the element is refused with an exception.
// Other fields fall back to empty, 0 or no value, and the status goes through
// `downloadStatusFromText`.
DownloadProgress DownloadProgress::fromJson(const QJsonObject &json)
{
    DownloadProgress p;
    if (!json.value(QLatin1String("id")).isString())
        throw AppException(QStringLiteral("download progress without an id"));
    if (!json.value(QLatin1String("startTime")).isString())
        throw AppException(QStringLiteral("download progress without a start time"));
    p.id = json.value(QLatin1String("id")).toString();
    p.title = json.value(QLatin1String("title")).toString();
    p.type = json.value(QLatin1String("type")).toString();
    p.url = json.value(QLatin1String("url")).toString();
    p.thumbnail = readOptionalText(json, "thumbnail");
    p.progress = json.value(QLatin1String("progress")).toDouble(0.0);
    p.status = downloadStatusFromText(json.value(QLatin1String("status")).toString());
    // toInteger keeps 64 bits. toInt would return its default for a size above 2147483647 bytes,
    // about 2 GB.
    p.downloadedBytes = json.value(QLatin1String("downloadedBytes")).toInteger(0);
    p.totalBytes = json.value(QLatin1String("totalBytes")).toInteger(0);
    p.startTime = json.value(QLatin1String("startTime")).toString();
    p.filePath = readOptionalText(json, "filePath");
    p.error = readOptionalText(json, "error");
    return p;
}

// Returns a changed copy and leaves this object alone. `onStoreChanged` also relies on it to tell
// progress updates from other edits, so a field added here is no longer noticed there as an edit.
DownloadProgress DownloadProgress::withProgress(double newProgress, DownloadStatus newStatus, qint64 newDownloaded,
                                                qint64 newTotal) const
{
    DownloadProgress copy = *this;
    copy.progress = newProgress;
    copy.status = newStatus;
    copy.downloadedBytes = newDownloaded;
    copy.totalBytes = newTotal;
    return copy;
}

QString DownloadProgress::formattedProgress() const
{
    // With no known total the percentage reads 0%, whatever `progress` holds.
    if (totalBytes == 0)
        return QStringLiteral("0%");
    return QString::number(Records::roundedClamped(progress * 100.0)) + QLatin1Char('%');
}

// Units are powers of 1024 and the smallest is MB. 734003200 bytes give "700.0 MB"; 1610612736
// bytes are 1536 MB and give "1.5 GB". Zero stands for a size not known yet.
QString DownloadProgress::formatSize(qint64 bytes)
{
    if (bytes == 0)
        return QStringLiteral("Unknown size");
    const double mb = double(bytes) / 1048576.0;
    if (mb >= 1024.0)
        return QString::number(mb / 1024.0, 'f', 1) + QStringLiteral(" GB");
    return QString::number(mb, 'f', 1) + QStringLiteral(" MB");
}

QString DownloadProgress::formattedSize() const
{
    return formatSize(totalBytes);
}

// The average since the start time, not the current rate, so time spent paused lowers it. 52428800
// bytes after 10 s give "5.0 MB/s".
QString DownloadProgress::downloadSpeed(std::optional<qint64> nowMs) const
{
    // Whole seconds only: during the first second the result is 0, and the check below avoids
    // dividing by it. It also covers a start time in the future.
    const qint64 elapsedS = (nowMs.value_or(Clock::nowMs()) - startMs(startTime)) / 1000;
    if (elapsedS <= 0)
        return QStringLiteral("0 MB/s");
    return QString::number(double(downloadedBytes) / double(elapsedS) / 1048576.0, 'f', 1) + QStringLiteral(" MB/s");
}

// Assumes the rest runs at the average pace so far: total time is elapsed / progress. With 30 s
// elapsed at 0.25 the total is 120 s, so 90000 ms remain. No progress yet, which would divide by
// zero, or an unknown size gives 0.
qint64 DownloadProgress::estimatedTimeRemainingMs(std::optional<qint64> nowMs) const
{
    if (progress <= 0.0 || totalBytes == 0)
        return 0;
    const qint64 e = nowMs.value_or(Clock::nowMs()) - startMs(startTime);
    return Records::roundedClamped(double(e) / progress - double(e));
}

// Shows the two largest units and drops the rest without rounding: 5400000 ms give "1h 30m", 95000
// ms give "1m 35s", and anything under a second gives "0s".
QString DownloadProgress::formatDuration(qint64 ms)
{
    const qint64 s = ms / 1000, m = s / 60, h = m / 60;
    if (h >= 1)
        return QStringLiteral("%1h %2m").arg(h).arg(m % 60);
    if (m >= 1)
        return QStringLiteral("%1m %2s").arg(m).arg(s % 60);
    return QStringLiteral("%1s").arg(s);
}

QString DownloadProgress::formattedTimeRemaining(std::optional<qint64> nowMs) const
{
    return formatDuration(estimatedTimeRemainingMs(nowMs));
}

QVariantMap DownloadProgress::toView() const
{
    QVariantMap v = toJson().toVariantMap();
    v.insert(QStringLiteral("statusName"), downloadStatusName(status, DownloadStatusForm::progressName));
    QString text;
    switch (status) {
    case DownloadStatus::pending: text = QStringLiteral("Preparing download..."); break;
    case DownloadStatus::downloading:
        // For example "42% • 700.0 MB" for a progress of 0.42 and a total of 734003200 bytes.
        text = formattedProgress() + QStringLiteral(" \u2022 ") + formattedSize();
        break;
    case DownloadStatus::paused:
        text = QStringLiteral("Paused \u2022 %1 of %2").arg(formattedProgress(), formattedSize());
        break;
    case DownloadStatus::completed: text = QStringLiteral("Download complete \u2022 ") + formattedSize(); break;
    case DownloadStatus::failed:
        text = QStringLiteral("Download failed \u2022 ") + error.value_or(QStringLiteral("Unknown error"));
        break;
    case DownloadStatus::cancelled: text = QStringLiteral("Cancelled"); break;
    }
    v.insert(QStringLiteral("statusText"), text);
    const bool downloading = status == DownloadStatus::downloading;
    // Speed and remaining time are empty unless the download is running, since both are worked out
    // from the clock and would keep changing for a paused or finished one.
    v.insert(QStringLiteral("speed"), downloading ? downloadSpeed() : QString());
    const qint64 remaining = estimatedTimeRemainingMs();
    // Less than a second left is not shown, as it would read "0s"; this also hides the 0 that
    // stands for no estimate.
    v.insert(QStringLiteral("timeRemaining"),
             downloading && remaining >= 1000 ? QStringLiteral("Time remaining: ") + formatDuration(remaining)
                                              : QString());
    return v;
}

// The status is taken as it is, so pending stays visible here, unlike in the active-download view.
DownloadProgress DownloadProgress::of(const DownloadRecord &r)
{
    DownloadProgress p;
    p.id = r.id;
    p.title = r.title;
    p.type = r.type;
    p.url = r.url;
    p.thumbnail = r.thumbnail;
    p.progress = r.progress;
    p.status = r.status;
    p.downloadedBytes = r.downloadedBytes;
    p.totalBytes = r.totalBytes;
    p.startTime = r.startTime;
    p.filePath = r.filePath;
    p.error = r.error;
    return p;
}

// The record's task id and retry count are not part of this view and stay untouched.
void DownloadProgress::writeInto(DownloadRecord &r) const
{
    r.title = title;
    r.type = type;
    r.url = url;
    r.thumbnail = thumbnail;
    r.progress = progress;
    r.status = status;
    r.downloadedBytes = downloadedBytes;
    r.totalBytes = totalBytes;
    r.startTime = startTime;
    r.filePath = filePath;
    r.error = error;
}

DownloadManager *DownloadManager::instance()
{
    // Created on first use and never deleted, so it isn't destroyed among the other statics after
    // the application object has gone.
    static DownloadManager *manager = new DownloadManager();
    return manager;
}

DownloadManager *DownloadManager::create(QQmlEngine *, QJSEngine *)
{
    DownloadManager *m = instance();
    // Keeps the QML engine from deleting the object that C++ code shares through `instance`.
    QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
    return m;
}

DownloadManager::DownloadManager(QObject *parent) : QObject(parent)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kProgressSaveIntervalMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &DownloadManager::save);
    // Progress waiting for its save is written when the application ends.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DownloadManager::flush);
    DownloadStore *store = DownloadStore::instance();
    connect(store, &DownloadStore::changed, this, &DownloadManager::onStoreChanged);
    // A relisting only tells listeners to read again; it does not save from here.
    connect(store, &DownloadStore::relisted, this, [this](DownloadStore::Registries registries) {
        if (registries & DownloadStore::progress)
            emit changed();
    });
}

void DownloadManager::onStoreChanged(const DownloadStore::Change &change)
{
    if (!change.concerns(DownloadStore::progress))
        return;
    const DownloadProgress before = DownloadProgress::of(change.before);
    const DownloadProgress after = DownloadProgress::of(change.after);
    // Byte counts can change many times a second, and each save rewrites the whole list, so the
    // kind of change decides when to write.
    if (change.listedThroughout(DownloadStore::progress)) {
        if (before == after)
            return; // nothing this registry tracks changed (the task id, a retry count)
        // Progress alone waits for the periodic save; anything else is written at once.
        if (before.withProgress(after.progress, after.status, after.downloadedBytes, after.totalBytes) == after
            && before.status == after.status) {
            // A running timer is not restarted. Otherwise a steady stream of updates would push
            // the save back for as long as the download runs.
            if (!m_saveTimer.isActive())
                m_saveTimer.start();
        } else {
            save();
        }
    } else {
        save(); // joined or left
    }
    emit changed();
    // An entry that just left the registry has no progress to report; it is covered by `changed`
    // alone.
    if ((change.listedAfter & DownloadStore::progress) && !m_disposed)
        emit progressChanged(after.toView());
}

// A running timer means there is progress not yet written; without one the stored list is already
// up to date and nothing is done.
void DownloadManager::flush()
{
    if (m_saveTimer.isActive())
        save();
}

// Nothing is awaited inside, so the load is complete by the time the call returns its task.
QCoro::Task<> DownloadManager::loadFromPreferences()
{
    const QStringList stored =
        PreferencesStore::instance().getStringList(QLatin1String(kPreferencesKey)).value_or(QStringList());
    DownloadStore *store = DownloadStore::instance();
    store->batch(DownloadStore::progress, [&] {
        // Entries listed before the load are dropped first, so a repeated load doesn't keep ones
        // that are no longer stored. If two stored elements share an id, they go to the same
        // record and the later one's fields win.
        store->unlistAll(DownloadStore::progress);
        for (const QString &text : stored) {
            // A damaged element is skipped; the others still load.
            try {
                const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
                if (!doc.isObject())
                    throw AppException(QStringLiteral("not a JSON object"));
                const DownloadProgress p = DownloadProgress::fromJson(doc.object());
                // A download the active-download registry lists already is the same record.
                store->modify(
                    p.id,
                    [&p](DownloadRecord &r, DownloadStore::Registries &listed) {
                        p.writeInto(r);
                        listed |= DownloadStore::progress;
                    },
                    true);
            } catch (const std::exception &e) {
                qCWarning(lcDownloads).noquote() << "Error loading downloads from preferences:" << e.what();
            }
        }
    });
    co_return;
}

QList<DownloadProgress> DownloadManager::all() const
{
    QList<DownloadProgress> out;
    for (const DownloadRecord &r : DownloadStore::instance()->listed(DownloadStore::progress))
        out.append(DownloadProgress::of(r));
    return out;
}

// Pending counts as active because it is about to run; a paused download does not.
QList<DownloadProgress> DownloadManager::activeDownloads() const
{
    QList<DownloadProgress> out;
    for (const DownloadRecord &r : DownloadStore::instance()->listed(DownloadStore::progress))
        if (r.status == DownloadStatus::downloading || r.status == DownloadStatus::pending)
            out.append(DownloadProgress::of(r));
    return out;
}

std::optional<DownloadProgress> DownloadManager::get(const QString &id) const
{
    const DownloadRecord *r = DownloadStore::instance()->findListed(id, DownloadStore::progress);
    return r ? std::optional(DownloadProgress::of(*r)) : std::nullopt;
}

// Writes the complete list, each download as its own JSON text, so a damaged element can be
// skipped on loading without losing its neighbours.
void DownloadManager::save()
{
    // This write includes any progress that was waiting, so the delayed save is no longer needed.
    m_saveTimer.stop();
    QStringList list;
    for (const DownloadProgress &p : all())
        list.append(QString::fromUtf8(QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact)));
    PreferencesStore::instance().setStringList(QLatin1String(kPreferencesKey), list);
}

void DownloadManager::updateProgress(const QString &id, double progress, DownloadStatus status,
                                     qint64 downloadedBytes, qint64 totalBytes)
{
    if (m_disposed)
        return;
    // The record is read as a view, changed and written back, so the error, file path and start
    // time keep their values. An id not listed under progress is not added; use `put` for that.
    DownloadStore::instance()->updateListed(id, DownloadStore::progress, [&](DownloadRecord &r) {
        DownloadProgress::of(r).withProgress(progress, status, downloadedBytes, totalBytes).writeInto(r);
    });
}

// Adds the download or overwrites it. Other registries' listings of the same record are kept,
// because the flag is added to `listed` instead of replacing it.
void DownloadManager::put(const DownloadProgress &record)
{
    DownloadStore::instance()->modify(
        record.id,
        [&record](DownloadRecord &r, DownloadStore::Registries &listed) {
            record.writeInto(r);
            listed |= DownloadStore::progress;
        },
        true);
}

// Takes the download out of this registry only; its listing among the active downloads is not
// touched.
void DownloadManager::remove(const QString &id)
{
    DownloadStore::instance()->unlist(id, DownloadStore::progress);
}

void DownloadManager::clearForTests()
{
    DownloadStore::instance()->unlistAll(DownloadStore::progress);
}

// Passes the current numbers back in, because `updateProgress` sets all four fields and a pause
// would otherwise reset the percentage and bytes. The zeros serve only an id that isn't listed.
void DownloadManager::statusOnly(const QString &id, DownloadStatus status)
{
    const auto p = get(id);
    updateProgress(id, p ? p->progress : 0.0, status, p ? p->downloadedBytes : 0, p ? p->totalBytes : 0);
}

// The signal goes out before the engine is asked, so listeners hear of the request whether or not
// it is taken. The status is set here only if no engine is attached or it returns false; resume
// and cancel follow the same order.
void DownloadManager::pauseDownload(const QString &id)
{
    emit pauseRequested(id);
    if (!m_engine || !m_engine(Request::pause, id))
        statusOnly(id, DownloadStatus::paused);
}

void DownloadManager::resumeDownload(const QString &id)
{
    emit resumeRequested(id);
    if (!m_engine || !m_engine(Request::resume, id))
        statusOnly(id, DownloadStatus::downloading);
}

void DownloadManager::cancelDownload(const QString &id)
{
    emit cancelRequested(id);
    if (!m_engine || !m_engine(Request::cancel, id))
        statusOnly(id, DownloadStatus::cancelled);
}

// Speed and remaining time in these maps are worked out at the moment of the call, so they age
// until the list is read again.
QVariantList DownloadManager::activeList() const
{
    QVariantList out;
    for (const DownloadProgress &p : activeDownloads())
        out.append(p.toView());
    return out;
}
