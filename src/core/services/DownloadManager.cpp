/*
 * Keeps download records by id, stores them in the preferences as one JSON text per record, and
 * turns them into display maps for the screens. Pause, resume and cancel emit a signal and then
 * ask m_engine; if there is no engine or it returns false, the status is changed here instead.
 * Status changes, put() and remove() are saved at once, while plain progress updates share a
 * single-shot timer that is flushed when the application quits. loadFromPreferences() replaces the
 * whole list, so it belongs before any new records are added.
 */
#include "DownloadManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QMetaEnum>

#include "core/AppException.h"
#include "core/platform/PreferencesStore.h"
#include "core/utils/Clock.h"
#include "core/utils/Records.h"

namespace {
// Indexed by the numeric value of DownloadStatus, so the order must follow the enum. The names go
// into the saved records too, and changing one would make older records load as pending.
const char *const kStatusNames[] = {"pending", "downloading", "paused", "completed", "failed", "cancelled"};

QJsonValue optionalText(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
// Unlike the required fields, a value of the wrong type is treated as absent and doesn't reject
// the record.
std::optional<QString> readOptionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isString())
        return v.toString();
    return std::nullopt;
}
// An unreadable start time counts as now, so measured against the clock the elapsed time is about
// zero and the speed shows as "0 MB/s".
qint64 startMs(const QString &startTime)
{
    const QDateTime t = QDateTime::fromString(startTime, Qt::ISODateWithMs);
    return t.isValid() ? t.toMSecsSinceEpoch() : Clock::nowMs();
}
} // namespace

QString downloadStatusText(DownloadStatus status)
{
    return QStringLiteral("DownloadStatus.") + QLatin1String(kStatusNames[int(status)]);
}

// Unknown or empty text gives pending. The bound 6 must stay equal to the number of names in
// kStatusNames.
DownloadStatus downloadStatusFromText(const QString &text)
{
    for (int i = 0; i < 6; ++i)
        if (text == downloadStatusText(DownloadStatus(i)))
            return DownloadStatus(i);
    return DownloadStatus::pending;
}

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

// Only id and startTime are required: the id is the lookup key, and speed and remaining time are
// measured from the start time. The other fields fall back to empty, zero or pending.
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
    p.downloadedBytes = json.value(QLatin1String("downloadedBytes")).toInteger(0);
    p.totalBytes = json.value(QLatin1String("totalBytes")).toInteger(0);
    p.startTime = json.value(QLatin1String("startTime")).toString();
    p.filePath = readOptionalText(json, "filePath");
    p.error = readOptionalText(json, "error");
    return p;
}

// Works on a copy, so the fields not passed in survive. The start time is among them, which means
// speed and remaining time still count from the original start after a pause.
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

// A total of 0 means the size is unknown, and then the result is "0%" whatever progress says.
QString DownloadProgress::formattedProgress() const
{
    if (totalBytes == 0)
        return QStringLiteral("0%");
    return QString::number(Records::roundedClamped(progress * 100.0)) + QLatin1Char('%');
}

// Zero stands for an unknown size. Units are binary: 1572864 bytes give 1.5, shown as "1.5 MB",
// while 1610612736 bytes are 1536 MB, which passes the 1024 limit and shows as "1.5 GB".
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

// This is the average since the start, not the current rate: 10485760 bytes after 4000 ms give
// "2.5 MB/s". Elapsed time is cut to whole seconds, so the first 999 ms count as 0; the guard then
// avoids a division by zero and also covers a start time in the future.
QString DownloadProgress::downloadSpeed(std::optional<qint64> nowMs) const
{
    const qint64 elapsedS = (nowMs.value_or(Clock::nowMs()) - startMs(startTime)) / 1000;
    if (elapsedS <= 0)
        return QStringLiteral("0 MB/s");
    return QString::number(double(downloadedBytes) / double(elapsedS) / 1048576.0, 'f', 1) + QStringLiteral(" MB/s");
}

// Assumes a steady rate: elapsed time divided by progress is the expected total, and the elapsed
// part is taken off. With 30000 ms elapsed at progress 0.25 the total is 120000 ms, leaving 90000
// ms. Zero progress would divide by zero, so it returns 0, as an unknown size does.
qint64 DownloadProgress::estimatedTimeRemainingMs(std::optional<qint64> nowMs) const
{
    if (progress <= 0.0 || totalBytes == 0)
        return 0;
    const qint64 e = nowMs.value_or(Clock::nowMs()) - startMs(startTime);
    return Records::roundedClamped(double(e) / progress - double(e));
}

// Shows the two largest units and drops the rest: 3725000 ms is 3725 s, 62 min and 1 h, giving "1h
// 2m". Below a minute only seconds are shown, so 59999 ms gives "59s".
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

