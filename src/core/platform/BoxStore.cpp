/*
 * Stores JSON values by key in an SQLite file, with one table per box. Synchronous calls use a
 * connection that belongs to the thread that opened the store, through statements each Box keeps
 * prepared. Asynchronous writes and checkpoints run as queued jobs on a worker thread with its own
 * connection. SQLite's automatic checkpoints are off, so writes report to noteWrite(), whose timer
 * starts a checkpoint once things are quiet. open() must succeed before openBox(), and close()
 * lets go of the boxes, so their pointers must not be used after it.
 */
#include "BoxStore.h"

#include "core/AppException.h"
#include "core/utils/JsonDecoder.h"
#include "core/utils/LogCategories.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <climits>

namespace {

// Qt keeps connections in one table for the whole process, so each store needs its own name: the
// first gets navri_boxstore_0, and its worker navri_boxstore_0_worker.
std::atomic<int> s_connectionCounter{0};
// Read once, when a store is constructed; stores that already exist keep their delays.
std::atomic<int> s_defaultSettleMs{BoxStore::kCheckpointSettleMs};
std::atomic<int> s_defaultLatestMs{BoxStore::kCheckpointLatestMs};

// Values at least this long are decoded off the calling thread.
constexpr qsizetype kOffThreadDecodeBytes = 64 * 1024;

// Updating on conflict keeps the existing row and its rowid, so overwriting a value does not move
// its key in the order keys() returns. "%1" is the table name, which cannot be a bound parameter.
const char *const kUpsertSql = "INSERT INTO \"%1\" (k, v) VALUES (?, ?) ON CONFLICT(k) DO UPDATE SET v = excluded.v";

[[noreturn]] void fail(const QString &what, const QSqlError &error)
{
    throw AppException(QStringLiteral("Box store error (%1): %2").arg(what, error.text()));
}

// For statements used once. The false argument stops Qt from opening a closed connection by
// itself, so use after close() ends in the exception below.
QSqlQuery prepared(const QString &connection, const QString &sql)
{
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.isOpen())
        throw AppException(QStringLiteral("Box store is not open"));
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        fail(QStringLiteral("prepare"), query.lastError());
    return query;
}

void exec(QSqlQuery &query, const char *what)
{
    if (!query.exec())
        fail(QString::fromLatin1(what), query.lastError());
}

