/*
 * Accepts downloads, keeps them as tasks that outlive the process, and mirrors their state into
 * the records the views show. downloadFile() checks and names a download and enqueues a task;
 * DownloadTasks opens the ".part" file, hands it to the worker's thread and gets queued reports
 * back. Its two signals reach one pair of listeners, which find the task's follower, update the
 * store and run the starter's callbacks. Tasks and finished files are two separate lists of JSON
 * strings in the preferences. After a restart, initializeNotifications() loads the tasks as paused
 * and restoreActiveDownloads() rebuilds the records from them.
 */
#include "DownloaderService.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QCoreApplication>
#include <QNetworkRequest>
#include <QThread>
#include <QUuid>

#include "core/AppException.h"
#include "core/platform/AppConfig.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/downloads/ActiveDownloadManager.h"
#include "core/services/downloads/DownloadManager.h"
#include "core/services/downloads/DownloadWorker.h"
#include "core/services/downloads/StoragePermissionService.h"
#include "core/utils/Clock.h"
#include "core/utils/Literals.h"
#include "core/utils/LogCategories.h"

namespace {
using Literals::s;

// The enum's value is the index, so the order of the names must follow the enum. The names are
// also what save() stores: a changed name would make older stored tasks load as paused.
const char *statusName(DownloadTasks::Status status)
{
    static const char *const names[] = {"queued", "running", "complete", "notFound",
                                        "failed", "canceled", "waitingToRetry", "paused"};
    return names[int(status)];
}
// Carried from the task's metadata into the finished file's record: the content id of the film or
// episode, and an episode's series details.
constexpr const char *kCarriedKeys[] = {"id", "series_title", "season_number", "episode_number", "episode_title"};

// The download store, with both registries following it (they answer for their stored keys).
DownloadStore *store()
{
    ActiveDownloadManager::instance();
    DownloadManager::instance();
    return DownloadStore::instance();
}

DownloadTasks::Status statusFromName(const QString &name)
{
    // The bound has to equal the number of names in statusName(); a higher one would read past its
    // array.
    for (int i = 0; i < 8; ++i)
        if (name == QLatin1String(statusName(DownloadTasks::Status(i))))
            return DownloadTasks::Status(i);
    // An unknown name becomes paused, a state that resume() accepts, so the task is still usable.
    return DownloadTasks::Status::paused;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// The download engine

// A transfer of this run of the application, as the window's thread knows it.
struct DownloadTasks::Running
{
    // A report from the worker counts only while its run number equals this one; onHeaders(),
    // onProgress() and onFinished() drop the rest.
    quint64 run = 0;
    std::shared_ptr<DownloadWorker::Control> control;
};

DownloadTasks *DownloadTasks::instance()
{
    // Never deleted, so it is still there when the post routine set up in worker() calls
    // shutdown() as the application object goes.
    static DownloadTasks *tasks = new DownloadTasks();
    return tasks;
}

DownloadTasks::DownloadTasks(QObject *parent) : QObject(parent) {}

void DownloadTasks::configure(int requestTimeoutSeconds)
{
    m_requestTimeoutSeconds = requestTimeoutSeconds;
    load();
}

void DownloadTasks::load()
{
    // The methods that need the list call this themselves, so it must read only once: a second
    // pass would append every task again.
    if (m_loaded)
        return;
    m_loaded = true;
    const QStringList stored =
        PreferencesStore::instance().getStringList(QLatin1String(kPreferencesKey)).value_or(QStringList());
    bool changed = false;
    for (const QString &text : stored) {
        const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
        // Text that is not a JSON object parses to an empty one and so has no taskId either.
        // Setting `changed` makes the damaged entry disappear from the preferences below.
        if (o.value(QLatin1String("taskId")).toString().isEmpty()) {
            qCWarning(lcDownloads).noquote() << "DownloaderService - skipped a damaged download task";
            changed = true;
            continue;
        }
        Task t;
        t.taskId = o.value(QLatin1String("taskId")).toString();
        t.url = o.value(QLatin1String("url")).toString();
        t.filename = o.value(QLatin1String("filename")).toString();
        t.metaData = o.value(QLatin1String("metaData")).toString();
        t.status = statusFromName(o.value(QLatin1String("status")).toString());
        t.validator = o.value(QLatin1String("validator")).toString();
        t.totalBytes = o.value(QLatin1String("totalBytes")).toInteger();
        t.error = o.value(QLatin1String("error")).toString();
        // A task that was running when the process ended waits to be resumed.
        if (t.status == Status::running || t.status == Status::queued) {
            t.status = Status::paused;
            changed = true;
        }
        m_tasks.append(t);
    }
    if (changed)
        save();
}

// Writes the whole list each time, one compact JSON text per task. The keys must stay the same as
// those load() reads.
void DownloadTasks::save() const
{
    QStringList list;
    for (const Task &t : m_tasks) {
        const QJsonObject o{{QStringLiteral("taskId"), t.taskId},       {QStringLiteral("url"), t.url},
                            {QStringLiteral("filename"), t.filename},   {QStringLiteral("metaData"), t.metaData},
                            {QStringLiteral("status"), QLatin1String(statusName(t.status))},
                            {QStringLiteral("validator"), t.validator}, {QStringLiteral("totalBytes"), t.totalBytes},
                            {QStringLiteral("error"), t.error}};
        list.append(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    }
    PreferencesStore::instance().setStringList(QLatin1String(kPreferencesKey), list);
}

QList<DownloadTasks::Task> DownloadTasks::allTasks() const
{
    // The list is loaded on first use, even from a const getter, hence the cast.
    const_cast<DownloadTasks *>(this)->load();
    return m_tasks;
}

// Returns a copy: changing it does not change the task. Code that edits a task loops over m_tasks
// instead, and a copy taken earlier keeps the old values.
std::optional<DownloadTasks::Task> DownloadTasks::taskForId(const QString &taskId) const
{
    const_cast<DownloadTasks *>(this)->load();
    for (const Task &t : m_tasks)
        if (t.taskId == taskId)
            return t;
    return std::nullopt;
}

QString DownloadTasks::directory() const
{
    return StoragePermissionService::getDownloadDirectory();
}

// Built anew from the current directory and the task's file name, so both have to stay as they are
// for as long as a partial file is to be found again.
QString DownloadTasks::partPath(const Task &task) const
{
    return directory() + QLatin1Char('/') + task.filename + QStringLiteral(".part");
}

bool DownloadTasks::isFileNameTaken(const QString &name) const
{
    const QString dir = directory();
    // Looks for the finished file and for a partial one, since either would collide with a new
    // download of that name.
    if (QFileInfo::exists(dir + QLatin1Char('/') + name) || QFileInfo::exists(dir + QLatin1Char('/') + name + s(".part")))
        return true;
    // Tasks are compared without regard to case, because some file systems treat "Film.mp4" and
    // "film.mp4" as one file. This also covers a task that has no file on disk yet.
    for (const Task &t : m_tasks)
        if (t.filename.compare(name, Qt::CaseInsensitive) == 0 && t.status != Status::canceled)
            return true;
    return false;
}

qint64 DownloadTasks::bytesOnDisk(const QString &taskId) const
{
    const auto t = taskForId(taskId);
    // A partial file that does not exist has size 0, the same answer as for an unknown task.
    return t ? QFileInfo(partPath(*t)).size() : 0;
}

// The task is in the list and stored before its transfer starts. start() may already set it to
// failed before this returns, so the id alone does not tell that a transfer is running; the caller
// has to look at the status.
QString DownloadTasks::enqueue(const QString &url, const QString &filename, const QString &metaData)
{
    load();
    Task t;
    t.taskId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    t.url = url;
    t.filename = filename;
    t.metaData = metaData;
    m_tasks.append(t);
    save();
    start(t.taskId);
    return t.taskId;
}

// Stores the list and then emits. The listeners run inside this call and may look the task up or
// start another one, so a caller must have its own changes to the task done before, and must not
// hold a reference into m_tasks across it.
void DownloadTasks::setStatus(const QString &taskId, Status status, const QString &error)
{
    for (Task &t : m_tasks)
        if (t.taskId == taskId) {
            t.status = status;
            t.error = error;
        }
    save();
    emit statusUpdated(taskId, status, error);
}

// Creates the thread and the worker with the first transfer, and again if a transfer starts after
// shutdown() has cleared both pointers.
DownloadWorker *DownloadTasks::worker()
{
    if (m_worker)
        return m_worker;
    m_thread = new QThread();
    m_thread->setObjectName(s("Navri downloads"));
    // Made without a parent, because Qt does not move an object that has one to another thread.
    m_worker = new DownloadWorker();
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    // Queued, so the slots run on this object's thread, and m_tasks and m_running need no lock.
    connect(m_worker, &DownloadWorker::headersReceived, this, &DownloadTasks::onHeaders, Qt::QueuedConnection);
    connect(m_worker, &DownloadWorker::progressed, this, &DownloadTasks::onProgress, Qt::QueuedConnection);
    connect(m_worker, &DownloadWorker::finished, this, &DownloadTasks::onFinished, Qt::QueuedConnection);
    // The transfers end with the application, their files flushed and closed: when the event loop
    // ends, else (a test's main) when the application object goes.
    static bool hooked = false;
    // The worker can be made more than once, the hooks must not be; the flag is static for that
    // reason.
    if (!hooked) {
        hooked = true;
        if (QCoreApplication *app = QCoreApplication::instance())
            connect(app, &QCoreApplication::aboutToQuit, this, &DownloadTasks::shutdown);
        qAddPostRoutine([] { DownloadTasks::instance()->shutdown(); });
    }
    m_thread->start();
    return m_worker;
}

// Order matters: the files are closed first, then the runs are forgotten, then the thread ends.
// Both quit hooks may call this; the second call finds nothing running and no thread.
void DownloadTasks::shutdown()
{
    // The stored statuses stay "running": the next start takes them as paused (load()).
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it)
        if (DownloadWorker::stop(*it.value()->control))
            for (Task &t : m_tasks)
                if (t.taskId == it.key() && t.status == Status::running)
                    t.status = Status::paused;
    // Reports of the worker that are still queued now find no run and are ignored.
    m_running.clear();
    if (!m_thread)
        return;
    // quit() ends the thread's event loop after the call in progress; the wait is limited to five
    // seconds, so a hanging disk cannot keep the application from closing for good.
    m_thread->quit();
    if (m_thread->wait(5000))
        delete m_thread; // the worker was deleted on its thread as it ended
    else
        qCWarning(lcDownloads).noquote() << "DownloaderService - the transfer thread did not end"; // left running
    m_thread = nullptr;
    m_worker = nullptr;
}

void DownloadTasks::start(const QString &taskId)
{
    auto found = taskForId(taskId);
    // A second start while a transfer runs would open the same partial file twice and let two
    // replies write into it.
    if (!found || m_running.contains(taskId))
        return;
    const Task task = *found;
    auto control = std::make_shared<DownloadWorker::Control>();
    // Unbuffered: every write goes to the system at once, so a killed process loses only what the
    // system had not written yet.
    control->file = std::make_unique<QFile>(partPath(task));
    // ReadWrite keeps the bytes already there, where WriteOnly alone would empty the file and lose
    // what an earlier run had downloaded.
    if (!control->file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        // This failure is reported inside the call. For a new download nobody follows the task
        // yet, so downloadFile() checks the status itself afterwards.
        setStatus(taskId, Status::failed, s("Cannot write ") + control->file->fileName());
        return;
    }
    // The size on disk, not a stored figure, decides where to go on. The file opens at position 0,
    // so without the seek the new bytes would overwrite the old ones.
    const qint64 offset = control->file->size();
    control->file->seek(offset);

    const QUrl url(task.url);
    QNetworkRequest request(url);
    // Counts the time without any data, not the length of the whole transfer, so a large file may
    // take as long as it needs while bytes keep coming.
    request.setTransferTimeout(kStallTimeoutMs);
    const AppConfig &config = AppConfig::instance();
    // The user and password go along only if the address is on the configured media host and a
    // user is set. The worker decides again at each redirect.
    if (DownloaderService::isExactMediaHost(url, config.mediaHost()) && !config.mediaUser().isEmpty()) {
        const QByteArray pair = (config.mediaUser() + QLatin1Char(':') + config.mediaPassword()).toUtf8();
        request.setRawHeader("Authorization", "Basic " + pair.toBase64());
    }
    if (offset > 0) {
        // With 400 bytes on disk this asks for "bytes=400-", the 401st byte onwards. If-Range
        // makes the server send that part only while the file still matches the stored validator;
        // otherwise it answers 200 with the whole file, and the worker starts over from zero.
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + "-");
        if (!task.validator.isEmpty())
            request.setRawHeader("If-Range", task.validator.toUtf8());
    }
    auto run = std::make_shared<Running>();
    // A new number for each start, so late reports of a run that was paused cannot be taken for
    // those of the resumed one.
    run->run = ++m_lastRun;
    run->control = control;
    // Entered before the worker is asked to start, so that its first report finds the run.
    m_running.insert(taskId, run);
    DownloadWorker::Job job{taskId, run->run, request, offset, directory(), control, config.mediaHost()};
    DownloadWorker *w = worker();
    // The lambda holds its own copy of the job, since it runs later and on the worker's thread,
    // where the reply has to be created.
    QMetaObject::invokeMethod(w, [w, job] { w->start(job); }, Qt::QueuedConnection);
    // Also clears the error text a failed earlier attempt left on the task.
    setStatus(taskId, Status::running);
}

// True means that no transfer is writing any more, also when none was running. False means that
// the worker has closed the file and its finished report is still to come; the run then stays in
// m_running, so that onFinished() accepts that report.
bool DownloadTasks::stopTransfer(const QString &taskId)
{
    const auto run = m_running.value(taskId);
    if (!run)
        return true;
    if (!DownloadWorker::stop(*run->control))
        return false; // the worker has closed the file: its end is on the way
    m_running.remove(taskId);
    // The file is closed already; the abort only ends the network reply, so it can be queued
    // without waiting for it.
    if (DownloadWorker *w = m_worker) {
        const quint64 id = run->run;
        QMetaObject::invokeMethod(w, [w, taskId, id] { w->abort(taskId, id); }, Qt::QueuedConnection);
    }
    return true;
}

void DownloadTasks::onHeaders(const QString &taskId, quint64 run, qint64 total, const QString &validator)
{
    const auto current = m_running.value(taskId);
    if (!current || current->run != run)
        return;
    // Stored at once and not at the end: after a restart, start() needs the validator for If-Range
    // and restoreActiveDownloads() needs the total for the fraction.
    for (Task &t : m_tasks)
        if (t.taskId == taskId) {
            t.totalBytes = total;
            t.validator = validator;
        }
    save();
}

void DownloadTasks::onProgress(const QString &taskId, quint64 run, qint64 bytes, qint64 total)
{
    const auto current = m_running.value(taskId);
    if (!current || current->run != run)
        return;
    // 400 of 1000 bytes gives 0.4. With an unknown total, 0, the fraction stays 0.0 while the byte
    // count goes on.
    emit progressUpdated(taskId, total > 0 ? double(bytes) / double(total) : 0.0, bytes, total);
}

void DownloadTasks::onFinished(const QString &taskId, quint64 run, const QString &failure, qint64 bytes)
{
    const auto current = m_running.value(taskId);
    if (!current || current->run != run)
        return; // paused or cancelled meanwhile: already reported
    // Removed before any status goes out: a listener that resumes a failed task right away would
    // otherwise be turned back by start(), which refuses a task with a run.
    m_running.remove(taskId);
    auto task = taskForId(taskId);
    if (!task)
        return;
    // The partial file stays where it is after a failure, so that resume() can go on from its
    // size.
    if (!failure.isEmpty()) {
        qCWarning(lcDownloads).noquote() << "DownloaderService - download failed:" << failure;
        setStatus(taskId, Status::failed, failure);
        return;
    }
    // The finished file takes its final name in one step; a name taken meanwhile gets a number.
    const QString dir = directory();
    QString name = task->filename;
    if (QFileInfo::exists(dir + QLatin1Char('/') + name)) {
        // Only files on disk are asked about here, not the tasks: this task itself holds the name,
        // and isFileNameTaken() would report it as taken by its own entry.
        name = DownloaderService::uniqueFileName(
            name, [&dir](const QString &n) { return QFileInfo::exists(dir + QLatin1Char('/') + n); });
        for (Task &t : m_tasks)
            if (t.taskId == taskId)
                t.filename = name;
    }
    // `task` is a copy made before the new name was set, so partPath() still gives the partial
    // file as it is called on disk. QFile::rename() does not replace an existing file; it fails,
    // and the task is marked failed with the partial file kept.
    if (!QFile::rename(partPath(*task), dir + QLatin1Char('/') + name)) {
        setStatus(taskId, Status::failed, s("Cannot rename the finished file"));
        return;
    }
    // The real size takes the place of the announced one, which is 0 when the server sent no
    // length.
    for (Task &t : m_tasks)
        if (t.taskId == taskId)
            t.totalBytes = bytes;
    // Comes before the status, because the listener for `complete` drops the follower and later
    // progress would reach nobody. It also puts the final byte count into the record.
    emit progressUpdated(taskId, 1.0, bytes, bytes);
    // The task must still be in the list during this call: onTaskStatus() looks it up to write the
    // finished file's record. Only then may it be erased.
    setStatus(taskId, Status::complete);
    // A finished task has nothing more to resume.
    m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(), [&](const Task &t) { return t.taskId == taskId; }),
                  m_tasks.end());
    save();
}

