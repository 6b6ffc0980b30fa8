/*
 * Reads a profile row from a variant map and writes it back as key and value pairs, as a map or as
 * ordered JSON text. Scalar values are converted to text leniently, whereas the favourites lists
 * are checked strictly and throw. Both writers build on toJsonEntries, which fixes the keys and
 * their order. The creation time is split into a QDateTime and its leftover microseconds, and the
 * two must be read and written together to keep all six digits.
 */
#include "Profile.h"

#include "core/AppException.h"
#include "core/utils/Records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRegularExpression>

namespace {

using Records::isAbsent;

// The text form of any JSON value.
QString textOf(const QVariant &v)
{
    // The stored type decides the form. A whole double keeps a ".0" (3.0 gives "3.0"), while an
    // integer variant takes the default branch and gives "3". Other doubles get 17 significant
    // digits, enough to restore the same value.
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return v.toString();
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (d == double(qint64(d)))
            return QString::number(qint64(d)) + QStringLiteral(".0");
        return QString::number(d, 'g', 17);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
        return QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
    default:
        return v.toString();
    }
}

// Absent gives nullopt, but an empty list stays an empty list, so the two remain distinct when
// written back. One element that is not text rejects the whole list.
std::optional<QStringList> textList(const QVariantMap &json, const QString &key)
{
    const QVariant v = json.value(key);
    if (isAbsent(v))
        return std::nullopt;
    if (v.metaType().id() != QMetaType::QVariantList && v.metaType().id() != QMetaType::QStringList)
        throw AppException(QStringLiteral("Profile field %1 is not a list").arg(key));
    if (v.metaType().id() == QMetaType::QStringList)
        return v.toStringList();
    QStringList out;
    for (const QVariant &e : v.toList()) {
        if (e.metaType().id() != QMetaType::QString)
            throw AppException(QStringLiteral("Profile field %1 holds a value that is not text").arg(key));
        out << e.toString();
    }
    return out;
}

// A variant holding nullptr becomes JSON null, which keeps the key present in the output.
QVariant listOrNull(const std::optional<QStringList> &list)
{
    return list ? QVariant(*list) : QVariant::fromValue(nullptr);
}

} // namespace

std::optional<QDateTime> Profile::parseDateTime(const QString &input, int *extraMicroseconds)
{
    // Separators are optional, so "20240115" matches too: the year first grabs six digits, then
    // backtracks to 2024 to leave 01 and 15. Time, minutes, seconds, fraction and zone are each
    // optional, and groups that did not take part read as 0 below, so a date alone means midnight.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d\d)-?(\d\d)(?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?\s?(Z|[+-]\d\d(?::?\d\d)?)?)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(input.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    QString fraction = m.captured(7);
    // Padding on the right keeps the place value: "5" becomes 500000 microseconds, while "1234567"
    // is cut to 123456, giving 123 ms and 456 extra.
    fraction = (fraction + QStringLiteral("000000")).left(6);
    const int micros = fraction.toInt();
    const QTime time(hour, minute, second, micros / 1000);
    if (!time.isValid())
        return std::nullopt;
    // Written only after date and time have passed their checks; on a nullopt result the caller's
    // variable is left untouched.
    if (extraMicroseconds)
        *extraMicroseconds = micros % 1000;
    const QString zone = m.captured(8);
    if (zone.isEmpty())
        return QDateTime(date, time, Qt::LocalTime);
    // The clock time is first taken as UTC and then moved against its offset. For 12:00+05:30 the
    // digits "0530" give 330 minutes, so the result is 06:30 UTC; 12:00-03 has no minutes and
    // becomes 15:00 UTC.
    QDateTime utc(date, time, Qt::UTC);
    if (zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) != 0) {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int offsetMinutes = digits.left(2).toInt() * 60 + (digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0);
        utc = utc.addSecs(-sign * offsetMinutes * 60);
    }
    return utc;
}

// The extra digits extend the milliseconds directly, so they need zero padding: .123 with 7 extra
// becomes .123007. With none, the fraction stays at three digits.
QString Profile::formatDateTime(const QDateTime &time, int extraMicroseconds)
{
    QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (extraMicroseconds > 0)
        text += QStringLiteral("%1").arg(extraMicroseconds, 3, 10, QLatin1Char('0'));
    if (time.timeSpec() == Qt::UTC)
        text += QLatin1Char('Z');
    return text;
}

Profile Profile::fromJson(const QVariantMap &json)
{
    Profile p;
    const auto text = [&json](const char *key, const QString &fallback) {
        const QVariant v = json.value(QLatin1String(key));
        return isAbsent(v) ? fallback : textOf(v);
    };
    p.id = text("id", QString());
    p.name = text("name", QStringLiteral("User"));
    const QVariant avatar = json.value(QStringLiteral("avatar_url"));
    if (!isAbsent(avatar))
        p.avatarUrl = textOf(avatar);
    p.role = text("role", QStringLiteral("user"));
    const QVariant created = json.value(QStringLiteral("created_at"));
    if (!isAbsent(created))
        p.createdAt = parseDateTime(textOf(created), &p.createdAtMicroseconds);
    // Keeps the rule that a profile without a date has no leftover digits; operator== compares
    // this field as well.
    if (!p.createdAt)
        p.createdAtMicroseconds = 0;
    p.favoriteVjs = textList(json, QStringLiteral("favorite_vjs"));
    p.favoriteGenres = textList(json, QStringLiteral("favorite_genres"));
    p.favoriteActors = textList(json, QStringLiteral("favorite_actors"));
    return p;
}

QList<std::pair<QString, QVariant>> Profile::toJsonEntries() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("avatar_url"), avatarUrl ? QVariant(*avatarUrl) : QVariant::fromValue(nullptr)},
        {QStringLiteral("role"), role},
        {QStringLiteral("created_at"),
         createdAt ? QVariant(formatDateTime(*createdAt, createdAtMicroseconds)) : QVariant::fromValue(nullptr)},
        {QStringLiteral("favorite_vjs"), listOrNull(favoriteVjs)},
        {QStringLiteral("favorite_genres"), listOrNull(favoriteGenres)},
        {QStringLiteral("favorite_actors"), listOrNull(favoriteActors)},
    };
}

// QVariantMap sorts by key, so the order of the entries is lost here. Use toJsonText when order
// matters.
QVariantMap Profile::toJson() const
{
    QVariantMap map;
    for (const auto &[key, value] : toJsonEntries())
        map.insert(key, value);
    return map;
}

// Joins the members by hand, since QJsonObject would sort its keys. Each key goes through the same
// one-element array as its value: ["id"] loses its brackets and leaves "id" with quotes and
// escaping intact.
QByteArray Profile::toJsonText() const
{
    QByteArray out = "{";
    bool first = true;
    for (const auto &[key, value] : toJsonEntries()) {
        if (!first)
            out += ',';
        first = false;
        // A one-element array renders the value with JSON escaping; strip the brackets.
        const QByteArray item = QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
        out += QJsonDocument(QJsonArray{QJsonValue(key)}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
        out += ':';
        out += item.mid(1).chopped(1);
    }
    out += '}';
    return out;
}
