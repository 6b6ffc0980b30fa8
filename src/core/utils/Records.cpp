#include "Records.h"

#include "core/AppException.h"

#include <cmath>
#include <limits>

namespace Records {

bool isAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull() || value.metaType().id() == QMetaType::Nullptr;
}

bool isPresent(const QVariantMap &record, const QString &key)
{
    const auto it = record.constFind(key);
    return it != record.cend() && !isAbsent(*it);
}

QVariant firstPresent(const QVariantMap &record, const QStringList &keys)
{
    for (const QString &key : keys) {
        const QVariant v = record.value(key);
        if (!isAbsent(v))
            return v;
    }
    return QVariant();
}

std::optional<QString> optionalText(const QVariantMap &record, const QString &key)
{
    const auto it = record.constFind(key);
    if (it == record.cend() || isAbsent(*it))
        return std::nullopt;
    const int type = it->metaType().id();
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantList)
        return QString();
    return it->toString();
}

QString text(const QVariantMap &record, const QString &key, const QString &fallback)
{
    return optionalText(record, key).value_or(fallback);
}

QString nonEmptyText(const QVariantMap &record, const QString &key, const QString &fallback)
{
    const QString value = text(record, key);
    return value.isEmpty() ? fallback : value;
}

std::optional<QString> strictText(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    if (isAbsent(value))
        return std::nullopt;
    if (value.metaType().id() != QMetaType::QString)
        throw AppException(QStringLiteral("\"%1\" is not text").arg(key));
    return value.toString();
}

// Just inside the 64-bit range (about ±9.22e18): past it, qRound64 is undefined and Qt's own
// conversion gives a wrong number "successfully".
constexpr double kInt64Edge = 9.2e18;

std::optional<qint64> integer(const QVariant &value)
{
    if (isAbsent(value))
        return std::nullopt;
    const int type = value.metaType().id();
    if (type == QMetaType::QVariantMap || type == QMetaType::QVariantList || type == QMetaType::Bool)
        return std::nullopt;
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double d = value.toDouble();
        if (!std::isfinite(d) || std::abs(d) >= kInt64Edge)
            return std::nullopt;
        return qRound64(d);
    }
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<qint64> integer(const QVariantMap &record, const QString &key)
{
    return integer(record.value(key));
}

qint64 roundedClamped(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= kInt64Edge)
        return std::numeric_limits<qint64>::max();
    if (value <= -kInt64Edge)
        return std::numeric_limits<qint64>::min();
    return qRound64(value);
}

} // namespace Records