// A failed task can be paused too, as there is nothing left to stop; its error text is then
// cleared.
bool DownloadTasks::pause(const QString &taskId)
{
    const auto task = taskForId(taskId);
    if (!task || task->status == Status::complete)
        return false;
    // A transfer that has just written its last byte cannot be paused: it completes.
    if (!stopTransfer(taskId))
        return false;
    setStatus(taskId, Status::paused);
    return true;
}

bool DownloadTasks::resume(const QString &taskId)
{
    const auto task = taskForId(taskId);
    if (!task || (task->status != Status::paused && task->status != Status::failed))
        return false;
    // True tells only that the start was tried. If the partial file cannot be opened, the failed
    // status set by start() says so.
    start(taskId);
    return true;
}

bool DownloadTasks::cancel(const QString &taskId)
{
    const auto task = taskForId(taskId);
    if (!task)
        return false;
    // Stopped (or already ended), the file is closed: it can be deleted, and its end, if queued,
    // finds no task.
    stopTransfer(taskId);
    // Needed for the case where stopTransfer() returned false and left the run in place.
    m_running.remove(taskId);
    // Uses the copy taken above, and the file has to be closed by now, since some systems refuse
    // to delete an open one.
    QFile::remove(partPath(*task));
    m_tasks.erase(std::remove_if(m_tasks.begin(), m_tasks.end(), [&](const Task &t) { return t.taskId == taskId; }),
                  m_tasks.end());
    save();
    // Emitted directly and not through setStatus(), because the task is no longer in the list;
    // what is stored holds no cancelled task.
    emit statusUpdated(taskId, Status::canceled, QString());
    return true;
}

