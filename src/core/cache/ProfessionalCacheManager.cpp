/*
 * Caches values in two levels, a memory table and a box on disk, both addressed by the MD5 name
 * that storageKey makes from the caller's key. A read tries memory, then disk, and copies a fresh
 * disk item up into memory; a write goes to disk first and then to memory. The store, the table,
 * its order list and the timer are static and shared by all callers, and getData, setData and
 * sweep open the store on first use. A repeating timer runs the sweep that drops expired items.
 */
#include "ProfessionalCacheManager.h"

#include "core/AppException.h"
#include "core/platform/Folders.h"
#include "core/utils/Coro.h"
#include "core/utils/LogCategories.h"

#include <QCryptographicHash>
#include <QTimer>

BoxStore *ProfessionalCacheManager::s_store = nullptr;
// Keyed by storageKey(key), not by the caller's key. s_memoryOrder holds the same keys, oldest
// insertion first, so whatever removes from one must remove from the other.
QHash<QString, CacheItem> ProfessionalCacheManager::s_memory;
QStringList ProfessionalCacheManager::s_memoryOrder;

namespace {
QTimer *s_sweepTimer = nullptr;
}

QString priorityName(CachePriority priority)
{
    // A value outside the enum matches no case and gives a null string.
    switch (priority) {
    case CachePriority::low: return QStringLiteral("CachePriority.low");
    case CachePriority::normal: return QStringLiteral("CachePriority.normal");
    case CachePriority::high: return QStringLiteral("CachePriority.high");
    case CachePriority::critical: return QStringLiteral("CachePriority.critical");
    }
    return QString();
}

QJsonObject CacheItem::toJson() const
{
    return QJsonObject{{QStringLiteral("data"), QJsonValue::fromVariant(data)},
                       {QStringLiteral("timestamp"), timestamp},
                       {QStringLiteral("priority"), int(priority)}};
}

CacheItem CacheItem::fromJson(const QJsonObject &json)
{
    const QJsonValue timestamp = json.value(QLatin1String("timestamp"));
    // toInteger() gives 0 for a number that is not whole, so 1.5 is compared with 0.0 and
    // rejected, while 1700000000000 equals itself and passes.
    if (!timestamp.isDouble() || timestamp.toDouble() != double(timestamp.toInteger()))
        throw AppException(QStringLiteral("Cache item has no valid timestamp"));
    CacheItem item;
    item.data = json.value(QLatin1String("data")).toVariant();
    item.timestamp = timestamp.toInteger();
    const QJsonValue priority = json.value(QLatin1String("priority"));
    if (priority.isUndefined() || priority.isNull()) {
        item.priority = CachePriority::low;
    } else {
        // A text or a fraction such as 1.5 comes back as -1 and fails the range test below, so the
        // cast to the enum only sees 0 to 3.
        const int position = priority.toInt(-1);
        if (!priority.isDouble() || position < 0 || position > 3)
            throw AppException(QStringLiteral("Cache item has an invalid priority"));
        item.priority = CachePriority(position);
    }
    return item;
}

QString ProfessionalCacheManager::storageKey(const QString &key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
}

QCoro::Task<> ProfessionalCacheManager::initialize()
{
    // The body holds no co_await, so on one thread two first uses cannot overlap and no "in
    // progress" flag is needed.
    if (s_initialized)
        co_return;
    // Owned locally until it has opened. A throw before the release leaves s_store and
    // s_initialized as they were, which is what lets the next use try again.
    auto store = std::make_unique<BoxStore>(Folders::documentsDir());
    QString error;
    if (!store->open(&error))
        throw AppException(QStringLiteral("Cannot open the app cache: %1").arg(error));
    for (const QString &name : {kDataBox, kImageBox, kMetaBox})
        store->openBox(name);
    delete s_store;
    s_store = store.release();
    s_initialized = true;

    // The timer is created once and outlives resetForTesting, which only stops it; a second one
    // would make the sweep run twice per interval.
    if (!s_sweepTimer) {
        s_sweepTimer = new QTimer();
        QObject::connect(s_sweepTimer, &QTimer::timeout, [] { Coro::detach(sweep(), "ProfessionalCacheManager sweep"); });
    }
    // QTimer takes an int of milliseconds. Six hours is 21,600,000 and fits; 30 days would be
    // 2,592,000,000 and is cut to 2,147,483,647.
    s_sweepTimer->start(int(qMin<qint64>(s_sweepIntervalMs, std::numeric_limits<int>::max())));
}

QCoro::Task<> ProfessionalCacheManager::ensureInitialized()
{
    if (!s_initialized)
        co_await initialize();
}

void ProfessionalCacheManager::memoryPut(const QString &storageKey, const CacheItem &item)
{
    // Evicts by age of insertion, not by last use. This comes before the contains test because the
    // evicted key may be the one being stored; it then counts as new and joins the end of the
    // order list.
    if (s_memory.size() >= kMemoryLimit && !s_memoryOrder.isEmpty())
        s_memory.remove(s_memoryOrder.takeFirst());
    if (!s_memory.contains(storageKey))
        s_memoryOrder.append(storageKey);
    s_memory.insert(storageKey, item);
}