// Runs `work` on a thread of the global pool; the future gives its result.
template<typename T, typename Work>
QFuture<T> onPool(Work work)
{
    // Shared, because the task given to the pool may need to be copied and a QPromise can only be
    // moved. The work must not throw: nothing here would pass the exception on to the future.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// The settings every connection of a store runs with. wal_autocheckpoint and synchronous are
// settings of the connection, not of the file, so each connection sets them.
bool configureConnection(QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    // Switching to WAL reads the header: a file that is not a database fails here.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    // In WAL mode this syncs at checkpoints rather than at each commit: a power cut may lose the
    // latest writes but does not corrupt the file.
    query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // Turns off SQLite's own checkpoints, which would run inside whichever commit crosses the
    // limit and stall it. The WAL is then emptied by the checkpoints this store starts.
    query.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    // A WAL file that grew in a burst of writes is cut back to this when it starts over.
    query.exec(QStringLiteral("PRAGMA journal_size_limit=4194304"));
    return true;
}

// The worker's connection, opened in the worker thread on its first job (a connection belongs to
// the thread that adds it).
QSqlDatabase workerDatabase(const QString &connection, const QString &path)
{
    // Later jobs take this way out and reuse the open connection.
    if (QSqlDatabase::contains(connection)) {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (db.isOpen())
            return db;
    }
    // A connection whose opening failed before is still registered under its name, so it is taken
    // up again instead of being added twice.
    QSqlDatabase db = QSqlDatabase::contains(connection)
        ? QSqlDatabase::database(connection, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    // Two connections write to the same file; a statement that meets a lock waits up to 3000 ms
    // before it fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    if (!db.open())
        fail(QStringLiteral("open"), db.lastError());
    QString error;
    if (!configureConnection(db, &error))
        throw AppException(QStringLiteral("Box store error (open): %1").arg(error));
    return db;
}

// Resets a kept statement when a use of it ends, so it holds no read cursor (and no lock).
struct Finished
{
    QSqlQuery &query;
    ~Finished() { query.finish(); }
};

} // namespace

// ---- Box

Box::Box(BoxStore *store, QString name, QString table)
    : m_store(store), m_name(std::move(name)), m_table(std::move(table))
{
}

Box::~Box() = default;

// Prepares the statement on first use and keeps it in the slot. The slot is filled only after
// prepare() has succeeded, so a failure is not remembered and the next call tries again. The
// statements belong to the connection and must be gone before it is removed; see close().
QSqlQuery &Box::statement(std::unique_ptr<QSqlQuery> &slot, const char *sql) const
{
    if (!slot) {
        QSqlDatabase db = QSqlDatabase::database(m_store->connectionName(), false);
        if (!db.isOpen())
            throw AppException(QStringLiteral("Box store is not open"));
        auto query = std::make_unique<QSqlQuery>(db);
        query->setForwardOnly(true);
        if (!query->prepare(QString::fromLatin1(sql).arg(m_table)))
            fail(QStringLiteral("prepare"), query->lastError());
        slot = std::move(query);
    }
    return *slot;
}

QByteArray Box::encode(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A single null, boolean, number or text: written as the one element of a list, then
    // unwrapped, so the stored text is that value's own JSON form.
    const QJsonValue scalar = value.isUndefined() ? QJsonValue() : value;
    const QByteArray wrapped = QJsonDocument(QJsonArray{scalar}).toJson(QJsonDocument::Compact);
    // Drops the two brackets: the number 42 becomes [42], 4 bytes, and the 2 bytes from position 1
    // are 42.
    return wrapped.mid(1, wrapped.size() - 2);
}

// Reads any JSON value, not just objects and lists. Broken text gives Undefined and sets ok to
// false, while a stored null gives Null with ok true. ok may be left out.
QJsonValue Box::decode(const QByteArray &text, bool *ok)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == ' ' || text.at(i) == '\n' || text.at(i) == '\t' || text.at(i) == '\r'))
        ++i;
    QJsonParseError error;
    // Objects and lists are parsed as they stand; this spares a large text the copy that wrapping
    // needs.
    if (i < text.size() && (text.at(i) == '{' || text.at(i) == '[')) {
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        if (ok)
            *ok = error.error == QJsonParseError::NoError;
        if (doc.isObject())
            return doc.object();
        if (doc.isArray())
            return doc.array();
        return QJsonValue(QJsonValue::Undefined);
    }
    // The reverse of encode(): a scalar is wrapped in a list to be parsed. The size check rejects
    // text that only the wrapping made valid: "1,2" would give two elements and an empty text
    // none.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + text + ']', &error);
    const bool good = error.error == QJsonParseError::NoError && doc.isArray() && doc.array().size() == 1;
    if (ok)
        *ok = good;
    return good ? doc.array().at(0) : QJsonValue(QJsonValue::Undefined);
}

QByteArray Box::encodeVariant(const QVariant &value)
{
    return JsonEncoder::encode(value);
}

// Tries the direct decoder first and falls back to decode(), so ok is false only when both have
// given up.
QVariant Box::decodeVariant(const QByteArray &text, bool *ok)
{
    QVariant value;
    if (JsonDecoder::decodeAsQJson(text, &value)) {
        if (ok)
            *ok = true;
        return value;
    }
    // Text the direct decoder leaves to QJsonDocument (an escaped unpaired surrogate, say) or
    // broken text.
    bool good = false;
    const QJsonValue json = decode(text, &good);
    if (ok)
        *ok = good;
    return good ? json.toVariant() : QVariant();
}

// Returns false for a missing key and then leaves json untouched. The bytes are handed over as
// stored, without checking that they are JSON.
bool Box::getEncoded(const QString &key, QByteArray *json) const
{
    QSqlQuery &query = statement(m_select, "SELECT v FROM \"%1\" WHERE k = ?");
    const Finished finished{query};
    query.bindValue(0, key);
    exec(query, "read");
    if (!query.next())
        return false;
    *json = query.value(0).toByteArray();
    return true;
}

// A missing key gives Undefined, a stored null gives Null, and text that cannot be decoded throws,
// so damage is not mistaken for absence.
QJsonValue Box::get(const QString &key) const
{
    QByteArray text;
    if (!getEncoded(key, &text))
        return QJsonValue(QJsonValue::Undefined);
    bool ok = false;
    const QJsonValue value = decode(text, &ok);
    if (!ok)
        throw AppException(QStringLiteral("Box store error: unreadable value in box %1").arg(m_name));
    return value;
}