void DownloadTasks::resetForTests()
{
    // The keys are copied first, since stopTransfer() removes entries from m_running while the
    // loop runs.
    const QStringList running = m_running.keys();
    for (const QString &taskId : running)
        stopTransfer(taskId);
    m_running.clear();
    m_tasks.clear();
    // Makes the next access read the list from the preferences again, as after a restart.
    m_loaded = false;
}

// ---------------------------------------------------------------------------------------------
// The service

bool DownloaderService::downloadsEnabled()
{
    // Off unless the setting says "true", in any case and with spaces around it ignored; an empty
    // value or "1" leaves downloads off.
    return AppConfig::instance().value(s("downloads.enabled")).trimmed().compare(s("true"), Qt::CaseInsensitive) == 0;
}

// Cuts a name to at most maxLength UTF-16 units and may end up shorter: "abc. def" cut to 5 is
// "abc. ", and losing the trailing space and dot leaves "abc". A name that already fits is
// returned untouched, with any dot at its end.
QString DownloaderService::truncatedName(const QString &name, qsizetype maxLength)
{
    if (name.size() <= maxLength)
        return name;
    qsizetype cut = qMax<qsizetype>(0, maxLength);
    // A character outside the basic plane is two UTF-16 units: it goes whole or not at all.
    if (cut > 0 && name.at(cut - 1).isHighSurrogate())
        --cut;
    QString out = name.left(cut);
    while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

// Turns any text into a name that common file systems accept. The steps build on each other:
// characters first, then the ends, then the length, and the empty and reserved cases last, since
// the earlier steps can produce them.
QString DownloaderService::sanitizeFileName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        // "a/b: c" becomes "a_b_ c". Control characters are replaced here too, so a tab turns into
        // an underscore before simplified() could make a space of it.
        if (c.unicode() < 0x20 || QStringLiteral("<>:\"/\\|?*").contains(c))
            out.append(QLatin1Char('_'));
        else
            out.append(c);
    }
    out = out.simplified();
    // Windows drops dots and spaces at the end of a name, so the file would be stored under
    // another name than the one remembered.
    while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    // A leading dot hides a file on Unix systems, and a name of dots only would mean a folder;
    // "..film" becomes "film" and ".." becomes empty, to be replaced below.
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    out = truncatedName(out, kMaxFileNameLength);
    if (out.isEmpty())
        out = s("download");
    static const QStringList reserved = {s("CON"), s("PRN"), s("AUX"), s("NUL")};
    // Windows reserves these names with an ending as well, so only the part before the first dot
    // counts: "con.mp4" becomes "_con.mp4" and "COM1.mkv" becomes "_COM1.mkv", while "COM10.mkv"
    // has a stem of five characters and stays.
    const QString stem = out.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    const bool device = reserved.contains(stem)
                        || ((stem.startsWith(s("COM")) || stem.startsWith(s("LPT"))) && stem.size() == 4
                            && stem.at(3) >= QLatin1Char('0') && stem.at(3) <= QLatin1Char('9'));
    if (device)
        out.prepend(QLatin1Char('_'));
    return out;
}

