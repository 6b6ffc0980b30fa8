#include "PreferencesStore.h"

#include "core/utils/LogCategories.h"

#include "Folders.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QSettings>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// INI files keep every value as text; the typed readers convert back and treat a value of
// another kind as absent rather than guessing.
//
// The in-memory values are the truth for this process. The writer thread applies the changes, in
// order, to a QSettings of its own and syncs it: QSettings merges them into what the file holds
// and writes the result atomically. Only the writer touches the file between opens, so a getter
// never waits for QSettings' per-file lock, which is held for the whole write.

namespace {

using SteadyClock = std::chrono::steady_clock;

// A burst of changes (one save touching several keys, values set one after another) becomes one
// write: the writer waits until no change has come for kQuiet, but never longer than kLongest.
// Whoever waits in sync() is served at once.
constexpr std::chrono::milliseconds kQuiet{10};
constexpr std::chrono::milliseconds kLongest{100};

struct Change
{
    enum Kind { Set, Remove, Clear };
    Kind kind;
    QString key;
    QVariant value;
};

// Keys as QSettings spells them: no leading, trailing or doubled slashes.
QString normalizedKey(const QString &key)
{
    if (!key.contains(u'/'))
        return key;
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        if (c == u'/' && (out.isEmpty() || out.endsWith(u'/')))
            continue;
        out.append(c);
    }
    if (out.endsWith(u'/'))
        out.chop(1);
    return out;
}

bool isUnder(const QString &key, const QString &group)
{
    return key.size() > group.size() && key.startsWith(group) && key.at(group.size()) == u'/';
}

// QSettings guards its file with "<file>.lock", a QLockFile, and waits for it on every write. A
// process killed between creating the lock file and writing its owner into it (a crash, a power
// cut) leaves one that names nobody: QLockFile cannot tell whether its owner lives and holds it
// for its stale time of 30 s, so every write and the quit wait that long. An owner writes its name
// at once, so a lock file that still names nobody a moment later is such a leftover, and goes.
void removeOwnerlessLock(const QString &file)
{
    const QString lockPath = file + QStringLiteral(".lock");
    const auto namesNobody = [&] {
        if (!QFileInfo::exists(lockPath))
            return false;
        qint64 pid = 0;
        QString host, app;
        return !QLockFile(lockPath).getLockInfo(&pid, &host, &app);
    };
    if (!namesNobody())
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (namesNobody() && QFile::remove(lockPath))
        qCInfo(lcPlatform).noquote() << "Preferences: removed the ownerless lock" << lockPath << "an ended process left";
}

bool writeChanges(const QString &file, const QList<Change> &changes)
{
    removeOwnerlessLock(file);
    QSettings settings(file, QSettings::IniFormat);
    for (const Change &change : changes) {
        switch (change.kind) {
        case Change::Set:
            settings.setValue(change.key, change.value);
            break;
        case Change::Remove:
            settings.remove(change.key);
            break;
        case Change::Clear:
            settings.clear();
            break;
        }
    }
    settings.sync();
    if (settings.status() == QSettings::AccessError) {
        qCWarning(lcPlatform).noquote() << "Preferences: could not write" << file << "-" << changes.size()
                             << "change(s) wait for the next try";
        return false;
    }
    return true;
}

QHash<QString, QVariant> readFile(const QString &file)
{
    QSettings settings(file, QSettings::IniFormat);
    if (settings.status() == QSettings::FormatError)
        qCWarning(lcPlatform).noquote() << "Preferences: lines of" << file << "do not read; they are left out";
    else if (settings.status() != QSettings::NoError)
        qCWarning(lcPlatform).noquote() << "Preferences: could not read" << file;
    QHash<QString, QVariant> values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

PreferencesStore *s_instance = nullptr;

} // namespace

struct PreferencesStore::Impl
{
    Impl() : writer([this] { run(); }) {}

    ~Impl()
    {
        flush();
        {
            std::lock_guard guard(lock);
            stopping = true;
        }
        wake.notify_one();
        writer.join();
    }

    QVariant value(const QString &key) const
    {
        std::lock_guard guard(lock);
        return values.value(normalizedKey(key));
    }

    bool contains(const QString &key) const
    {
        std::lock_guard guard(lock);
        return values.contains(normalizedKey(key));
    }

    // Any thread: the value changes now, the file follows.
    void change(Change::Kind kind, const QString &key, const QVariant &value = QVariant())
    {
        const QString k = normalizedKey(key);
        if (kind == Change::Set && k.isEmpty()) {
            qCWarning(lcPlatform, "Preferences: a value without a key is not kept");
            return;
        }
        std::lock_guard guard(lock);
        if (kind == Change::Set) {
            values.insert(k, value);
        } else if (kind == Change::Clear || k.isEmpty()) {
            values.clear();
        } else {
            values.remove(k);
            values.removeIf([&](QHash<QString, QVariant>::iterator it) { return isUnder(it.key(), k); });
        }
        // Only the first change of a batch wakes the writer; it then waits out the quiet time by
        // the clock, so a burst of changes never makes it take the lock once per change (which
        // would make the callers wait for it).
        const bool first = pending.isEmpty();
        pending.append(Change{kind, k, value});
        ++queued;
        lastChange = SteadyClock::now();
        if (first)
            wake.notify_one();
    }

