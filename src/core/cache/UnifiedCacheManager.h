#pragma once

#include "core/AppException.h"
#include "core/cache/CacheValue.h"
#include "core/platform/BoxStore.h"
#include "core/utils/Clock.h"
#include "core/utils/LogCategories.h"

#include <QCoroTask>
#include <QDebug>
#include <QHash>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <optional>

// The two-level read-through cache of backend query results: a memory level of at most 100
// items for the current run and the box store in "<documents>/navri_cache" that survives
// restarts. Process-wide; all state is static.
//
// Disk entries of "unified_data_cache" are {"data": value, "timestamp": ms since the epoch},
// keyed by the MD5 of the cache key; "content_hash_cache" maps cache keys to the MD5 of the
// JSON text of the last value fetched for them.
class UnifiedCacheManager
{
public:
    static constexpr qint64 kHourMs = 60LL * 60 * 1000;
    static constexpr qint64 kDefaultExpirationMs = 24 * kHourMs;
    static constexpr qint64 kSweepAgeMs = 24 * kHourMs;
    static constexpr int kMemoryLimit = 100;

    static inline const QString kDataBox = QStringLiteral("unified_data_cache");
    static inline const QString kImageBox = QStringLiteral("unified_image_cache");
    static inline const QString kMetaBox = QStringLiteral("unified_meta_cache");
    static inline const QString kHashBox = QStringLiteral("content_hash_cache");

    // Safe to call many times and from several places at once. A failed initialisation is
    // logged and counts as done (later operations then fail for lack of boxes).
    static QCoro::Task<> initialize();
    static bool isInitialized() { return s_initialized; }

    // Read-through: memory, then disk (unless `refresh`), then the fetcher; content-change
    // detection on request; the last stored copy, however old, when the fetch fails.
    // `expirationMs` defaults to 24 hours.
    template<typename T>
    static QCoro::Task<T> cacheOrFetch(QString key, std::function<QCoro::Task<T>()> fetcher, bool refresh = false,
                                       std::optional<qint64> expirationMs = std::nullopt,
                                       bool checkContentChange = false);

    // Deletes disk entries and memory items older than 24 hours. Also run by the sweep timer.
    static QCoro::Task<> clearExpiredCaches();

    // Lowercase hex MD5 of the key's UTF-8 bytes.
    static QString storageKey(const QString &key);
    // Lowercase hex MD5 of a JSON text.
    static QString contentHash(const QByteArray &json);
    static QString cacheFolder();

    // ---- Tests and benchmarks.
    static void setSweepIntervalMs(qint64 ms);
    static qint64 sweepIntervalMs() { return s_sweepIntervalMs; }
    static bool isSweepTimerActive();
    static Box *dataBox();
    static Box *hashBox();
    static bool memoryContains(const QString &key);
    static QStringList memoryStorageKeys();
    static QString storedHash(const QString &key) { return s_hashes.value(key); }
    static void clearMemory();
    // Forgets everything of this run (memory, hashes, open store, flags, timer) as if the
    // process started again; the files stay.
    static void resetForTesting();

private:
    struct MemoryItem
    {
        QVariant value;
        qint64 storedAt = 0;
    };

    struct EncodedValue
    {
        QByteArray json;
        QString hash; // set when asked for
        // When the hash equals the one already known: the value as the disk gives it back
        // (decoded from `json`, which is the stored data's text as well).
        QVariant storedForm;
    };
    // The JSON text of a value to store (and its content hash). A large list (a catalogue is
    // megabytes of text) is encoded on a worker thread so the window keeps drawing meanwhile.
    static QCoro::Task<EncodedValue> encodeForDisk(QVariant value, bool withHash, QString knownHash);

    static QCoro::Task<> ensureInitialized();
    static bool openBoxes();
    static void startSweepTimer();

    static std::optional<QVariant> memoryGet(const QString &storageKey, qint64 expirationMs);
    static void memoryPut(const QString &storageKey, const QVariant &value);