// An episode needs all three of series, season and number to be named in full, as in "Show -
// S01E05 - Pilot"; if one is missing, the title alone is used.
QString DownloaderService::fileNameFor(const QString &url, const QString &title, const std::optional<QString> &seriesTitle,
                                       const std::optional<int> &seasonNumber, const std::optional<int> &episodeNumber)
{
    QString base = title;
    if (seriesTitle && seasonNumber && episodeNumber)
        base = s("%1 - S%2E%3 - %4")
                   .arg(*seriesTitle)
                   .arg(*seasonNumber, 2, 10, QLatin1Char('0'))
                   .arg(*episodeNumber, 2, 10, QLatin1Char('0'))
                   .arg(title);
    // Taken from the path only, so a query does not disturb it: "/v/Film.MKV?x=1" gives "mkv". An
    // ending that is not in the list, such as "php" or none, becomes "mp4".
    const QString suffix = QFileInfo(QUrl(url).path()).suffix().toLower();
    static const QStringList endings = {s("mp4"), s("mkv"), s("avi"), s("mov"), s("webm"), s("m4v")};
    const QString ext = endings.contains(suffix) ? suffix : s("mp4");
    // A long title gives up its end, never the video ending.
    const QString stem = truncatedName(sanitizeFileName(base), kMaxFileNameLength - 1 - ext.size());
    return sanitizeFileName(stem + QLatin1Char('.') + ext);
}

