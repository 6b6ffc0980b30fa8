/*
 * Keeps cached values in a limited memory table and as timestamped JSON entries in a box on disk,
 * with a second box for content hashes. Values are encoded and hashed first, then written whole by
 * writeEntry, or an entry already there just gets a new time through touchEntry. The store, memory
 * table, order list and hash table are static and shared, so initialize must have run before the
 * disk methods are used. The disk methods report a missing box by exception, which reading and
 * deleting turn into a log line. A timer starts the sweep of old entries.
 */
#include "UnifiedCacheManager.h"

#include "core/AppException.h"
#include "core/platform/Folders.h"
#include "core/utils/Coro.h"
#include "core/utils/LogCategories.h"

#include <QCoroFuture>
#include <QCryptographicHash>
#include <QtConcurrent/QtConcurrentRun>
#include <QDir>
#include <QTimer>
#include <cmath>

BoxStore *UnifiedCacheManager::s_store = nullptr;
// s_memoryOrder lists the same keys, oldest insertion first; each removal has to touch both.
QHash<QString, UnifiedCacheManager::MemoryItem> UnifiedCacheManager::s_memory;
QStringList UnifiedCacheManager::s_memoryOrder;
// A memory copy of the hash box: initialize loads it and storeHash updates both.
QHash<QString, QString> UnifiedCacheManager::s_hashes;

namespace {
QTimer *s_sweepTimer = nullptr;
}

QString UnifiedCacheManager::storageKey(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Hashes the encoded bytes, so two values count as equal exactly when their JSON text gives the
// same MD5.
QString UnifiedCacheManager::contentHash(const QByteArray &json)
{
    return QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Md5).toHex());
}

// Encodes a value and, if asked, hashes the text. When the hash equals knownHash, the text is also
// decoded again into storedForm, so the caller gets the value in the form a disk read would give.
// An empty knownHash means nothing to compare with.
QCoro::Task<UnifiedCacheManager::EncodedValue> UnifiedCacheManager::encodeForDisk(QVariant value, bool withHash,
                                                                                   QString knownHash)
{
    constexpr qsizetype kOffThreadElements = 200;
    // Captures nothing and gets its input as arguments, so the worker thread works on its own
    // copies and never touches the static tables.
    auto encode = [](const QVariant &v, bool hash, const QString &known) {
        EncodedValue out;
        out.json = Box::encodeVariant(v);
        if (hash) {
            out.hash = contentHash(out.json);
            if (!known.isEmpty() && out.hash == known) {
                bool ok = false;
                out.storedForm = Box::decodeVariant(out.json, &ok);
                if (!ok)
                    out.storedForm = QVariant();
            }
        }
        return out;
    };
    // Only the length of a list decides: 199 elements are encoded in place, 200 on a worker
    // thread. A map or a text is encoded in place whatever its size.
    if (value.typeId() == QMetaType::QVariantList && value.toList().size() >= kOffThreadElements) {
        EncodedValue out = co_await QtConcurrent::run(encode, value, withHash, knownHash);
        co_return out;
    }
    co_return encode(value, withHash, knownHash);
}

QString UnifiedCacheManager::cacheFolder()
{
    return Folders::documentsDir() + QStringLiteral("/navri_cache");
}

QCoro::Task<> UnifiedCacheManager::ensureInitialized()
{
    if (!s_initialized)
        co_await initialize();
}

bool UnifiedCacheManager::openBoxes()
{
    // Reports failure as false instead of throwing, so that initialize can empty the folder and
    // try a second time. s_store must already be set.
    try {
        QString error;
        if (!s_store->open(&error))
            throw AppException(error);
        for (const QString &name : {kDataBox, kImageBox, kMetaBox, kHashBox})
            s_store->openBox(name);
        return true;
    } catch (...) {
        qCWarning(lcCache).noquote() << "UnifiedCacheManager - cannot open the cache boxes:"
                             << errorText(std::current_exception());
        return false;
    }
}

