#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>

class BoxStore;
class QSqlDatabase;
class QSqlQuery;
class QObject;
class QThread;
class QTimer;

// One named box of a BoxStore: a table of text keys to JSON values. Values come back exactly as
// they were put (null, booleans, numbers, texts, lists and maps, nested). A missing key reads as
// QJsonValue::Undefined. Failures of the database are thrown as AppException.
class Box
{
public:
    ~Box();
    const QString &name() const { return m_name; }

    QJsonValue get(const QString &key) const;
    // The value in the form QJsonValue::toVariant() gives (maps, lists, texts, qlonglong or
    // double, bool, null as std::nullptr_t), decoded straight from the stored text; an invalid
    // QVariant when the key is missing.
    QVariant getVariant(const QString &key) const;
    // The stored JSON text of a value; false when the key is missing.
    bool getEncoded(const QString &key, QByteArray *json) const;
    bool contains(const QString &key) const;
    void put(const QString &key, const QJsonValue &value);
    void putVariant(const QString &key, const QVariant &value);
    // Stores text that is already the JSON form of a value (as encode() writes it); spares a
    // second encoding of a large value whose text the caller has at hand.
    void putEncoded(const QString &key, const QByteArray &json);
    // putEncoded on the store's worker thread (a connection of its own), so a large value costs
    // the calling thread no time; completes once the value is committed, from then on it
    // survives a kill of the process and every read sees it. Failures are thrown as for
    // putEncoded. The store must stay open until it completes.
    QCoro::Task<> putEncodedAsync(QString key, QByteArray json);
    // getVariant with a large value decoded on a worker thread (the same decoder, so the same
    // result); the stored text is read on the calling thread.
    QCoro::Task<QVariant> getVariantAsync(QString key);
    // The last `maxBytes` bytes of a value's stored text (all of it when shorter) and the whole
    // text's length in bytes; false when the key is missing.
    bool getEncodedTail(const QString &key, int maxBytes, QByteArray *tail, qint64 *length) const;
    // Keeps the first `keepBytes` bytes of a value's stored text as they are and puts `tail`
    // after them. The kept part is never read into the app, decoded or encoded, so a small change
    // at the end of a large value costs no pass over it here. False when the key is missing.
    bool replaceEncodedTail(const QString &key, qint64 keepBytes, const QByteArray &tail);
    void remove(const QString &key);
    void removeAll(const QStringList &keys); // one transaction
    QStringList keys() const;                // in the order they were first written
    int count() const;
    void clear();

    // The stored text of a value, and back (used by the store and its benchmarks). The variant
    // forms write the same text as encode(QJsonValue::fromVariant(value)) and read what
    // decode(text).toVariant() gives, only faster.
    static QByteArray encode(const QJsonValue &value);
    static QJsonValue decode(const QByteArray &text, bool *ok = nullptr);
    static QByteArray encodeVariant(const QVariant &value);
    static QVariant decodeVariant(const QByteArray &text, bool *ok = nullptr);

private:
    friend class BoxStore;
    Box(BoxStore *store, QString name, QString table);
    // The box's statements are prepared once and kept.
    QSqlQuery &statement(std::unique_ptr<QSqlQuery> &slot, const char *sql) const;

    BoxStore *m_store;
    QString m_name;
    QString m_table;
    mutable std::unique_ptr<QSqlQuery> m_select;
    mutable std::unique_ptr<QSqlQuery> m_exists;
    mutable std::unique_ptr<QSqlQuery> m_upsert;
    mutable std::unique_ptr<QSqlQuery> m_delete;
    mutable std::unique_ptr<QSqlQuery> m_selectTail;
    mutable std::unique_ptr<QSqlQuery> m_replaceTail;
};

// A folder's local key-value database: the file "boxes.sqlite" in that folder (WAL journal), one
// table per box. A database that cannot be opened or turns out not to be a database is deleted
// and created afresh, so a damaged cache never stops the app.
//
// Commits go to the WAL file only (synchronous=NORMAL: a committed write survives a kill of the
// process, not a power cut); SQLite's automatic checkpoint, which would copy the WAL into the
// database file inside whichever commit crosses its threshold, is off. Instead the store's worker
// thread runs a passive checkpoint once writes have settled (no write for `settleMs`, and at the
// latest `latestMs` after the first write since the last one), so the WAL stays bounded while the
// app runs, and a full one (WAL emptied) when the application quits and when the store closes.
class BoxStore
{
public:
    static constexpr int kCheckpointSettleMs = 1000;
    static constexpr int kCheckpointLatestMs = 5000;

    explicit BoxStore(QString folder);
    ~BoxStore();
    BoxStore(const BoxStore &) = delete;
    BoxStore &operator=(const BoxStore &) = delete;

    static QString fileName() { return QStringLiteral("boxes.sqlite"); }
    QString folder() const { return m_folder; }
    QString filePath() const;

    // Opens (creating the folder and the file when missing). Returns false with a reason only
    // when even a fresh database cannot be created. Opening an open store does nothing.
    bool open(QString *error = nullptr);
    bool isOpen() const;
    // True when the last open had to throw away a damaged database.
    bool wasReset() const { return m_wasReset; }
    void close();

    // Box names are the only part of a statement that is not a bound value, so they are limited
    // to [a-z0-9_] (1 to 64 characters); any other name is refused with an AppException.
    static bool isValidBoxName(const QString &name);
    // Opens (creating when needed) the box. The store must be open.
    Box *openBox(const QString &name);
    Box *box(const QString &name) const { return m_boxes.value(name).get(); }

    QString connectionName() const { return m_connection; }

    // The checkpoint delays of this store, and the ones stores created later start with (tests
    // and benchmarks; a delay of INT_MAX never checkpoints while the process runs).
    void setCheckpointDelays(int settleMs, int latestMs);
    static void setDefaultCheckpointDelays(int settleMs, int latestMs);
    // Passive checkpoints the worker has finished (whether or not they copied every frame).
    int checkpointsDone() const { return m_checkpoints->load(); }
    // Waits for the worker's queued writes, then copies the whole WAL into the database file and
    // empties it. Run when the application quits. False when it could not (a reader in the way).
    bool checkpointFully();

private:
    friend class Box;
    bool openDatabase(QString *error);
    bool checkDatabase(QString *error);
    void removeFiles();
    // Runs `job` on the worker thread against the worker's connection (opened on first use);
    // the future gives the failure's text, empty when the job succeeded.
    QFuture<QString> onWorker(std::function<void(QSqlDatabase &)> job);
    void closeWorker();
    // A commit happened: (re)starts the wait for the next passive checkpoint.
    void noteWrite();
    void prepareCheckpoints();
    void startPassiveCheckpoint();

    QString m_folder;
    QString m_connection;
    bool m_open = false;
    bool m_wasReset = false;
    QHash<QString, std::shared_ptr<Box>> m_boxes;

    std::unique_ptr<QThread> m_workerThread; // started on the first job, kept while the store is open
    std::unique_ptr<QObject> m_workerContext; // lives in that thread; jobs are queued to it
    std::unique_ptr<QTimer> m_checkpointTimer;
    QElapsedTimer m_unsettledSince;
    int m_settleMs;
    int m_latestMs;
    std::shared_ptr<std::atomic<int>> m_checkpoints = std::make_shared<std::atomic<int>>(0);
    // Expires with the store, so a write that completes after it is gone does not touch it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