// Adds ready-made texts to the saved form. The speed and timeRemaining keys are present in each
// status but stay empty unless the record is downloading, so the screen needs no checks of its
// own.
QVariantMap DownloadProgress::toView() const
{
    QVariantMap v = toJson().toVariantMap();
    v.insert(QStringLiteral("statusName"), QLatin1String(kStatusNames[int(status)]));
    QString text;
    switch (status) {
    case DownloadStatus::pending: text = QStringLiteral("Preparing download..."); break;
    case DownloadStatus::downloading:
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
    v.insert(QStringLiteral("speed"), downloading ? downloadSpeed() : QString());
    const qint64 remaining = estimatedTimeRemainingMs();
    // Less than 1000 ms would be formatted as "0s", and 0 also stands for no estimate, so both
    // leave the text empty.
    v.insert(QStringLiteral("timeRemaining"),
             downloading && remaining >= 1000 ? QStringLiteral("Time remaining: ") + formatDuration(remaining)
                                              : QString());
    return v;
}

// Created on first use and never deleted. That first use should come after the application object
// exists, because the constructor connects the quit-time flush only if it finds one.
DownloadManager *DownloadManager::instance()
{
    static DownloadManager *manager = new DownloadManager();
    return manager;
}

// Without explicit C++ ownership the QML engine could delete the instance that C++ code shares.
DownloadManager *DownloadManager::create(QQmlEngine *, QJSEngine *)
{
    DownloadManager *m = instance();
    QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
    return m;
}

DownloadManager::DownloadManager(QObject *parent) : QObject(parent)
{
    // Single shot: each period of progress updates ends in one save, and the next update starts
    // the timer again.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(kProgressSaveIntervalMs);
    connect(&m_saveTimer, &QTimer::timeout, this, &DownloadManager::save);
    // Progress waiting for its save is written when the application ends.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DownloadManager::flush);
}

// An active timer is the sign of unsaved progress; other changes have already been written, so
// there is nothing to do without it.
void DownloadManager::flush()
{
    if (m_saveTimer.isActive())
        save();
}

// Contains no co_await, so it runs through without suspending. If an id occurs twice, the later
// element wins but takes the earlier one's position. A single changed() at the end covers the
// whole load.
QCoro::Task<> DownloadManager::loadFromPreferences()
{
    m_records.clear();
    const QStringList stored =
        PreferencesStore::instance().getStringList(QLatin1String(kPreferencesKey)).value_or(QStringList());
    for (const QString &text : stored) {
        // A damaged element is skipped; the others still load.
        try {
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
            if (!doc.isObject())
                throw AppException(QStringLiteral("not a JSON object"));
            const DownloadProgress p = DownloadProgress::fromJson(doc.object());
            const qsizetype i = indexOf(p.id);
            if (i >= 0)
                m_records[i] = p;
            else
                m_records.append(p);
        } catch (const std::exception &e) {
            qWarning().noquote() << "Error loading downloads from preferences:" << e.what();
        }
    }
    emit changed();
    co_return;
}

// Paused records are left out, along with the finished, failed and cancelled ones.
QList<DownloadProgress> DownloadManager::activeDownloads() const
{
    QList<DownloadProgress> out;
    for (const DownloadProgress &p : m_records)
        if (p.status == DownloadStatus::downloading || p.status == DownloadStatus::pending)
            out.append(p);
    return out;
}

std::optional<DownloadProgress> DownloadManager::get(const QString &id) const
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return m_records.at(i);
}

qsizetype DownloadManager::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_records.size(); ++i)
        if (m_records.at(i).id == id)
            return i;
    return -1;
}

void DownloadManager::save()
{
    // This write includes any progress the timer was waiting to save, so letting it fire as well
    // would only repeat the work.
    m_saveTimer.stop();
    QStringList list;
    list.reserve(m_records.size());
    for (const DownloadProgress &p : m_records)
        list.append(QString::fromUtf8(QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact)));
    // The whole list is rewritten each time, so removed records disappear from storage and a
    // stored element that failed to load is not carried over.
    PreferencesStore::instance().setStringList(QLatin1String(kPreferencesKey), list);
}

void DownloadManager::updateProgress(const QString &id, double progress, DownloadStatus status,
                                     qint64 downloadedBytes, qint64 totalBytes)
{
    const qsizetype i = indexOf(id);
    if (i < 0 || m_disposed)
        return;
    // Has to be read before the record is replaced on the next line, or the comparison would never
    // see a change.
    const bool statusChanged = m_records.at(i).status != status;
    m_records[i] = m_records.at(i).withProgress(progress, status, downloadedBytes, totalBytes);
    // A new status is written at once so that it isn't lost. For progress alone, a running timer
    // is not restarted; otherwise a steady stream of updates would keep pushing the save back.
    if (statusChanged)
        save();
    else if (!m_saveTimer.isActive())
        m_saveTimer.start();
    emit changed();
    emit progressChanged(m_records.at(i).toView());
}

// Replaces the record with the same id in place or appends a new one, and saves without waiting
// for the timer.
void DownloadManager::put(const DownloadProgress &record)
{
    const qsizetype i = indexOf(record.id);
    if (i >= 0)
        m_records[i] = record;
    else
        m_records.append(record);
    save();
    emit changed();
    emit progressChanged(record.toView());
}

// An unknown id causes neither a write nor a signal.
void DownloadManager::remove(const QString &id)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    m_records.removeAt(i);
    save();
    emit changed();
}

// Passes the current numbers back in so that only the status changes. The zeros for an unknown id
// are never stored, since updateProgress() ignores such ids.
void DownloadManager::statusOnly(const QString &id, DownloadStatus status)
{
    const auto p = get(id);
    updateProgress(id, p ? p->progress : 0.0, status, p ? p->downloadedBytes : 0, p ? p->totalBytes : 0);
}

// The signal is emitted before the engine is asked. When the engine returns true, the status is
// not touched here.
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

// Falling back to statusOnly() marks the record as cancelled but keeps it in the list; taking it
// out needs remove().
void DownloadManager::cancelDownload(const QString &id)
{
    emit cancelRequested(id);
    if (!m_engine || !m_engine(Request::cancel, id))
        statusOnly(id, DownloadStatus::cancelled);
}

// The maps are snapshots built on each call, so a caller has to ask again after changed().
QVariantList DownloadManager::activeList() const
{
    QVariantList out;
    for (const DownloadProgress &p : activeDownloads())
        out.append(p.toView());
    return out;
}