QCoro::Task<QVariant> ProfessionalCacheManager::getData(QString key)
{
    // A store that cannot be opened is reported as a miss, so fetchOrCache goes on to its fetcher
    // instead of failing.
    bool ready = true;
    try {
        co_await ensureInitialized();
    } catch (...) {
        qCWarning(lcCache).noquote() << "ProfessionalCacheManager -" << errorText(std::current_exception());
        ready = false;
    }
    if (!ready)
        co_return QVariant();
    co_return readItem(storageKey(key));
}

QVariant ProfessionalCacheManager::readItem(const QString &sk)
{
    // One reading of the clock judges both levels. The age test is strict: an item exactly
    // 14,400,000 ms old is still fresh.
    const qint64 now = Clock::nowMs();
    if (const auto it = s_memory.constFind(sk); it != s_memory.cend()) {
        if (!it->isOlderThan(kMaxAgeMs, now))
            return it->data;
        // An expired memory item is not yet a miss; the disk copy is judged next by its own
        // timestamp.
        s_memory.erase(it);
        s_memoryOrder.removeOne(sk);
    }
    try {
        Box *box = s_store->box(kDataBox);
        const QJsonValue entry = box->get(sk);
        if (entry.isUndefined())
            return QVariant();
        if (!entry.isObject())
            throw AppException(QStringLiteral("Cache item is not a map"));
        const CacheItem item = CacheItem::fromJson(entry.toObject());
        if (item.isOlderThan(kMaxAgeMs, now)) {
            box->remove(sk);
            return QVariant();
        }
        // The item keeps the timestamp it was written with. Written at 10:00 and brought into
        // memory at 13:00, it still expires just after 14:00.
        memoryPut(sk, item);
        return item.data;
    } catch (...) {
        // A damaged entry counts as a miss, and the setData after a successful fetch overwrites
        // it.
        return QVariant();
    }
}

QCoro::Task<> ProfessionalCacheManager::setData(QString key, QVariant value)
{
    try {
        co_await ensureInitialized();
        const QString sk = storageKey(key);
        // The same item goes to both levels, so both expire together. If the disk write throws,
        // memory is left unchanged.
        const CacheItem item{value, Clock::nowMs(), CachePriority::normal};
        s_store->box(kDataBox)->put(sk, item.toJson());
        memoryPut(sk, item);
    } catch (...) {
        qCWarning(lcCache).noquote() << "ProfessionalCacheManager - write failed:" << errorText(std::current_exception());
    }
}

// Looks only at "data", so an entry that fromJson rejects for its timestamp can still serve.
// Nothing returned makes fetchOrCache rethrow the fetcher's failure.
std::optional<QVariant> ProfessionalCacheManager::staleRead(const QString &key)
{
    try {
        if (!s_store || !s_store->box(kDataBox))
            return std::nullopt;
        const QJsonValue entry = s_store->box(kDataBox)->get(storageKey(key));
        if (!entry.isObject())
            return std::nullopt;
        return entry.toObject().value(QLatin1String("data")).toVariant();
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<> ProfessionalCacheManager::sweep()
{
    try {
        co_await ensureInitialized();
        const qint64 now = Clock::nowMs();
        Box *data = s_store->box(kDataBox);
        Box *images = s_store->box(kImageBox);
        QStringList expired;
        const auto collect = [&](Box *box, qint64 maxAge) {
            for (const QString &key : box->keys()) {
                // Caught per item, so one unreadable entry is skipped and the rest are still
                // examined.
                try {
                    const QJsonValue entry = box->get(key);
                    if (entry.isObject() && CacheItem::fromJson(entry.toObject()).isOlderThan(maxAge, now))
                        expired.append(key);
                } catch (...) {
                }
            }
        };
        collect(data, kMaxAgeMs);
        collect(images, kImageMaxAgeMs);
        data->removeAll(expired);
        images->removeAll(expired);

        for (auto it = s_memory.begin(); it != s_memory.end();) {
            if (it->isOlderThan(kMaxAgeMs, now)) {
                // The key must be read before the erase, which invalidates the iterator; erase
                // returns the next position, hence no increment in this branch.
                s_memoryOrder.removeOne(it.key());
                it = s_memory.erase(it);
            } else {
                ++it;
            }
        }
    } catch (...) {
    }
}

void ProfessionalCacheManager::setSweepIntervalMs(qint64 ms)
{
    s_sweepIntervalMs = ms;
    // Restarting counts the new interval from now. With no timer running, the value waits for the
    // next initialize.
    if (s_sweepTimer && s_sweepTimer->isActive())
        s_sweepTimer->start(int(qMin<qint64>(ms, std::numeric_limits<int>::max())));
}

bool ProfessionalCacheManager::isSweepTimerActive()
{
    return s_sweepTimer && s_sweepTimer->isActive();
}

Box *ProfessionalCacheManager::dataBox()
{
    return s_store ? s_store->box(kDataBox) : nullptr;
}

Box *ProfessionalCacheManager::imageBox()
{
    return s_store ? s_store->box(kImageBox) : nullptr;
}

bool ProfessionalCacheManager::memoryContains(const QString &key)
{
    return s_memory.contains(storageKey(key));
}

void ProfessionalCacheManager::resetForTesting()
{
    // The timer object is kept for the next initialize, and an interval set by setSweepIntervalMs
    // stays in force.
    if (s_sweepTimer)
        s_sweepTimer->stop();
    s_memory.clear();
    s_memoryOrder.clear();
    delete s_store;
    s_store = nullptr;
    s_initialized = false;
}
