/*
 * Presents the store's records listed as active in the form screens show, and keeps no list of its
 * own. Edits go into DownloadStore, which signals back; `onStoreChanged` compares the visible
 * fields before and after, schedules the removal of ended downloads and emits `downloadsChanged`.
 * Reads build fresh ActiveDownload values from the store. Because of that round trip, the methods
 * that edit a listed record don't emit the signal themselves.
 */
#include "ActiveDownloadManager.h"

#include <QTimer>

#include "core/AppException.h"
#include "core/utils/Records.h"

namespace {
QJsonValue optionalText(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
// A missing key and an explicit null both mean "no value"; any other type than text throws, so a
// malformed entry is refused as a whole.
std::optional<QString> readOptionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isString())
        throw AppException(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
    return v.toString();
}
QString requiredText(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isString())
        throw AppException(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
    return v.toString();
}
} // namespace

QJsonObject ActiveDownload::toJson(const QString &savedAt) const
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("thumbnail"), optionalText(thumbnail)},
                       {QStringLiteral("progress"), progress},
                       {QStringLiteral("isCompleted"), isCompleted},
                       {QStringLiteral("error"), optionalText(error)},
                       {QStringLiteral("state"), downloadStateText(state)},
                       {QStringLiteral("taskId"), optionalText(taskId)},
                       {QStringLiteral("retryCount"), retryCount},
                       {QStringLiteral("savedAt"), savedAt}};
}

// Strict for the texts: id, title and type must be present as strings. Progress, retry count and
// the completed flag fall back to 0 or false when missing or of another type.
ActiveDownload ActiveDownload::fromJson(const QJsonObject &json)
{
    ActiveDownload a;
    a.id = requiredText(json, "id");
    a.title = requiredText(json, "title");
    a.type = requiredText(json, "type");
    a.thumbnail = readOptionalText(json, "thumbnail");
    a.progress = json.value(QLatin1String("progress")).toDouble(0.0);
    a.isCompleted = json.value(QLatin1String("isCompleted")).toBool(false);
    a.error = readOptionalText(json, "error");
    a.state = downloadStateFromText(json.value(QLatin1String("state")).toString());
    a.taskId = readOptionalText(json, "taskId");
    a.retryCount = json.value(QLatin1String("retryCount")).toInt(0);
    return a;
}

QVariantMap ActiveDownload::toView() const
{
    // The saved form supplies the base fields. Its time stamp is of no use to a screen, so an
    // empty one is passed and then removed.
    QVariantMap v = toJson(QString()).toVariantMap();
    v.remove(QStringLiteral("savedAt"));
    v.insert(QStringLiteral("stateName"), downloadStatusName(state, DownloadStatusForm::stateName));
    v.insert(QStringLiteral("percent"), Records::roundedClamped(progress * 100.0));
    // Progress isn't limited to 0..1 when it is set, so the bar gets a bounded copy: 1.2 gives 1.0
    // here, while `progress` in the same map stays 1.2.
    v.insert(QStringLiteral("barValue"), qBound(0.0, progress, 1.0));
    v.insert(QStringLiteral("isMovie"), type == QLatin1String("movie"));
    return v;
}

// Url, byte counts, start time and file path are not copied, which is what lets `onStoreChanged`
// ignore a change in those alone.
ActiveDownload ActiveDownload::of(const DownloadRecord &r)
{
    ActiveDownload a;
    a.id = r.id;
    a.title = r.title;
    a.type = r.type;
    a.thumbnail = r.thumbnail;
    a.progress = r.progress;
    a.isCompleted = r.status == DownloadStatus::completed;
    a.error = r.error;
    a.state = r.status == DownloadStatus::pending ? DownloadState::downloading : r.status;
    a.taskId = r.taskId;
    a.retryCount = r.retryCount;
    return a;
}

// isCompleted is not written, because `of` derives it from the status. Fields this view doesn't
// carry, such as the url and the byte counts, stay as the record has them.
void ActiveDownload::writeInto(DownloadRecord &r) const
{
    r.title = title;
    r.type = type;
    r.thumbnail = thumbnail;
    r.progress = progress;
    r.error = error;
    // The record's status is compared through the mapping of `of`. A downloading entry over a
    // pending record compares equal, so pending stays; over a paused record it differs, so
    // downloading is written.
    if (of(r).state != state)
        r.status = state;
    r.taskId = taskId;
    r.retryCount = retryCount;
}

ActiveDownloadManager *ActiveDownloadManager::instance()
{
    static ActiveDownloadManager *manager = new ActiveDownloadManager();
    return manager;
}

ActiveDownloadManager *ActiveDownloadManager::create(QQmlEngine *, QJSEngine *)
{
    ActiveDownloadManager *m = instance();
    QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
    return m;
}

ActiveDownloadManager::ActiveDownloadManager(QObject *parent) : QObject(parent)
{
    DownloadStore *store = DownloadStore::instance();
    connect(store, &DownloadStore::changed, this, &ActiveDownloadManager::onStoreChanged);
    // A relisting names only the registries it touched, not a record, so one signal covers it and
    // no removal is scheduled from here.
    connect(store, &DownloadStore::relisted, this, [this](DownloadStore::Registries registries) {
        if (registries & DownloadStore::active)
            emit downloadsChanged();
    });
}