// Tries numbers from 2 upwards until one is free: if "Film.mp4" and "Film (2).mp4" are taken, the
// answer is "Film (3).mp4". There is no upper limit, so `taken` has to answer false at some point.
QString DownloaderService::uniqueFileName(const QString &name, const std::function<bool(const QString &)> &taken)
{
    if (!taken(name))
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at the very start is not an ending: ".film" gets its number at the end, as a name
    // without a dot does.
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ext = dot > 0 ? name.mid(dot) : QString();
    for (int n = 2;; ++n) {
        const QString candidate = s("%1 (%2)%3").arg(stem).arg(n).arg(ext);
        if (!taken(candidate))
            return candidate;
    }
}

// Decides who gets the media host's credentials, so it answers false whenever something is missing
// or unclear: another scheme, no setting, no host, or a setting that cannot be parsed.
bool DownloaderService::isExactMediaHost(const QUrl &url, const QString &mediaHostSetting)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    QString setting = mediaHostSetting.trimmed();
    if (setting.isEmpty() || url.host().isEmpty())
        return false;
    // The setting may be written as an address; only its host and port count.
    const QUrl parsed = QUrl::fromUserInput(setting.contains(s("://")) ? setting : scheme + s("://") + setting);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    // Both sides use the default port of the address's scheme where none is written. For an https
    // address, ":443" and no port are equal, but a setting with port 8080 does not match an
    // address without a port.
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return parsed.host().compare(url.host(), Qt::CaseInsensitive) == 0
           && parsed.port(defaultPort) == url.port(defaultPort);
}

QString DownloaderService::notEnoughSpaceMessage(qint64 needed, qint64 available)
{
    return s("Not enough free space: %1 needed, %2 available")
        .arg(DownloadProgress::formatSize(needed), DownloadProgress::formatSize(qMax<qint64>(available, 1)));
}

// Text that is empty, damaged or no JSON object gives an empty object, so callers fall back to
// their defaults instead of failing.
QJsonObject DownloaderService::decodeMeta(const QString &metaData)
{
    if (metaData.isEmpty())
        return {};
    return QJsonDocument::fromJson(metaData.toUtf8()).object();
}

// Checks the request, picks a free name, enqueues the task, creates its record and follows it. A
// refused request goes to onError and leaves neither a task nor a record behind.
QCoro::Task<> DownloaderService::downloadFile(QString url, QString title, QString type, QString thumbnail,
                                              std::optional<QString> seriesTitle, std::optional<int> seasonNumber,
                                              std::optional<int> episodeNumber, Callbacks callbacks,
                                              QString contentId)
{
    if (!downloadsEnabled()) {
        qCDebug(lcDownloads).noquote() << kRefusedMessage;
        if (callbacks.onError)
            callbacks.onError(s(kRefusedMessage));
        co_return;
    }
    const QUrl source(url);
    const QString scheme = source.scheme().toLower();
    if (!source.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        if (callbacks.onError)
            callbacks.onError(s("Only http and https addresses can be downloaded"));
        co_return;
    }
    DownloadTasks *tasks = DownloadTasks::instance();
    // Asks the engine and not just the disk, so two downloads of the same title started one after
    // the other get different names even before the first has written anything.
    const QString name = uniqueFileName(fileNameFor(url, title, seriesTitle, seasonNumber, episodeNumber),
                                        [tasks](const QString &n) { return tasks->isFileNameTaken(n); });
    // The id of the download is the task's id; it is written into the metadata once known.
    QJsonObject meta{{s("title"), title}, {s("type"), type},
                     {s("thumbnail"), thumbnail.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(thumbnail)}};
    // An episode keeps its series, season and episode so the downloads list can name it in full.
    if (seriesTitle && !seriesTitle->isEmpty())
        meta.insert(s("series_title"), *seriesTitle);
    if (seasonNumber)
        meta.insert(s("season_number"), *seasonNumber);
    if (episodeNumber)
        meta.insert(s("episode_number"), *episodeNumber);
    if (seasonNumber && episodeNumber && !title.isEmpty())
        meta.insert(s("episode_title"), title);
    // The film's or episode's id, so the finished file resumes from continue watching.
    if (!contentId.isEmpty())
        meta.insert(s("id"), contentId);
    // The transfer starts in this call and its first status goes out before anyone follows the
    // task. The record below is therefore filled by hand, and the task read again afterwards to
    // see how the start went.
    const QString taskId = tasks->enqueue(url, name, QString::fromUtf8(QJsonDocument(meta).toJson(QJsonDocument::Compact)));
    const auto task = tasks->taskForId(taskId);
    if (!task)
        co_return;

    // One record, listed by both registries: the tab's card and the panel's item are views of it.
    store()->modify(
        taskId,
        [&](DownloadRecord &r, DownloadStore::Registries &listed) {
            r.title = title;
            r.type = type;
            r.url = url;
            if (!thumbnail.isEmpty())
                r.thumbnail = thumbnail;
            r.status = DownloadStatus::downloading;
            r.startTime = Clock::nowIsoLocal();
            // The final path; until the end the bytes are in the ".part" file next to it.
            r.filePath = tasks->directory() + QLatin1Char('/') + name;
            r.taskId = taskId;
            listed = DownloadStore::active | DownloadStore::progress;
        },
        true);

    if (task->status == DownloadTasks::Status::failed) {
        // Started and failed at once (the file could not be opened), before anyone listened.
        onTaskStatus(taskId, taskId, callbacks, task->status, task->error);
    }
    // Also after an immediate failure: the task stays in the list, and a later resume reports to
    // the same callbacks.
    followTask(taskId, taskId, std::move(callbacks));
    co_return;
}