QVariant Box::getVariant(const QString &key) const
{
    QByteArray text;
    if (!getEncoded(key, &text))
        return QVariant();
    bool ok = false;
    QVariant value = decodeVariant(text, &ok);
    if (!ok)
        throw AppException(QStringLiteral("Box store error: unreadable value in box %1").arg(m_name));
    return value;
}

// Does not read the value, so it costs the same for large ones.
bool Box::contains(const QString &key) const
{
    QSqlQuery &query = statement(m_exists, "SELECT 1 FROM \"%1\" WHERE k = ?");
    const Finished finished{query};
    query.bindValue(0, key);
    exec(query, "read");
    return query.next();
}

void Box::put(const QString &key, const QJsonValue &value)
{
    putEncoded(key, encode(value));
}

void Box::putVariant(const QString &key, const QVariant &value)
{
    putEncoded(key, encodeVariant(value));
}

// Every synchronous put ends here. The bytes are not checked, so the caller must pass valid JSON
// or a later get() throws. noteWrite() comes after the write, as a failed one leaves nothing to
// checkpoint.
void Box::putEncoded(const QString &key, const QByteArray &json)
{
    QSqlQuery &query = statement(m_upsert, kUpsertSql);
    const Finished finished{query};
    query.bindValue(0, key);
    query.bindValue(1, json);
    exec(query, "write");
    m_store->noteWrite();
}

// The arguments are taken by value because the coroutine outlives the call. Until the job has
// committed, a synchronous read may still return the old value.
QCoro::Task<> Box::putEncodedAsync(QString key, QByteArray json)
{
    // The box, and even the store, may be gone when the coroutine resumes. What is needed later is
    // copied to locals here, and the weak pointer tells whether the store may still be touched.
    BoxStore *store = m_store;
    const std::weak_ptr<int> alive = store->m_alive;
    const QString sql = QString::fromLatin1(kUpsertSql).arg(m_table);
    const QString error = co_await store->onWorker([sql, key, json](QSqlDatabase &db) {
        // A fresh query on the worker's connection: the statement kept in m_upsert belongs to the
        // other connection and its thread.
        QSqlQuery query(db);
        if (!query.prepare(sql))
            fail(QStringLiteral("prepare"), query.lastError());
        query.bindValue(0, key);
        query.bindValue(1, json);
        exec(query, "write");
    });
    // Exceptions do not cross from the worker; it hands back their text, which is thrown again
    // here for the awaiting caller.
    if (!error.isEmpty())
        throw AppException(error);
    if (!alive.expired())
        store->noteWrite();
}

// The read itself still happens on the calling thread; only the decoding of long values moves to
// the pool. Missing and unreadable values are treated as in getVariant().
QCoro::Task<QVariant> Box::getVariantAsync(QString key)
{
    QByteArray text;
    if (!getEncoded(key, &text))
        co_return QVariant();
    // Copied before the wait, since the box may no longer exist when the error message is built.
    const QString name = m_name;
    struct Decoded
    {
        QVariant value;
        bool ok = false;
    };
    const auto decode = [text] {
        Decoded out;
        out.value = decodeVariant(text, &out.ok);
        return out;
    };
    Decoded decoded;
    // 65536 bytes and more go to the pool. For shorter texts the switch between threads would cost
    // more than it saves.
    if (text.size() >= kOffThreadDecodeBytes)
        decoded = co_await onPool<Decoded>(decode);
    else
        decoded = decode();
    if (!decoded.ok)
        throw AppException(QStringLiteral("Box store error: unreadable value in box %1").arg(name));
    co_return decoded.value;
}

bool Box::getEncodedTail(const QString &key, int maxBytes, QByteArray *tail, qint64 *length) const
{
    // Values are stored as BLOBs; the casts keep lengths and offsets in bytes for any other.
    QSqlQuery &query = statement(
        m_selectTail, "SELECT substr(CAST(v AS BLOB), -?), length(CAST(v AS BLOB)) FROM \"%1\" WHERE k = ?");
    const Finished finished{query};
    query.bindValue(0, qMax(0, maxBytes));
    query.bindValue(1, key);
    exec(query, "read");
    if (!query.next())
        return false;
    *tail = query.value(0).toByteArray();
    *length = query.value(1).toLongLong();
    return true;
}