QCoro::Task<> UnifiedCacheManager::initialize()
{
    if (s_initialized)
        co_return;
    // A caller arriving during a run checks every 50 ms until it ends, then returns without
    // learning whether it succeeded.
    if (s_initializing) {
        while (s_initializing)
            co_await Coro::delay(50);
        co_return;
    }
    s_initializing = true;
    try {
        const QString folder = cacheFolder();
        if (!QDir().mkpath(folder))
            throw AppException(QStringLiteral("Cannot create the cache folder %1").arg(folder));
        delete s_store;
        s_store = new BoxStore(folder);
        if (!openBoxes()) {
            // Start over with an empty cache folder: everything in it can be fetched again.
            s_store->close();
            // Comes after the close because some systems refuse to delete open files.
            // removeRecursively takes the folder itself away too, so it has to be made again.
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            if (!openBoxes()) {
                s_store->close();
                throw AppException(QStringLiteral("Cannot open the cache boxes in %1").arg(folder));
            }
        }
        Box *hashes = s_store->box(kHashBox);
        // Cleared first so that hashes from an earlier store do not survive. A value that is not a
        // text is passed over, and its key simply has no known hash.
        s_hashes.clear();
        for (const QString &key : hashes->keys()) {
            const QJsonValue value = hashes->get(key);
            if (value.isString())
                s_hashes.insert(key, value.toString());
        }
        // Reached only with the boxes open; after a failed start no sweep timer is started here.
        startSweepTimer();
        qCDebug(lcCache).noquote() << "UnifiedCacheManager initialized";
    } catch (...) {
        qCWarning(lcCache).noquote() << "UnifiedCacheManager initialization error:" << errorText(std::current_exception());
    }
    // Set after a failure as well, so initialize never throws for one and is not repeated on each
    // use. Clearing s_initializing outside the try is what releases the callers waiting above.
    s_initialized = true;
    s_initializing = false;
}

void UnifiedCacheManager::startSweepTimer()
{
    if (!s_sweepTimer) {
        s_sweepTimer = new QTimer();
        // A timer callback cannot await, so the sweep is started as a detached task.
        QObject::connect(s_sweepTimer, &QTimer::timeout, [] {
            Coro::detach(clearExpiredCaches(), "UnifiedCacheManager sweep");
        });
    }
    // Cut to the int range QTimer accepts, at most 2,147,483,647 ms or about 24.8 days.
    s_sweepTimer->start(int(qMin<qint64>(s_sweepIntervalMs, std::numeric_limits<int>::max())));
}

void UnifiedCacheManager::setSweepIntervalMs(qint64 ms)
{
    s_sweepIntervalMs = ms;
    if (s_sweepTimer && s_sweepTimer->isActive())
        s_sweepTimer->start(int(qMin<qint64>(ms, std::numeric_limits<int>::max())));
}

bool UnifiedCacheManager::isSweepTimerActive()
{
    return s_sweepTimer && s_sweepTimer->isActive();
}

Box *UnifiedCacheManager::dataBox()
{
    return s_store ? s_store->box(kDataBox) : nullptr;
}

Box *UnifiedCacheManager::hashBox()
{
    return s_store ? s_store->box(kHashBox) : nullptr;
}

// Turns a null box into an exception. readEntry and deleteEntry catch and log it; writeEntry,
// touchEntry, storeHash and clearExpiredCaches pass it on to their caller.
static Box *requireBox(Box *box)
{
    if (!box)
        throw AppException(QStringLiteral("Cache box is not open"));
    return box;
}

// ---- Memory level

std::optional<QVariant> UnifiedCacheManager::memoryGet(const QString &storageKey, qint64 expirationMs)
{
    const auto it = s_memory.constFind(storageKey);
    if (it == s_memory.cend())
        return std::nullopt;
    // The limit belongs to the call, not to the item. An item stored 10 minutes ago and asked for
    // with a limit of 5 is removed, also for a later caller who would have accepted 15.
    if (Clock::nowMs() - it->storedAt > expirationMs) {
        s_memory.erase(it);
        s_memoryOrder.removeOne(storageKey);
        return std::nullopt;
    }
    return it->value;
}

