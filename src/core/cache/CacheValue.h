#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// How a cached value of a given C++ type is kept in memory (a QVariant, shared, so a memory hit
// costs no copy), written to disk (a JSON value) and read back from disk. fromJson returns
// nothing and fills `error` when the stored value does not have the asked-for type.
//
// QVariantList is the "list of records" type of the catalogue: read from disk, each element
// that is a map comes back as a string-keyed map and any other element comes back wrapped as
// {"data": element}.
template<typename T>
struct CacheValue;

namespace CacheValueDetail {
inline QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a text");
    case QJsonValue::Array: return QStringLiteral("a list");
    case QJsonValue::Object: return QStringLiteral("a map");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("undefined");
}
inline QString mismatch(const QJsonValue &value, const char *expected)
{
    return QStringLiteral("stored value is %1, not %2")
        .arg(jsonTypeName(value), QString::fromLatin1(expected));
}
} // namespace CacheValueDetail

template<>
struct CacheValue<QVariant>
{
    static const char *typeName() { return "QVariant"; }
    static bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }
    static QVariant toVariant(const QVariant &v) { return v; }
    static QVariant fromVariant(const QVariant &v) { return v; }
    static QJsonValue toJson(const QVariant &v) { return QJsonValue::fromVariant(v); }
    static std::optional<QVariant> fromJson(const QJsonValue &v, QString *) { return v.toVariant(); }
};

template<>
struct CacheValue<QVariantList>
{
    static const char *typeName() { return "QVariantList"; }
    static bool isNull(const QVariantList &) { return false; }
    static QVariant toVariant(const QVariantList &v) { return v; }
    static QVariantList fromVariant(const QVariant &v) { return v.toList(); }
    static QJsonValue toJson(const QVariantList &v) { return QJsonArray::fromVariantList(v); }
    static std::optional<QVariantList> fromJson(const QJsonValue &v, QString *error)
    {
        if (!v.isArray()) {
            if (error)
                *error = CacheValueDetail::mismatch(v, typeName());
            return std::nullopt;
        }
        const QJsonArray array = v.toArray();
        QVariantList records;
        records.reserve(array.size());
        for (const QJsonValue &element : array) {
            if (element.isObject())
                records.append(element.toObject().toVariantMap());
            else
                records.append(QVariantMap{{QStringLiteral("data"), element.toVariant()}});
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
    static QJsonValue toJson(const QVariantMap &v) { return QJsonObject::fromVariantMap(v); }
    static std::optional<QVariantMap> fromJson(const QJsonValue &v, QString *error)
    {
        if (!v.isObject()) {
            if (error)
                *error = CacheValueDetail::mismatch(v, typeName());
            return std::nullopt;
        }
        return v.toObject().toVariantMap();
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
    static QJsonValue toJson(const T &v) { return v ? QJsonValue(QJsonObject::fromVariantMap(*v)) : QJsonValue(); }
    static std::optional<T> fromJson(const QJsonValue &v, QString *error)
    {
        if (v.isNull())
            return T(std::nullopt);
        if (!v.isObject()) {
            if (error)
                *error = CacheValueDetail::mismatch(v, typeName());
            return std::nullopt;
        }
        return T(v.toObject().toVariantMap());
    }
};

template<>
struct CacheValue<QString>
{
    static const char *typeName() { return "QString"; }
    static bool isNull(const QString &) { return false; }
    static QVariant toVariant(const QString &v) { return v; }
    static QString fromVariant(const QVariant &v) { return v.toString(); }
    static QJsonValue toJson(const QString &v) { return v; }
    static std::optional<QString> fromJson(const QJsonValue &v, QString *error)
    {
        if (!v.isString()) {
            if (error)
                *error = CacheValueDetail::mismatch(v, typeName());
            return std::nullopt;
        }
        return v.toString();
    }
};
