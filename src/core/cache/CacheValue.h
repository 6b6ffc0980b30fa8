#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <utility>

// How a cached value of a given C++ type is kept in memory and written to disk (as a QVariant,
// shared, so a memory hit costs no copy; the box store writes its JSON text) and read back from
// disk (fromStored, from the value the box store decoded: maps, lists, texts, qlonglong or
// double, bool, null as std::nullptr_t, or an invalid QVariant for a missing value). fromStored
// returns nothing and fills `error` when the stored value does not have the asked-for type.
//
// QVariantList is the "list of records" type of the catalogue: read from disk, each element
// that is a map comes back as a string-keyed map and any other element comes back wrapped as
// {"data": element}.
template<typename T>
struct CacheValue;

namespace CacheValueDetail {
inline QString storedTypeName(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Nullptr: return QStringLiteral("null");
    case QMetaType::Bool: return QStringLiteral("a boolean");
    case QMetaType::LongLong:
    case QMetaType::Double: return QStringLiteral("a number");
    case QMetaType::QString: return QStringLiteral("a text");
    case QMetaType::QVariantList: return QStringLiteral("a list");
    case QMetaType::QVariantMap: return QStringLiteral("a map");
    default: break;
    }
    return QStringLiteral("undefined");
}
inline QString mismatch(const QVariant &value, const char *expected)
{
    return QStringLiteral("stored value is %1, not %2")
        .arg(storedTypeName(value), QString::fromLatin1(expected));
}
inline bool isMap(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}
} // namespace CacheValueDetail

template<>
struct CacheValue<QVariant>
{
    static const char *typeName() { return "QVariant"; }
    static bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }
    static QVariant toVariant(const QVariant &v) { return v; }
    static QVariant fromVariant(const QVariant &v) { return v; }
    static std::optional<QVariant> fromStored(const QVariant &v, QString *) { return v; }
};

template<>
struct CacheValue<QVariantList>
{
    static const char *typeName() { return "QVariantList"; }
    static bool isNull(const QVariantList &) { return false; }
    static QVariant toVariant(const QVariantList &v) { return v; }
    static QVariantList fromVariant(const QVariant &v) { return v.toList(); }
    static std::optional<QVariantList> fromStored(const QVariant &v, QString *error)
    {
        if (v.typeId() != QMetaType::QVariantList) {
            if (error)
                *error = CacheValueDetail::mismatch(v, typeName());
            return std::nullopt;
        }
        const QVariantList list = v.toList();
        qsizetype i = 0;
        while (i < list.size() && CacheValueDetail::isMap(list.at(i)))
            ++i;
        if (i == list.size())
            return list; // records only (the usual case): handed on as decoded, no copy
        QVariantList records;
        records.reserve(list.size());
        for (const QVariant &element : list) {
            if (CacheValueDetail::isMap(element))
                records.append(element);
            else
                records.append(QVariantMap{{QStringLiteral("data"), element}});
        }
        return records;
    }
};

template<>
struct CacheValue<QVariantMap>
{
    static const char *typeName() { return "QVariantMap"; }
    static bool isNull(const QVariantMap &) { return false; }
    static QVariant toVariant(const QVariantMap &v) { return v; }
    static QVariantMap fromVariant(const QVariant &v) { return v.toMap(); }
    static std::optional<QVariantMap> fromStored(const QVariant &v, QString *error)
    {
        if (!CacheValueDetail::isMap(v)) {
            if (error)
                *error = CacheValueDetail::mismatch(v, typeName());
            return std::nullopt;
        }
        return v.toMap();
    }
};

// A map or nothing (a profile that may not exist). Nothing is kept as null.
template<>
struct CacheValue<std::optional<QVariantMap>>
{
    using T = std::optional<QVariantMap>;
    static const char *typeName() { return "std::optional<QVariantMap>"; }
    static bool isNull(const T &v) { return !v.has_value(); }
    static QVariant toVariant(const T &v) { return v ? QVariant(*v) : QVariant(); }
    static T fromVariant(const QVariant &v)
    {
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        return v.toMap();
    }
    static std::optional<T> fromStored(const QVariant &v, QString *error)
    {
        if (v.typeId() == QMetaType::Nullptr)
            return T(std::nullopt);
        if (!CacheValueDetail::isMap(v)) {
            if (error)
                *error = CacheValueDetail::mismatch(v, typeName());
            return std::nullopt;
        }
        return T(v.toMap());
    }
};

template<>
struct CacheValue<QString>
{
    static const char *typeName() { return "QString"; }
    static bool isNull(const QString &) { return false; }
    static QVariant toVariant(const QString &v) { return v; }
    static QString fromVariant(const QVariant &v) { return v.toString(); }
    static std::optional<QString> fromStored(const QVariant &v, QString *error)
    {
        if (v.typeId() != QMetaType::QString) {
            if (error)
                *error = CacheValueDetail::mismatch(v, typeName());
            return std::nullopt;
        }
        return v.toString();
    }
};