namespace {
// Who follows each engine task: the registries' id of its download and the starter's callbacks.
struct Follower
{
    // Usually the task's own id; restoreActiveDownloads() passes another one when the task's
    // metadata names it.
    QString downloadId;
    DownloaderService::Callbacks callbacks;
};
QHash<QString, Follower> &followers()
{
    static QHash<QString, Follower> map;
    return map;
}
} // namespace

void DownloaderService::followTask(const QString &downloadId, const QString &taskId, Callbacks callbacks)
{
    // A task already followed in this run keeps its follower.
    if (followers().contains(taskId))
        return;
    // restoreActiveDownloads() follows every task it finds, without callbacks; the check above
    // keeps it from displacing those of a download started in this run.
    followers().insert(taskId, Follower{downloadId, std::move(callbacks)});
    // One listener for every task: an engine event goes straight to its download.
    static bool wired = false;
    // The connections are made with the first follower and serve all later ones; connecting again
    // would handle every event twice.
    if (wired)
        return;
    wired = true;
    DownloadTasks *tasks = DownloadTasks::instance();
    QObject::connect(tasks, &DownloadTasks::progressUpdated, tasks,
                     [](const QString &taskId, double fraction, qint64 bytes, qint64 total) {
                         const auto it = followers().constFind(taskId);
                         if (it == followers().cend() || fraction < 0)
                             return;
                         // A copy, since the callback may add or remove followers and so make the
                         // iterator invalid.
                         const Follower follower = *it;
                         store()->update(follower.downloadId, [&](DownloadRecord &r) {
                             r.progress = fraction;
                             r.downloadedBytes = bytes;
                             r.totalBytes = total;
                             r.status = DownloadStatus::downloading;
                         });
                         if (follower.callbacks.onProgress)
                             follower.callbacks.onProgress(fraction);
                     });
    QObject::connect(tasks, &DownloadTasks::statusUpdated, tasks,
                     [](const QString &taskId, DownloadTasks::Status status, const QString &error) {
                         // Events of a task nobody follows are dropped here, among them the first
                         // status of a new download.
                         const auto it = followers().constFind(taskId);
                         if (it == followers().cend())
                             return;
                         const Follower follower = *it; // the callbacks may start another download
                         // A finished or cancelled task has nothing more to tell.
                         if (status == DownloadTasks::Status::complete || status == DownloadTasks::Status::canceled)
                             followers().remove(taskId);
                         onTaskStatus(follower.downloadId, taskId, follower.callbacks, status, error);
                     });
}

// In each case the record is written before the callback runs, so a callback that reads the store
// sees the new state.
void DownloaderService::onTaskStatus(const QString &downloadId, const QString &taskId, const Callbacks &cb,
                                     DownloadTasks::Status status, const QString &error)
{
    // One write to the download's record per event; both registries and the list model show it.
    switch (status) {
    case DownloadTasks::Status::complete: {
        store()->update(downloadId, [](DownloadRecord &r) {
            r.status = DownloadStatus::completed;
            r.progress = 1.0;
            // onFinished() has sent a last progress report with the real size just before, so the
            // total is the size on disk by now.
            r.downloadedBytes = r.totalBytes;
        });
        // The finished file's record.
        const auto task = DownloadTasks::instance()->taskForId(taskId);
        if (task) {
            const QJsonObject meta = decodeMeta(task->metaData);
            const QString dir = DownloadTasks::instance()->directory();
            // Title and type have defaults, since the metadata may be empty or damaged; path and
            // file name come from the task, which knows the name the file really got.
            QVariantMap rec{{s("title"), meta.value(s("title")).toString(s("Unknown"))},
                            {s("type"), meta.value(s("type")).toString(s("episode"))},
                            {s("filePath"), dir + QLatin1Char('/') + task->filename},
                            {s("thumbnail"), meta.value(s("thumbnail")).toVariant()},
                            {s("filename"), task->filename},
                            {s("url"), task->url},
                            {s("downloadedAt"), Clock::nowIsoLocal()}};
            // Only keys that are present are copied, so a film's record carries no empty series
            // details.
            for (const char *key : kCarriedKeys)
                if (meta.contains(QLatin1String(key)))
                    rec.insert(s(key), meta.value(QLatin1String(key)).toVariant());
            // Completes without suspending: the store is written before this returns.
            saveDownloadMetadata(rec);
        }
        if (cb.onComplete)
            cb.onComplete();
        break;
    }
    case DownloadTasks::Status::running:
        store()->update(downloadId, [](DownloadRecord &r) {
            r.status = DownloadStatus::downloading;
            // A resumed download must not go on showing why the last attempt failed.
            r.error.reset();
        });
        break;
    case DownloadTasks::Status::paused:
        store()->update(downloadId, [](DownloadRecord &r) { r.status = DownloadStatus::paused; });
        break;
    case DownloadTasks::Status::failed:
        store()->update(downloadId, [&error](DownloadRecord &r) {
            r.status = DownloadStatus::failed;
            r.error = error.isEmpty() ? s("Download failed") : error;
        });
        if (cb.onError)
            cb.onError(error.isEmpty() ? s("Download failed") : error);
        break;
    case DownloadTasks::Status::canceled:
        // The tab lets it go; the panel keeps it as cancelled.
        store()->modify(downloadId, [](DownloadRecord &r, DownloadStore::Registries &listed) {
            r.status = DownloadStatus::cancelled;
            listed &= ~DownloadStore::active;
        });
        if (cb.onCancel)
            cb.onCancel();
        break;
    // The statuses queued, notFound and waitingToRetry leave the record as it is.
    default:
        break;
    }
}

