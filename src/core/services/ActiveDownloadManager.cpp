/*
 * Keeps the running and just-finished downloads in memory, in one list that is searched by id.
 * Changes look the entry up, modify it in place and emit downloadsChanged, after which list()
 * builds fresh view maps from the entries. Completing a download, or failing one that has no task,
 * also starts a timer that looks the entry up again before removing it. Nothing here locks the
 * list, so calls have to come from one thread.
 */
#include "ActiveDownloadManager.h"

#include <QTimer>

#include "core/AppException.h"
#include "core/utils/Records.h"

namespace {
// Indexed by the numeric value of DownloadState, so the order must match the enum. The names are
// also part of the saved form: after a rename, older saved text would no longer match and would be
// read as downloading.
const char *const kStateNames[] = {"downloading", "paused", "completed", "failed", "canceled"};

QJsonValue optionalText(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
// A missing key and a JSON null both give nullopt, while an empty string stays a present value.
// Any other type throws.
std::optional<QString> readOptionalText(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    if (!v.isString())
        throw AppException(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
    return v.toString();
}
// A missing key reads as undefined, which is not a string, so it throws just like a wrong type.
QString requiredText(const QJsonObject &json, const char *key)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isString())
        throw AppException(QStringLiteral("\"%1\" is not a text").arg(QLatin1String(key)));
    return v.toString();
}
} // namespace

QString downloadStateText(DownloadState state)
{
    return QStringLiteral("DownloadState.") + QLatin1String(kStateNames[int(state)]);
}

// The text must carry the full prefix: "DownloadState.paused" matches at i = 1, but plain "paused"
// falls through to downloading. The bound 5 has to grow together with the enum and kStateNames.
DownloadState downloadStateFromText(const QString &text)
{
    for (int i = 0; i < 5; ++i)
        if (text == downloadStateText(DownloadState(i)))
            return DownloadState(i);
    return DownloadState::downloading;
}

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

// Only the text fields are strict. A missing or mistyped progress, isCompleted or retryCount
// silently takes its default, so a progress saved as the string "0.5" loads as 0.0. The savedAt
// value is not read back.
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

// Starts from the saved form, so a field added to toJson shows up in the view as well. The savedAt
// key is dropped because it was filled with a dummy empty text.
QVariantMap ActiveDownload::toView() const
{
    QVariantMap v = toJson(QString()).toVariantMap();
    v.remove(QStringLiteral("savedAt"));
    v.insert(QStringLiteral("stateName"), QLatin1String(kStateNames[int(state)]));
    v.insert(QStringLiteral("percent"), Records::roundedClamped(progress * 100.0));
    // The bar needs a value from 0 to 1, so 1.2 becomes 1.0 here, while the "progress" key keeps
    // the raw number.
    v.insert(QStringLiteral("barValue"), qBound(0.0, progress, 1.0));
    v.insert(QStringLiteral("isMovie"), type == QLatin1String("movie"));
    return v;
}

// Created on first use and never deleted, so the pointer stays valid until the process ends.
ActiveDownloadManager *ActiveDownloadManager::instance()
{
    static ActiveDownloadManager *manager = new ActiveDownloadManager();
    return manager;
}

// QML would otherwise take ownership of the returned object and delete it with the engine, while
// C++ callers still hold the same instance.
ActiveDownloadManager *ActiveDownloadManager::create(QQmlEngine *, QJSEngine *)
{
    ActiveDownloadManager *m = instance();
    QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
    return m;
}

ActiveDownloadManager::ActiveDownloadManager(QObject *parent) : QObject(parent) {}

qsizetype ActiveDownloadManager::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (m_entries.at(i).id == id)
            return i;
    return -1;
}

// Returns a copy; changing it has no effect on the registry until it is handed back through put().
std::optional<ActiveDownload> ActiveDownloadManager::get(const QString &id) const
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return std::nullopt;
    return m_entries.at(i);
}

// Replacing in place keeps the entry's position in the list, and it is what keeps ids unique.
void ActiveDownloadManager::put(const ActiveDownload &entry)
{
    const qsizetype i = indexOf(entry.id);
    if (i >= 0)
        m_entries[i] = entry;
    else
        m_entries.append(entry);
    emit downloadsChanged();
}

// The state is left alone, so a late progress report doesn't wake a paused entry. The value is
// stored as given; limiting it is left to toView().
void ActiveDownloadManager::updateProgress(const QString &id, double progress)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    m_entries[i].progress = progress;
    emit downloadsChanged();
}

void ActiveDownloadManager::pauseDownload(const QString &id)
{
    const qsizetype i = indexOf(id);
    if (i < 0 || m_entries.at(i).state == DownloadState::paused)
        return;
    m_entries[i].state = DownloadState::paused;
    emit downloadsChanged();
}

// An entry already downloading is skipped only if it carries no error; with one, the call still
// goes through to clear it.
void ActiveDownloadManager::resumeDownload(const QString &id)
{
    const qsizetype i = indexOf(id);
    if (i < 0 || (m_entries.at(i).state == DownloadState::downloading && !m_entries.at(i).error))
        return;
    m_entries[i].state = DownloadState::downloading;
    m_entries[i].error.reset();
    emit downloadsChanged();
}

// The signal goes out even when the id is unknown.
void ActiveDownloadManager::cancelDownload(const QString &id)
{
    const qsizetype i = indexOf(id);
    if (i >= 0)
        m_entries.removeAt(i);
    emit downloadsChanged();
}

void ActiveDownloadManager::removeLater(const QString &id, int ms)
{
    // The id is captured rather than the index, since other entries may come or go before the
    // timer fires. Passing this as context cancels the call if the manager is destroyed first.
    QTimer::singleShot(ms, this, [this, id] {
        const qsizetype i = indexOf(id);
        // Only an entry still in the state that scheduled its removal leaves (a failed download
        // resumed in the meantime stays).
        if (i < 0 || (m_entries.at(i).state != DownloadState::completed && m_entries.at(i).state != DownloadState::failed))
            return;
        m_entries.removeAt(i);
        emit downloadsChanged();
    });
}

// The entry is first shown as complete, with full progress, and leaves the list only after the
// linger time, 3000 ms by default.
void ActiveDownloadManager::completeDownload(const QString &id)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    m_entries[i].isCompleted = true;
    m_entries[i].progress = 1.0;
    m_entries[i].state = DownloadState::completed;
    emit downloadsChanged();
    removeLater(id, m_completedLingerMs);
}

void ActiveDownloadManager::failDownload(const QString &id, const QString &message)
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return;
    m_entries[i].error = message.isEmpty() ? QStringLiteral("Download failed") : message;
    m_entries[i].state = DownloadState::failed;
    emit downloadsChanged();
    // An entry with a task can still be retried, so it gets no removal timer.
    if (!m_entries.at(i).taskId)
        removeLater(id, m_failedLingerMs);
}

// Removal timers already running are not stopped; when one fires and its id is gone, it does
// nothing.
void ActiveDownloadManager::clear()
{
    m_entries.clear();
    emit downloadsChanged();
}

// Rebuilt on each read, in list order, so QML holds copies and not live entries.
QVariantList ActiveDownloadManager::list() const
{
    QVariantList out;
    for (const ActiveDownload &a : m_entries)
        out.append(a.toView());
    return out;
}