// Keeps the first keepBytes bytes and puts tail after them, so a long list can grow without being
// encoded again. For the value [1,2], keepBytes 4 and the tail ",3]" give [1,2,3]. The caller must
// see to it that the result is valid JSON. A missing key is not created and gives false.
bool Box::replaceEncodedTail(const QString &key, qint64 keepBytes, const QByteArray &tail)
{
    QSqlQuery &query = statement(
        m_replaceTail,
        "UPDATE \"%1\" SET v = CAST(substr(CAST(v AS BLOB), 1, ?) || CAST(? AS BLOB) AS BLOB) WHERE k = ?");
    const Finished finished{query};
    query.bindValue(0, qMax<qint64>(0, keepBytes));
    query.bindValue(1, tail);
    query.bindValue(2, key);
    exec(query, "write");
    m_store->noteWrite();
    // Read before Finished resets the statement.
    return query.numRowsAffected() > 0;
}

// Removing a key that does not exist is not an error.
void Box::remove(const QString &key)
{
    QSqlQuery &query = statement(m_delete, "DELETE FROM \"%1\" WHERE k = ?");
    const Finished finished{query};
    query.bindValue(0, key);
    exec(query, "delete");
    m_store->noteWrite();
}

void Box::removeAll(const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    QSqlDatabase db = QSqlDatabase::database(m_store->connectionName(), false);
    // One transaction for the whole list: it costs one commit instead of one per key.
    db.transaction();
    try {
        for (const QString &key : keys)
            remove(key);
    } catch (...) {
        // A remove() that throws takes back the removals before it, and the caller still gets the
        // original exception.
        db.rollback();
        throw;
    }
    if (!db.commit())
        fail(QStringLiteral("commit"), db.lastError());
}

QStringList Box::keys() const
{
    // The rowid order is the order in which keys were first added. A key that was removed and put
    // again moves to the end.
    QSqlQuery query = prepared(m_store->connectionName(),
                               QStringLiteral("SELECT k FROM \"%1\" ORDER BY rowid").arg(m_table));
    exec(query, "read keys");
    QStringList result;
    while (query.next())
        result.append(query.value(0).toString());
    return result;
}

int Box::count() const
{
    QSqlQuery query = prepared(m_store->connectionName(), QStringLiteral("SELECT count(*) FROM \"%1\"").arg(m_table));
    exec(query, "count");
    return query.next() ? query.value(0).toInt() : 0;
}

// Empties the table but keeps it, so the box and its prepared statements remain usable.
void Box::clear()
{
    QSqlQuery query = prepared(m_store->connectionName(), QStringLiteral("DELETE FROM \"%1\"").arg(m_table));
    exec(query, "clear");
    m_store->noteWrite();
}

// ---- BoxStore

BoxStore::BoxStore(QString folder)
    : m_folder(std::move(folder)),
      m_connection(QStringLiteral("navri_boxstore_%1").arg(s_connectionCounter.fetch_add(1))),
      m_settleMs(s_defaultSettleMs.load()),
      m_latestMs(s_defaultLatestMs.load())
{
}

BoxStore::~BoxStore()
{
    close();
}

QString BoxStore::filePath() const
{
    return QDir(m_folder).filePath(fileName());
}

// The name becomes part of SQL text, so a quote character must not get through. Capitals are
// refused as well, because SQLite ignores case in table names: "Films" and "films" would share one
// table.
bool BoxStore::isValidBoxName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]{1,64}$"));
    return pattern.match(name).hasMatch();
}

bool BoxStore::isOpen() const
{
    return m_open;
}

// Does nothing when already open. m_open is set only after the file has been opened and checked,
// as openBox() and onWorker() rely on it.
bool BoxStore::open(QString *error)
{
    if (m_open)
        return true;
    m_wasReset = false;
    QString reason;
    if (openDatabase(&reason) && checkDatabase(&reason)) {
        m_open = true;
        prepareCheckpoints();
        return true;
    }
    // Unopenable or not a database (overwritten, truncated, half-written by a crash that the
    // journal cannot recover): the store holds only data that can be fetched again, so it is
    // thrown away and created afresh.
    qCWarning(lcPlatform).noquote() << "BoxStore - database" << filePath() << "cannot be used (" + reason + "); recreating it";
    // Even a failed attempt leaves a connection holding the file, and it has to be let go before
    // the files are deleted.
    close();
    removeFiles();
    m_wasReset = true;
    if (openDatabase(&reason) && checkDatabase(&reason)) {
        m_open = true;
        prepareCheckpoints();
        return true;
    }
    close();
    if (error)
        *error = reason;
    return false;
}