    // The disk entry as decoded, or an invalid QVariant when missing or unreadable. A large
    // entry (a catalogue list) is decoded on a worker thread.
    static QCoro::Task<QVariant> readEntry(QString storageKey);
    static void deleteEntry(const QString &storageKey);
    // Committed by the store's worker thread; completes once the entry is on disk.
    static QCoro::Task<> writeEntry(QString storageKey, QByteArray encodedData);
    // Sets the entry's "timestamp" to now without rewriting its data; false when there is no
    // entry.
    static bool touchEntry(const QString &storageKey);
    static void storeHash(const QString &key, const QString &hash);
    static void logConversionError(const QString &storageKey, const QString &error, const char *expected);
    // An entry's "timestamp"; 0 when missing or not a whole number.
    static qint64 entryTime(const QVariantMap &entry);

    template<typename T>
    static std::optional<T> entryValue(const QString &storageKey, const QVariant &entry, qint64 expirationMs);
    template<typename T>
    static std::optional<T> staleValue(const QVariant &entry);

    static inline bool s_initialized = false;
    static inline bool s_initializing = false;
    static inline qint64 s_sweepIntervalMs = 6 * kHourMs;
    static BoxStore *s_store;
    static QHash<QString, MemoryItem> s_memory;
    static QStringList s_memoryOrder;
    static QHash<QString, QString> s_hashes;
};

// ---- Template implementation

template<typename T>
std::optional<T> UnifiedCacheManager::entryValue(const QString &storageKey, const QVariant &entry, qint64 expirationMs)
{
    if (entry.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap object = entry.toMap();
    if (Clock::nowMs() - entryTime(object) > expirationMs) {
        deleteEntry(storageKey);
        return std::nullopt;
    }
    const QVariant data = object.value(QStringLiteral("data"));
    if (!data.isValid() || data.typeId() == QMetaType::Nullptr)
        return std::nullopt; // a stored null is no value
    QString error;
    std::optional<T> value = CacheValue<T>::fromStored(data, &error);
    if (!value) {
        logConversionError(storageKey, error, CacheValue<T>::typeName());
        deleteEntry(storageKey);
    }
    return value;
}

template<typename T>
std::optional<T> UnifiedCacheManager::staleValue(const QVariant &entry)
{
    if (entry.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return CacheValue<T>::fromStored(entry.toMap().value(QStringLiteral("data")), nullptr);
}

template<typename T>
QCoro::Task<T> UnifiedCacheManager::cacheOrFetch(QString key, std::function<QCoro::Task<T>()> fetcher, bool refresh,
                                                 std::optional<qint64> expirationMs, bool checkContentChange)
{
    co_await ensureInitialized();
    const qint64 expiration = expirationMs.value_or(kDefaultExpirationMs);
    const QString sk = storageKey(key);

    if (!refresh) {
        if (std::optional<QVariant> cached = memoryGet(sk, expiration))
            co_return CacheValue<T>::fromVariant(*cached);
        if (std::optional<T> stored = entryValue<T>(sk, co_await readEntry(sk), expiration)) {
            memoryPut(sk, CacheValue<T>::toVariant(*stored));
            co_return std::move(*stored);
        }
    }

    std::optional<T> fetched;
    std::exception_ptr failure;
    try {
        fetched = co_await fetcher();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (std::optional<T> stale = staleValue<T>(co_await readEntry(sk)))
            co_return std::move(*stale);
        std::rethrow_exception(failure);
    }

    // A value in hand is returned even when it cannot be stored (no cache boxes, a full disk).
    try {
        const bool hashed = checkContentChange && !CacheValue<T>::isNull(*fetched);
        const EncodedValue encoded =
            co_await encodeForDisk(CacheValue<T>::toVariant(*fetched), hashed, hashed ? s_hashes.value(key) : QString());
        if (hashed && encoded.storedForm.isValid() && touchEntry(sk)) {
            // Unchanged: the stored copy (its data equals the fetched value's text) with a new
            // time; the data is not rewritten.
            QString error;
            if (std::optional<T> stored = CacheValue<T>::fromStored(encoded.storedForm, &error)) {
                memoryPut(sk, CacheValue<T>::toVariant(*stored));
                co_return std::move(*stored);
            }
        }
        // The entry first: a hash is only ever stored for data that is on disk.
        co_await writeEntry(sk, encoded.json);
        if (hashed)
            storeHash(key, encoded.hash);
    } catch (...) {
        qCWarning(lcCache).noquote() << "Cache write error for" << sk << ":" << errorText(std::current_exception());
    }
    memoryPut(sk, CacheValue<T>::toVariant(*fetched));
    co_return std::move(*fetched);
}