void ActiveDownloadManager::onStoreChanged(const DownloadStore::Change &change)
{
    if (!change.concerns(DownloadStore::active))
        return;
    // Only a record listed both before and after has two views to compare; one that joined or left
    // goes straight to the signal. A removal also needs the state itself to have changed, so a
    // later edit of a completed download starts no second timer.
    if (change.listedThroughout(DownloadStore::active)) {
        const ActiveDownload before = ActiveDownload::of(change.before);
        const ActiveDownload after = ActiveDownload::of(change.after);
        if (before == after)
            return; // nothing this registry shows changed (bytes, a pending download starting)
        // Whichever way a download ends, it leaves this registry a moment later.
        if (after.state != before.state && after.state == DownloadState::completed)
            removeLater(change.id, m_completedLingerMs);
        else if (after.state != before.state && after.state == DownloadState::failed && !after.taskId)
            removeLater(change.id, m_failedLingerMs);
    }
    emit downloadsChanged();
}

QList<ActiveDownload> ActiveDownloadManager::activeDownloads() const
{
    QList<ActiveDownload> out;
    for (const DownloadRecord &r : DownloadStore::instance()->listed(DownloadStore::active))
        out.append(ActiveDownload::of(r));
    return out;
}

std::optional<ActiveDownload> ActiveDownloadManager::get(const QString &id) const
{
    const DownloadRecord *r = DownloadStore::instance()->findListed(id, DownloadStore::active);
    return r ? std::optional(ActiveDownload::of(*r)) : std::nullopt;
}

void ActiveDownloadManager::put(const ActiveDownload &entry)
{
    DownloadStore::instance()->modify(
        entry.id,
        [&](DownloadRecord &r, DownloadStore::Registries &listed) {
            // Without this, `writeInto` would keep whatever status the fresh record starts with if
            // that status reads the same as the entry's state.
            if (!listed)
                r.status = entry.state; // a new record: nothing to keep
            entry.writeInto(r);
            listed |= DownloadStore::active;
        },
        true);
}

void ActiveDownloadManager::changeListed(const QString &id, const std::function<void(DownloadRecord &)> &change)
{
    DownloadStore::instance()->updateListed(id, DownloadStore::active, change);
}

void ActiveDownloadManager::updateProgress(const QString &id, double progress)
{
    changeListed(id, [progress](DownloadRecord &r) { r.progress = progress; });
}

void ActiveDownloadManager::pauseDownload(const QString &id)
{
    changeListed(id, [](DownloadRecord &r) { r.status = DownloadStatus::paused; });
}

void ActiveDownloadManager::resumeDownload(const QString &id)
{
    // A pending download is already on its way and keeps its status. The old error is dropped in
    // both cases, or it would still show on a running download.
    changeListed(id, [](DownloadRecord &r) {
        if (r.status != DownloadStatus::pending)
            r.status = DownloadStatus::downloading;
        r.error.reset();
    });
}

// Listeners are notified even for an id this registry doesn't list; there is no store change to
// carry the signal then, so it is emitted directly.
void ActiveDownloadManager::cancelDownload(const QString &id)
{
    DownloadStore *store = DownloadStore::instance();
    if (store->isListed(id, DownloadStore::active))
        store->unlist(id, DownloadStore::active);
    else
        emit downloadsChanged();
}

// The timer is not stopped when the download changes. The record is looked up again when it fires,
// as it may have left or been resumed by then. The id is captured by copy because the caller's
// reference may no longer be valid at that point.
void ActiveDownloadManager::removeLater(const QString &id, int ms)
{
    QTimer::singleShot(ms, this, [id] {
        // Only an entry still in the state that scheduled its removal leaves (a failed download
        // resumed in the meantime stays).
        DownloadStore *store = DownloadStore::instance();
        const DownloadRecord *r = store->findListed(id, DownloadStore::active);
        if (r && (r->status == DownloadStatus::completed || r->status == DownloadStatus::failed))
            store->unlist(id, DownloadStore::active);
    });
}

// Progress and status are set in one change, so no listener sees a completed download below 100%.
void ActiveDownloadManager::completeDownload(const QString &id)
{
    changeListed(id, [](DownloadRecord &r) {
        r.progress = 1.0;
        r.status = DownloadStatus::completed;
    });
}

// Progress stays where the download stopped. Whether the entry later leaves by itself is decided
// in `onStoreChanged`, by its task id.
void ActiveDownloadManager::failDownload(const QString &id, const QString &message)
{
    changeListed(id, [&message](DownloadRecord &r) {
        r.error = message.isEmpty() ? QStringLiteral("Download failed") : message;
        r.status = DownloadStatus::failed;
    });
}

void ActiveDownloadManager::clear()
{
    DownloadStore::instance()->unlistAll(DownloadStore::active);
}

// The maps are copies built on each read, so one held by a screen doesn't follow later changes; it
// has to be read again on `downloadsChanged`.
QVariantList ActiveDownloadManager::list() const
{
    QVariantList out;
    for (const ActiveDownload &a : activeDownloads())
        out.append(a.toView());
    return out;
}
