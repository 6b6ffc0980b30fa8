#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// A backend row (movie, series, season, episode, profile …) as a string-keyed map of JSON values:
// strings, numbers (qlonglong or double), booleans, null (an invalid QVariant is never produced;
// JSON null arrives as a QVariant holding std::nullptr_t), nested maps and lists.
using ContentRecord = QVariantMap;
using ContentRecordList = QList<ContentRecord>;

// Reading fields of backend rows and stored records. A column read when present is optional: a
// missing key and a JSON null are both "absent", and the reader falls back. One set of rules for
// the whole app, so two screens never disagree about what a field holds.
namespace Records {

// Missing (an invalid QVariant) or JSON null.
bool isAbsent(const QVariant &value);
// The key is there and its value is not null.
bool isPresent(const QVariantMap &record, const QString &key);

// The text form of a present scalar field: texts as they are, numbers and booleans as Qt writes
// them; maps and lists have no text form and read as empty. Absent gives nothing.
std::optional<QString> optionalText(const QVariantMap &record, const QString &key);
// As optionalText, with `fallback` for an absent field.
QString text(const QVariantMap &record, const QString &key, const QString &fallback = {});
// As text, with `fallback` also for an empty text.
QString nonEmptyText(const QVariantMap &record, const QString &key, const QString &fallback = {});
// A field that must be text when present: absent gives nothing, another type is a failure
// (AppException naming the key).
std::optional<QString> strictText(const QVariantMap &record, const QString &key);

// The first value of `keys` in `record` that is not absent, or an invalid QVariant.
QVariant firstPresent(const QVariantMap &record, const QStringList &keys);

// An integer field: integers as they are, decimals rounded, texts of integers parsed; absent or
// anything else gives nothing.
std::optional<qint64> integer(const QVariant &value);
std::optional<qint64> integer(const QVariantMap &record, const QString &key);

// A worked-out number (a percentage, a time left) rounded for display: beyond the 64-bit range it
// stops at the nearest end, and what is not a number gives 0. Stored records can hold any number,
// and rounding one past the range is undefined.
qint64 roundedClamped(double value);

} // namespace Records