    bool flush()
    {
        std::unique_lock guard(lock);
        if (!writing && pending.isEmpty() && unwritten.isEmpty())
            return lastWriteOk;
        const quint64 start = writes;
        flushTo = std::max(flushTo, queued);
        attemptWanted = std::max(attemptWanted, start + 1);
        const quint64 target = queued;
        wake.notify_one();
        written.wait(guard, [&] { return writes > start && settled >= target; });
        return lastWriteOk;
    }

    // Someone waits in flush() for a write that has not happened yet.
    bool awaited() const { return writes < attemptWanted || flushTo > settled; }

    // The writer thread.
    void run()
    {
        std::unique_lock guard(lock);
        for (;;) {
            wake.wait(guard, [this] { return stopping || !pending.isEmpty() || (!unwritten.isEmpty() && awaited()); });
            const bool retry = !unwritten.isEmpty() && awaited();
            if (pending.isEmpty() && !retry)
                return; // woken to stop, with nothing left to write
            const SteadyClock::time_point first = SteadyClock::now();
            while (!stopping && !awaited()) {
                const SteadyClock::time_point until = std::min(lastChange + kQuiet, first + kLongest);
                if (SteadyClock::now() >= until)
                    break;
                wake.wait_until(guard, until, [&] { return stopping || awaited(); });
            }
            QList<Change> batch = std::move(unwritten);
            batch.append(pending);
            unwritten.clear();
            pending.clear();
            const quint64 upTo = queued;
            const QString target = file;
            writing = true;
            guard.unlock();
            const bool ok = writeChanges(target, batch);
            guard.lock();
            writing = false;
            if (!ok)
                unwritten = std::move(batch);
            lastWriteOk = ok;
            settled = upTo;
            ++writes;
            written.notify_all();
        }
    }

    mutable std::mutex lock; // guards everything below; never held while the file is read or written
    std::condition_variable wake;    // to the writer: changes wait, someone flushes, or the end
    std::condition_variable written; // from the writer: a write ended
    QString file;
    QHash<QString, QVariant> values;
    QList<Change> pending;   // not yet taken by the writer
    QList<Change> unwritten; // taken, but the write failed: they go first in the next one
    quint64 queued = 0;      // changes made so far
    quint64 settled = 0;     // changes whose write has ended, on disk or failed
    quint64 writes = 0;      // writes ended
    SteadyClock::time_point lastChange; // of the newest change
    quint64 flushTo = 0;     // the changes flush() waits for
    quint64 attemptWanted = 0;
    bool writing = false;
    bool lastWriteOk = true;
    bool stopping = false;
    std::thread writer; // last: starts once everything above is set up
};

PreferencesStore &PreferencesStore::instance()
{
    static PreferencesStore store;
    return store;
}

PreferencesStore::PreferencesStore() : d(std::make_unique<Impl>())
{
    reopen();
    s_instance = this;
    // What is left goes to disk when the application ends, before the statics are torn down.
    qAddPostRoutine([] {
        if (s_instance)
            s_instance->sync();
    });
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, [] {
            if (s_instance)
                s_instance->sync();
        });
}

PreferencesStore::~PreferencesStore()
{
    s_instance = nullptr;
}

// Changes the old file would still not take (after one more try in flush()) are given up, with a
// warning: they belong to that file.
void PreferencesStore::reopen(const QString &path)
{
    d->flush();
    const QString file = path.isEmpty() ? Folders::preferencesFile() : path;
    QHash<QString, QVariant> values = readFile(file);
    std::lock_guard guard(d->lock);
    if (!d->unwritten.isEmpty())
        qCWarning(lcPlatform).noquote() << "Preferences:" << d->unwritten.size() << "change(s) that could not be written to"
                             << d->file << "are given up";
    d->file = file;
    d->values = std::move(values);
    d->unwritten.clear();
    d->lastWriteOk = true;
}

QString PreferencesStore::path() const
{
    std::lock_guard guard(d->lock);
    return d->file;
}

std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    const QVariant v = d->value(key);
    if (!v.isValid())
        return std::nullopt;
    const QString s = v.toString().toLower();
    if (s == QLatin1String("true"))
        return true;
    if (s == QLatin1String("false"))
        return false;
    return std::nullopt;
}

std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    const QVariant v = d->value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    const QVariant v = d->value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> PreferencesStore::getStringList(const QString &key) const
{
    const QVariant v = d->value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList();
    if (v.metaType().id() == QMetaType::QString) {
        // A list of one element is stored like a plain text; an empty list as @Invalid().
        return QStringList{v.toString()};
    }
    return v.toStringList();
}

void PreferencesStore::setBool(const QString &key, bool value)
{
    d->change(Change::Set, key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void PreferencesStore::setInt(const QString &key, qint64 value)
{
    d->change(Change::Set, key, QString::number(value));
}

void PreferencesStore::setString(const QString &key, const QString &value)
{
    d->change(Change::Set, key, value);
}

void PreferencesStore::setStringList(const QString &key, const QStringList &value)
{
    d->change(Change::Set, key, QVariant(value));
}

bool PreferencesStore::contains(const QString &key) const
{
    return d->contains(key);
}

void PreferencesStore::remove(const QString &key)
{
    d->change(Change::Remove, key);
}

void PreferencesStore::clear()
{
    d->change(Change::Clear, QString());
}

bool PreferencesStore::sync()
{
    return d->flush();
}
