#pragma once

#include "core/cache/CacheValue.h"
#include "core/platform/BoxStore.h"
#include "core/utils/Clock.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QMetaEnum>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <exception>
#include <functional>
#include <optional>

// Priority marker of a stored item (kept on disk as its position 0 to 3). Every item the app
// writes is `normal`; the marker does not influence expiry or eviction.
enum class CachePriority { low = 0, normal = 1, high = 2, critical = 3 };

QString priorityName(CachePriority priority); // "CachePriority.normal"

// One stored item: on disk {"data": value, "timestamp": ms since the epoch, "priority": 0..3}.
struct CacheItem
{
    QVariant data;
    qint64 timestamp = 0;
    CachePriority priority = CachePriority::normal;

    QJsonObject toJson() const;
    // A missing "priority" reads as `low`. Fails (AppException) when the timestamp is missing or
    // not an integer or the priority is out of range.
    static CacheItem fromJson(const QJsonObject &json);
    bool isOlderThan(qint64 ageMs, qint64 nowMs) const { return nowMs - timestamp > ageMs; }
};

// The second, simpler two-level cache (4-hour freshness) behind DataFetchService: a memory level
// of at most 100 items and the boxes "app_data_cache", "app_image_cache" and "app_meta_cache"
// in the documents folder. Process-wide; prepares itself on first use.
class ProfessionalCacheManager
{
public:
    static constexpr qint64 kHourMs = 60LL * 60 * 1000;
    static constexpr qint64 kMaxAgeMs = 4 * kHourMs;
    static constexpr qint64 kImageMaxAgeMs = 7 * 24 * kHourMs;
    static constexpr int kMemoryLimit = 100;

    static inline const QString kDataBox = QStringLiteral("app_data_cache");
    static inline const QString kImageBox = QStringLiteral("app_image_cache");
    static inline const QString kMetaBox = QStringLiteral("app_meta_cache");

    // Opens the boxes and starts the sweep timer; does nothing once done. Throws when the boxes
    // cannot be opened (the next use tries again).
    static QCoro::Task<> initialize();
    static bool isInitialized() { return s_initialized; }

    // The value stored under the key while not older than 4 hours; an invalid QVariant otherwise.
    // Read failures count as misses.
    static QCoro::Task<QVariant> getData(QString key);
    // Stores the value with the priority `normal`; a failed write is ignored.
    static QCoro::Task<> setData(QString key, QVariant value);

    // The cached value when fresh and not null, else the fetcher's result (then stored). When the
    // fetcher fails, any disk copy regardless of age; otherwise the fetcher's failure.
    template<typename T>
    static QCoro::Task<T> fetchOrCache(QString key, std::function<QCoro::Task<T>()> fetcher);

    // Removes data items older than 4 hours and image items older than 7 days from both boxes,
    // and memory items older than 4 hours. Failures are ignored.
    static QCoro::Task<> sweep();

    static QString storageKey(const QString &key);

    // ---- Tests.
    static void setSweepIntervalMs(qint64 ms);
    static bool isSweepTimerActive();
    static Box *dataBox();
    static Box *imageBox();
    static bool memoryContains(const QString &key);
    static void resetForTesting();

private:
    static QCoro::Task<> ensureInitialized();
    static void memoryPut(const QString &storageKey, const CacheItem &item);
    static QVariant readItem(const QString &storageKey);
    static std::optional<QVariant> staleRead(const QString &key);

    static inline bool s_initialized = false;
    static inline qint64 s_sweepIntervalMs = 6 * kHourMs;
    static BoxStore *s_store;
    static QHash<QString, CacheItem> s_memory;
    static QStringList s_memoryOrder;
};

template<typename T>
QCoro::Task<T> ProfessionalCacheManager::fetchOrCache(QString key, std::function<QCoro::Task<T>()> fetcher)
{
    const QVariant cached = co_await getData(key);
    if (cached.isValid() && !cached.isNull())
        co_return CacheValue<T>::fromVariant(cached);

    std::exception_ptr failure;
    try {
        T fetched = co_await fetcher();
        co_await setData(key, CacheValue<T>::toVariant(fetched));
        co_return fetched;
    } catch (...) {
        failure = std::current_exception();
    }
    if (std::optional<QVariant> stale = staleRead(key))
        co_return CacheValue<T>::fromVariant(*stale);
    std::rethrow_exception(failure);
}