// SQLite does not read the file when opening it, so one full of garbage still passes here;
// checkDatabase() is what finds it out.
bool BoxStore::openDatabase(QString *error)
{
    if (!QDir().mkpath(m_folder)) {
        *error = QStringLiteral("cannot create folder %1").arg(m_folder);
        return false;
    }
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
        ? QSqlDatabase::database(m_connection, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(filePath());
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=3000"));
    if (!db.open()) {
        *error = db.lastError().text();
        return false;
    }
    return true;
}

bool BoxStore::checkDatabase(QString *error)
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!configureConnection(db, error))
        return false;
    QSqlQuery query(db);
    // The argument limits the report to the first problem. A sound file gives a single row with
    // the text "ok".
    if (!query.exec(QStringLiteral("PRAGMA quick_check(1)")) || !query.next()) {
        *error = query.lastError().text();
        return false;
    }
    const QString verdict = query.value(0).toString();
    if (verdict != QLatin1String("ok")) {
        *error = verdict;
        return false;
    }
    return true;
}

// The order matters: the worker finishes its queued jobs first, then the boxes go with their
// prepared statements, and only then the connection they were prepared on. A second call does no
// harm.
void BoxStore::close()
{
    closeWorker();
    m_checkpointTimer.reset();
    m_boxes.clear();
    m_open = false;
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

void BoxStore::removeFiles()
{
    const QString path = filePath();
    // The side files must go too: a WAL left behind does not belong to the new database.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// The store owns the box, and asking again for the same name gives the same pointer. The table is
// created if needed: "films" is kept in box_films.
Box *BoxStore::openBox(const QString &name)
{
    if (!isValidBoxName(name))
        throw AppException(QStringLiteral("Invalid box name: %1").arg(name));
    if (!m_open)
        throw AppException(QStringLiteral("Box store is not open"));
    if (Box *existing = box(name))
        return existing;
    const QString table = QStringLiteral("box_") + name;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (k TEXT PRIMARY KEY NOT NULL, v BLOB NOT NULL)")
                        .arg(table)))
        fail(QStringLiteral("open box %1").arg(name), query.lastError());
    auto created = std::shared_ptr<Box>(new Box(this, name, table));
    m_boxes.insert(name, created);
    return created.get();
}

// ---- Worker and checkpoints

void BoxStore::setCheckpointDelays(int settleMs, int latestMs)
{
    m_settleMs = qMax(0, settleMs);
    m_latestMs = qMax(0, latestMs);
}

void BoxStore::setDefaultCheckpointDelays(int settleMs, int latestMs)
{
    s_defaultSettleMs = qMax(0, settleMs);
    s_defaultLatestMs = qMax(0, latestMs);
}

// Runs the job on the worker thread, one after another in the order given. The future holds an
// empty text on success and the error's text otherwise. The worker is started by the first job, so
// a store that needs none has no extra thread.
QFuture<QString> BoxStore::onWorker(std::function<void(QSqlDatabase &)> job)
{
    if (!m_open)
        throw AppException(QStringLiteral("Box store is not open"));
    if (!m_workerThread) {
        m_workerThread = std::make_unique<QThread>();
        m_workerThread->setObjectName(QStringLiteral("BoxStore worker"));
        m_workerContext = std::make_unique<QObject>();
        // A queued call runs in the thread its target object lives in; this is what brings the
        // jobs to the worker.
        m_workerContext->moveToThread(m_workerThread.get());
        m_workerThread->start();
    }
    // A promise rather than a thread pool's task: waiting for a pool's future may run the task on
    // the waiting thread, which has no right to the worker's connection.
    auto promise = std::make_shared<QPromise<QString>>();
    QFuture<QString> future = promise->future();
    promise->start();
    QMetaObject::invokeMethod(
        m_workerContext.get(),
        [promise, connection = m_connection + QStringLiteral("_worker"), path = filePath(), job = std::move(job)] {
            QString error;
            try {
                QSqlDatabase db = workerDatabase(connection, path);
                job(db);
            } catch (const AppException &e) {
                error = e.message();
            } catch (...) {
                error = errorText(std::current_exception());
            }
            promise->addResult(error);
            promise->finish();
        },
        Qt::QueuedConnection);
    return future;
}