void UnifiedCacheManager::memoryPut(const QString &storageKey, const QVariant &value)
{
    // Evicts the oldest insertion; reads do not move a key in the order. It runs before the
    // contains test because the evicted key may be this very one, which is then appended afresh.
    if (s_memory.size() >= kMemoryLimit && !s_memoryOrder.isEmpty())
        s_memory.remove(s_memoryOrder.takeFirst());
    if (!s_memory.contains(storageKey))
        s_memoryOrder.append(storageKey);
    // The age counts from this call, so storing a value again renews it while its place in the
    // eviction order stays.
    s_memory.insert(storageKey, MemoryItem{value, Clock::nowMs()});
}

bool UnifiedCacheManager::memoryContains(const QString &key)
{
    return s_memory.contains(storageKey(key));
}

QStringList UnifiedCacheManager::memoryStorageKeys()
{
    return s_memoryOrder;
}

void UnifiedCacheManager::clearMemory()
{
    s_memory.clear();
    s_memoryOrder.clear();
}

// ---- Disk level

QCoro::Task<QVariant> UnifiedCacheManager::readEntry(QString storageKey)
{
    try {
        // Awaited inside the try so that a failure of the read itself is caught here and not by
        // the caller.
        co_return co_await requireBox(dataBox())->getVariantAsync(storageKey);
    } catch (...) {
        // An unreadable entry is a miss; the fetch that follows writes it afresh.
        qCWarning(lcCache).noquote() << "Cache read error for" << storageKey << ":" << errorText(std::current_exception());
    }
    co_return QVariant();
}

qint64 UnifiedCacheManager::entryTime(const QVariantMap &entry)
{
    const QVariant timestamp = entry.value(QStringLiteral("timestamp"));
    if (timestamp.typeId() == QMetaType::LongLong)
        return timestamp.toLongLong();
    if (timestamp.typeId() == QMetaType::Double) {
        const double ms = timestamp.toDouble();
        // The upper bound is exclusive because 2^63 does not fit a qint64 and converting it would
        // be undefined. 1.7e12 passes; 1.5 and NaN do not.
        if (ms >= -9223372036854775808.0 && ms < 9223372036854775808.0 && std::trunc(ms) == ms)
            return qint64(ms);
    }
    // Without a usable time the entry counts as written in 1970, so it looks very old instead of
    // fresh.
    return 0;
}

void UnifiedCacheManager::deleteEntry(const QString &storageKey)
{
    try {
        requireBox(dataBox())->remove(storageKey);
    } catch (...) {
        qCWarning(lcCache).noquote() << "Cache delete error for" << storageKey << ":" << errorText(std::current_exception());
    }
}

QCoro::Task<> UnifiedCacheManager::writeEntry(QString storageKey, QByteArray encodedData)
{
    // The entry's text as the box would write {"data": …, "timestamp": …} (keys in order),
    // without encoding the data a second time.
    QByteArray entry;
    // The fixed parts take 8 and 13 bytes, a present-day time 13 and the closing brace 1, together
    // 35, so the buffer need not grow.
    entry.reserve(encodedData.size() + 40);
    // The data [1] becomes {"data":[1],"timestamp":1700000000000}. encodedData must be one
    // complete JSON value, since it is inserted unchecked.
    entry.append("{\"data\":").append(encodedData).append(",\"timestamp\":");
    entry.append(QByteArray::number(Clock::nowMs())).append('}');
    co_await requireBox(dataBox())->putEncodedAsync(storageKey, entry);
}

