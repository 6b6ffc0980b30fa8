// A stored cache entry as the box store reads it back from disk (both read paths) and as the
// caches turn it into an item.

#include "FuzzSupport.h"

#include "core/AppException.h"
#include "core/cache/ProfessionalCacheManager.h"
#include "core/platform/BoxStore.h"

#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text = fuzz::bytes(data, size);

    bool jsonOk = false;
    const QJsonValue json = Box::decode(text, &jsonOk);
    bool variantOk = false;
    const QVariant variant = Box::decodeVariant(text, &variantOk);
    // The fast read accepts exactly what the plain one does and gives its value.
    FUZZ_CHECK(jsonOk == variantOk, QStringLiteral("decode %1, decodeVariant %2").arg(jsonOk).arg(variantOk));
    if (jsonOk) {
        const QString d = fuzz::difference(variant, json.toVariant(), fuzz::Numbers::SameType);
        FUZZ_CHECK(d.isEmpty(), QStringLiteral("decodeVariant vs decode: ") + d);
        // Written back, the value reads the same.
        bool againOk = false;
        const QJsonValue again = Box::decode(Box::encode(json), &againOk);
        FUZZ_CHECK(againOk && again == json, QString::fromUtf8(Box::encode(json)));
    }

    if (jsonOk && json.isObject()) {
        try {
            const CacheItem item = CacheItem::fromJson(json.toObject());
            const CacheItem again = CacheItem::fromJson(item.toJson());
            FUZZ_CHECK(again.timestamp == item.timestamp && again.priority == item.priority,
                       QStringLiteral("cache item fields changed on a round trip"));
            // An item without "data" is written with null data, which reads back as null.
            const QVariant data = item.data.isValid() ? item.data : QVariant::fromValue(nullptr);
            const QString d = fuzz::difference(again.data, data, fuzz::Numbers::SameType);
            FUZZ_CHECK(d.isEmpty(), QStringLiteral("cache item data: ") + d);
        } catch (const AppException &) {
            // A damaged entry is refused; the cache drops it.
        }
    }
    return 0;
}