// Returns the stored records with what the disk says about each file added. The additions are made
// to the returned copies only; the preferences stay unchanged.
QCoro::Task<QList<QVariantMap>> DownloaderService::getLocalDownloads()
{
    QList<QVariantMap> out;
    const QStringList stored =
        PreferencesStore::instance().getStringList(QLatin1String(kMetadataKey)).value_or(QStringList());
    out.reserve(stored.size());
    for (const QString &text : stored) {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        if (!doc.isObject()) {
            // One damaged entry must not hide the others.
            qCWarning(lcDownloads).noquote() << "Error getting local downloads: skipped an entry that is not a JSON object";
            continue;
        }
        QVariantMap record = doc.object().toVariantMap();
        const QString path = record.value(s("filePath")).toString();
        // A record without a path is still returned, marked as missing, so that it can be shown
        // and removed.
        if (!record.contains(s("filePath")) || path.isEmpty()) {
            record.insert(s("fileExists"), false);
            record.insert(s("currentFileSize"), 0);
            out.append(record);
            continue;
        }
        const QFileInfo info(path);
        // A folder of that name does not count as the downloaded file.
        const bool exists = info.exists() && info.isFile();
        const qint64 size = exists ? info.size() : 0;
        record.insert(s("fileExists"), exists);
        record.insert(s("currentFileSize"), size);
        // Records written when a download completes carry no fileSize; the current size fills the
        // gap, so the comparison below can differ only for a record that brought its own.
        if (exists && !record.contains(s("fileSize")))
            record.insert(s("fileSize"), size);
        if (!exists && record.value(s("movedToDeviceStorage")).toBool())
            qCWarning(lcDownloads).noquote() << "DownloaderService - moved file lost:" << path;
        // An empty file counts as missing although it is on disk. A size that differs from the
        // recorded one is only logged, and the record still says that the file exists.
        if (exists && size == 0) {
            qCWarning(lcDownloads).noquote() << "DownloaderService - empty file:" << path;
            record.insert(s("fileExists"), false);
        } else if (exists && record.value(s("fileSize")).toLongLong() != size) {
            qCWarning(lcDownloads).noquote() << "DownloaderService - size mismatch:" << path;
        }
        out.append(record);
    }
    co_return out;
}

// Appends without looking for an older record of the same path; removeDownloadMetadata() in turn
// removes every record with that path.
QCoro::Task<> DownloaderService::saveDownloadMetadata(QVariantMap record)
{
    QStringList list = PreferencesStore::instance().getStringList(QLatin1String(kMetadataKey)).value_or(QStringList());
    list.append(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Compact)));
    PreferencesStore::instance().setStringList(QLatin1String(kMetadataKey), list);
    co_return;
}

QCoro::Task<> DownloaderService::removeDownloadMetadata(QString filePath)
{
    QStringList list = PreferencesStore::instance().getStringList(QLatin1String(kMetadataKey)).value_or(QStringList());
    // The list is built anew from the entries that stay, which keeps their order and their text
    // exactly as stored.
    QStringList kept;
    for (const QString &text : list) {
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
        // A damaged entry is kept as it is: it names no file to remove.
        if (doc.isObject() && doc.object().value(s("filePath")).toString() == filePath)
            continue;
        kept.append(text);
    }
    PreferencesStore::instance().setStringList(QLatin1String(kMetadataKey), kept);
    co_return;
}

// Running, notFound and waitingToRetry all appear as downloading.
DownloadStatus DownloaderService::statusOfTask(DownloadTasks::Status status)
{
    switch (status) {
    case DownloadTasks::Status::queued: return DownloadStatus::pending;
    case DownloadTasks::Status::paused: return DownloadStatus::paused;
    case DownloadTasks::Status::failed: return DownloadStatus::failed;
    case DownloadTasks::Status::complete: return DownloadStatus::completed;
    case DownloadTasks::Status::canceled: return DownloadStatus::cancelled;
    default: return DownloadStatus::downloading;
    }
}

// Tells whether a file lies directly in the download folder; deleteDownload() relies on it before
// it removes anything. A file in a subfolder does not count.
bool DownloaderService::isInDownloadDirectory(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Canonical paths have links and ".." resolved, so two spellings of the same folder compare
    // equal.
    const QString folder = QFileInfo(StoragePermissionService::getDownloadDirectory()).canonicalFilePath();
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    // A folder that does not exist has an empty canonical path; without this check two missing
    // folders would count as the same one.
    return !folder.isEmpty() && parent == folder;
}

QCoro::Task<> DownloaderService::deleteDownload(QVariantMap record)
{
    const QString path = record.value(s("filePath")).toString();
    // The record goes first and stays gone even if the file cannot be deleted afterwards; that
    // case is only logged.
    co_await removeDownloadMetadata(path);
    // A file this app downloaded into its own folder goes with its record; one moved to device
    // storage belongs to the user and stays. Without real downloads only the record goes.
    if (downloadsEnabled() && !record.value(s("movedToDeviceStorage")).toBool() && isInDownloadDirectory(path)
        && QFileInfo(path).isFile() && !QFile::remove(path))
        qCWarning(lcDownloads).noquote() << "DownloaderService - could not delete" << path;
}