bool UnifiedCacheManager::touchEntry(const QString &storageKey)
{
    // Entries end with their time, as writeEntry writes them: …,"timestamp":<ms>}. Only that end
    // is read and replaced.
    static const QByteArray kMember = QByteArrayLiteral(",\"timestamp\":");
    Box *box = requireBox(dataBox());
    QByteArray tail;
    qint64 length = 0;
    // 48 bytes are enough: the member name takes 13, the longest qint64 20 and the brace 1.
    if (!box->getEncodedTail(storageKey, 48, &tail, &length))
        return false;
    const qsizetype at = tail.lastIndexOf(kMember);
    bool wellFormed = at >= 0 && tail.endsWith('}') && at + kMember.size() < tail.size() - 1;
    // Rejects a time that belongs to the data. In {"data":{"a":1,"timestamp":5}} the text after
    // the name is 5} before the last brace, and the inner brace is no digit, so the entry takes
    // the slow path below.
    for (qsizetype i = at + kMember.size(); wellFormed && i < tail.size() - 1; ++i)
        wellFormed = (tail.at(i) >= '0' && tail.at(i) <= '9') || (tail.at(i) == '-' && i == at + kMember.size());
    if (wellFormed) {
        const QByteArray time = kMember + QByteArray::number(Clock::nowMs()) + '}';
        // The second argument is the offset where the old member begins. For a 100-byte entry with
        // a 13-digit time, the member starts at 21 in the 48-byte tail, so 100 - (48 - 21) = 73
        // bytes stay untouched.
        return box->replaceEncodedTail(storageKey, length - (tail.size() - at), time);
    }
    // An entry of another shape: written again whole.
    const QVariant entry = box->getVariant(storageKey);
    // There is no map to put a time into; false tells the caller that nothing was renewed.
    if (entry.typeId() != QMetaType::QVariantMap)
        return false;
    QVariantMap object = entry.toMap();
    object.insert(QStringLiteral("timestamp"), Clock::nowMs());
    box->putVariant(storageKey, object);
    return true;
}

void UnifiedCacheManager::storeHash(const QString &key, const QString &hash)
{
    s_hashes.insert(key, hash);
    // Written to disk too because initialize rebuilds s_hashes from this box; a hash kept only in
    // the table would be gone after a restart.
    requireBox(hashBox())->put(key, hash);
}

void UnifiedCacheManager::logConversionError(const QString &storageKey, const QString &error, const char *expected)
{
    qCWarning(lcCache).noquote() << QStringLiteral("⚠️ Cache type conversion error for %1: %2").arg(storageKey, error);
    qCWarning(lcCache).noquote() << QStringLiteral("⚠️ Expected type: %1").arg(QString::fromLatin1(expected));
}

// ---- Sweep

QCoro::Task<> UnifiedCacheManager::clearExpiredCaches()
{
    co_await ensureInitialized();
    const qint64 now = Clock::nowMs();
    Box *box = requireBox(dataBox());
    QStringList expired;
    for (const QString &key : box->keys()) {
        QVariant entry;
        // An entry that cannot be read is left in place and does not stop the sweep.
        try {
            entry = box->getVariant(key);
        } catch (...) {
            continue;
        }
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        // Entries whose time entryTime cannot use count as age since 1970. Values that are not
        // maps were passed over above and stay.
        if (now - entryTime(entry.toMap()) > kSweepAgeMs)
            expired.append(key);
    }
    for (const QString &key : expired)
        box->remove(key);

    for (auto it = s_memory.begin(); it != s_memory.end();) {
        if (now - it->storedAt > kSweepAgeMs) {
            // Read the key before erasing, since erase invalidates the iterator; it returns the
            // next one, so only the other branch advances.
            s_memoryOrder.removeOne(it.key());
            it = s_memory.erase(it);
        } else {
            ++it;
        }
    }
}

void UnifiedCacheManager::resetForTesting()
{
    // Stopped but not deleted, so startSweepTimer can reuse it. A changed sweep interval is not
    // put back.
    if (s_sweepTimer)
        s_sweepTimer->stop();
    clearMemory();
    s_hashes.clear();
    delete s_store;
    s_store = nullptr;
    s_initialized = false;
    s_initializing = false;
}
