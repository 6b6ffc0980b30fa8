/*
 * Turns loosely typed QVariant values into record types, or throws an AppException naming the type
 * that arrived. The single-value conversion does the real work; both list overloads end in it, so
 * one element that is not a map fails the whole list and no partial result is returned.
 */
#include "TypeUtils.h"

#include "core/AppException.h"

namespace TypeUtils {

ContentRecord safeMap(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QVariantMap)
        return ContentRecord(value.toMap()); // QVariantMap is implicitly shared: changes detach
    // A hash has no conversion to the ordered map by sharing, so its entries are inserted one at a
    // time.
    if (value.metaType().id() == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        ContentRecord out;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    throw AppException(QStringLiteral("Expected a map but got %1")
                           .arg(value.isValid() ? QString::fromLatin1(value.typeName()) : QStringLiteral("null")));
}

ContentRecordList safeMapList(const QVariantList &list)
{
    ContentRecordList out;
    out.reserve(list.size());
    for (const QVariant &v : list)
        out.append(safeMap(v));
    return out;
}

ContentRecordList safeMapList(const QVariant &list)
{
    if (list.metaType().id() != QMetaType::QVariantList)
        throw AppException(QStringLiteral("Expected a list but got %1")
                               .arg(list.isValid() ? QString::fromLatin1(list.typeName()) : QStringLiteral("null")));
    return safeMapList(list.toList());
}

} // namespace TypeUtils