// Brings the store into line with the tasks: the first loop creates or corrects a record for each
// task and collects their ids in `live`, the last two take out entries whose task no longer
// exists. The tasks are the truth, the records only their picture.
QCoro::Task<> DownloaderService::restoreActiveDownloads()
{
    DownloadTasks *tasks = DownloadTasks::instance();
    QSet<QString> live; // download ids with a task
    // allTasks() returns a copy, so the loop is not disturbed when the list changes; each task is
    // looked up again below for its present state.
    for (const DownloadTasks::Task &t : tasks->allTasks()) {
        const QJsonObject meta = decodeMeta(t.metaData);
        // downloadFile() writes no downloadId, so for its tasks this is the task's id.
        const QString realId = meta.value(s("downloadId")).toString(t.taskId);
        const auto current = tasks->taskForId(t.taskId);
        if (!current)
            continue;
        live.insert(realId);
        // What the record says about this download's state comes from its task.
        const qint64 onDisk = tasks->bytesOnDisk(t.taskId);
        // 250 bytes on disk of 1000 give 0.25; with an unknown total the fraction is 0.
        const double fraction = current->totalBytes > 0 ? double(onDisk) / double(current->totalBytes) : 0.0;
        const DownloadStatus status = statusOfTask(current->status);
        store()->modify(
            realId,
            [&](DownloadRecord &r, DownloadStore::Registries &listed) {
                // Only an entry the tab does not list yet is filled from the metadata; one already
                // shown keeps its title and picture.
                if (!(listed & DownloadStore::active)) {
                    // The tab learns of it from the task's metadata.
                    r.title = meta.value(s("title")).toString(s("Unknown"));
                    r.type = meta.value(s("type")).toString(s("episode"));
                    r.thumbnail = meta.value(s("thumbnail")).isString()
                                      ? std::optional<QString>(meta.value(s("thumbnail")).toString())
                                      : std::nullopt;
                    r.progress = fraction;
                    r.retryCount = 0;
                    listed |= DownloadStore::active;
                }
                if (r.status != status || r.taskId != t.taskId) {
                    r.status = status;
                    // The error text goes with a failed task only; any other status clears what an
                    // earlier failure left.
                    r.error = current->status == DownloadTasks::Status::failed && !current->error.isEmpty()
                                  ? std::optional<QString>(current->error)
                                  : std::nullopt;
                    r.taskId = t.taskId;
                }
                // A transfer under way reports its bytes itself; for the others the file says
                // how far they got.
                if (current->status != DownloadTasks::Status::running || r.progress == 0.0) {
                    r.downloadedBytes = onDisk;
                    r.totalBytes = current->totalBytes;
                    // Without a known total there is no fraction to compute, so the progress
                    // already in the record is kept.
                    if (current->totalBytes > 0)
                        r.progress = fraction;
                }
            },
            true);
        followTask(realId, t.taskId);
    }
    // What shows a download that can no longer move goes: a tab entry whose task is gone (it ended
    // or was cancelled while nobody followed it; finished ones leave on their own timers), a
    // tracked download still unfinished without a task.
    for (const DownloadRecord &r : store()->listed(DownloadStore::active))
        if (r.taskId && !live.contains(r.id) && r.status != DownloadStatus::completed)
            store()->unlist(r.id, DownloadStore::active);
    // Failed, completed and cancelled downloads stay in the panel without a task; only those that
    // claim to be still under way are taken out.
    for (const DownloadRecord &r : store()->listed(DownloadStore::progress))
        if ((r.status == DownloadStatus::pending || r.status == DownloadStatus::downloading
             || r.status == DownloadStatus::paused)
            && !live.contains(r.id))
            store()->unlist(r.id, DownloadStore::progress);
    co_return;
}

QCoro::Task<bool> DownloaderService::pauseDownload(QString taskId)
{
    if (!DownloadTasks::instance()->taskForId(taskId)) {
        qCWarning(lcDownloads).noquote() << "Task not found for ID:" << taskId;
        co_return false;
    }
    // Also false when the last byte has just been written: the download then completes and its own
    // event updates the record.
    if (!DownloadTasks::instance()->pause(taskId))
        co_return false;
    co_await showNotification();
    qCDebug(lcDownloads).noquote() << "DownloaderService - paused" << taskId;
    co_return true;
}

QCoro::Task<bool> DownloaderService::resumeDownload(QString taskId)
{
    if (!DownloadTasks::instance()->taskForId(taskId)) {
        qCWarning(lcDownloads).noquote() << "Task not found for ID:" << taskId;
        co_return false;
    }
    // Refused for a task that is neither paused nor failed, for instance one that is already
    // running.
    if (!DownloadTasks::instance()->resume(taskId))
        co_return false;
    co_await showNotification();
    qCDebug(lcDownloads).noquote() << "DownloaderService - resumed" << taskId;
    co_return true;
}

QCoro::Task<bool> DownloaderService::cancelDownload(QString taskId)
{
    // cancel() returns false for an unknown id itself, so no lookup comes before it.
    if (!DownloadTasks::instance()->cancel(taskId))
        co_return false;
    co_await showNotification();
    co_return true;
}

QCoro::Task<> DownloaderService::initializeNotifications()
{
    DownloadTasks *tasks = DownloadTasks::instance();
    // Also loads the stored tasks, so they are known before any view asks about them.
    tasks->configure(7200);
    // The progress views ask the registry; the engine acts on the same id, and its status event
    // is what changes the registries.
    DownloadManager::instance()->setEngine([tasks](DownloadManager::Request request, const QString &id) {
        switch (request) {
        case DownloadManager::Request::pause: return tasks->pause(id);
        case DownloadManager::Request::resume: return tasks->resume(id);
        case DownloadManager::Request::cancel: return tasks->cancel(id);
        }
        // Reached only by a value outside the three requests above, which counts as refused.
        return false;
    });
    co_return;
}