// Blocks until the worker is done. It must not be called from a job, as the worker would then wait
// for itself.
void BoxStore::closeWorker()
{
    if (!m_workerThread)
        return;
    // Queued after every job, so every write handed to the worker is committed first.
    QMetaObject::invokeMethod(
        m_workerContext.get(),
        [connection = m_connection + QStringLiteral("_worker")] {
            if (!QSqlDatabase::contains(connection))
                return;
            {
                QSqlDatabase db = QSqlDatabase::database(connection, false);
                db.close();
            }
            // Removed here, in the worker thread, because the connection belongs to it.
            QSqlDatabase::removeDatabase(connection);
        },
        Qt::BlockingQueuedConnection);
    m_workerThread->quit();
    m_workerThread->wait();
    // Deleted after the thread has ended, when no event can reach the object any more.
    m_workerContext.reset();
    m_workerThread.reset();
}

// Each write pushes the checkpoint back by the settle time, but not beyond the latest time after
// the first write. With 2000 and 10000 ms and a write every 1500 ms, the write at 9000 ms has 1000
// ms left, so the timer fires at 10000 ms despite the steady writing.
void BoxStore::noteWrite()
{
    if (!m_open || !m_checkpointTimer || m_settleMs == INT_MAX || m_latestMs == INT_MAX)
        return;
    // An idle timer means this is the first write since the last checkpoint was started, so the
    // latest time is counted from here.
    if (!m_checkpointTimer->isActive())
        m_unsettledSince.start();
    const qint64 left = qMax<qint64>(0, m_latestMs - m_unsettledSince.elapsed());
    m_checkpointTimer->start(int(qMin<qint64>(m_settleMs, left)));
}

// Called with each successful open(). The timer needs an event loop in the thread that opened the
// store.
void BoxStore::prepareCheckpoints()
{
    m_checkpointTimer = std::make_unique<QTimer>();
    m_checkpointTimer->setSingleShot(true);
    QObject::connect(m_checkpointTimer.get(), &QTimer::timeout, [this] { startPassiveCheckpoint(); });
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, m_checkpointTimer.get(), [this] {
            if (!checkpointFully())
                qCWarning(lcPlatform).noquote() << "BoxStore - the WAL of" << filePath() << "could not be emptied at quit";
        });
}

void BoxStore::startPassiveCheckpoint()
{
    if (!m_open)
        return;
    // Copies what it can without waiting for readers or writers; frames a reader still needs
    // stay for the checkpoint after the next write. Nobody waits for it, so it reports itself.
    onWorker([done = m_checkpoints, path = filePath()](QSqlDatabase &db) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")))
            qCWarning(lcPlatform).noquote() << "BoxStore - checkpoint of" << path << "failed:" << query.lastError().text();
        // Counts finished attempts, including failed ones.
        ++*done;
    });
}

// Moves the whole WAL into the database and cuts it to zero length, blocking the caller until
// done. Returns true when that worked and when the store is not open. Jobs queued earlier run
// first, so their writes are included. A read cursor left open on the calling thread would stand
// in the way, which is one reason the kept statements are reset after each use.
bool BoxStore::checkpointFully()
{
    if (!m_open)
        return true;
    // A checkpoint still waiting on the timer is covered by this one.
    if (m_checkpointTimer)
        m_checkpointTimer->stop();
    bool emptied = false;
    // Capturing the local by reference works because this method waits for the job before it
    // returns.
    QFuture<QString> done = onWorker([&emptied](QSqlDatabase &db) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) || !query.next())
            fail(QStringLiteral("checkpoint"), query.lastError());
        emptied = query.value(0).toInt() == 0; // 1: blocked by a reader or writer
    });
    done.waitForFinished();
    const QString error = done.result();
    if (!error.isEmpty())
        qCWarning(lcPlatform).noquote() << "BoxStore - checkpoint of" << filePath() << "failed:" << error;
    return error.isEmpty() && emptied;
}
