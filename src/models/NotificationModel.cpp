/*
 * Turns inbox notifications into JSON and back, and into a map for the views. Reading goes through
 * two file-local helpers that throw on bad input, while the optional fields fall back to defaults,
 * so a returned object has its four required texts and a valid timestamp. The icon and colour are
 * derived from the type text when the view map is built and are not stored in the JSON.
 */
#include "NotificationModel.h"

#include "core/AppException.h"

NotificationModel::NotificationModel(QString id, QString title, QString message, QDateTime timestamp, bool isRead,
                                     QString type, std::optional<QVariantMap> additionalData)
    : m_id(std::move(id)), m_title(std::move(title)), m_message(std::move(message)),
      m_timestamp(std::move(timestamp)), m_isRead(isRead), m_type(std::move(type)),
      m_additionalData(std::move(additionalData))
{
}

// Works on a full copy, so the source object stays as it was. Passing nullopt gives an unchanged
// copy; it does not clear the flag.
NotificationModel NotificationModel::copyWith(std::optional<bool> isRead) const
{
    NotificationModel copy = *this;
    if (isRead)
        copy.m_isRead = *isRead;
    return copy;
}

// Converts to local time first because no zone is written. parseLocal reads such a text as local
// time again, so a UTC value has to be shifted here to keep its instant.
QString NotificationModel::formatTimestamp(const QDateTime &time)
{
    // QDateTime keeps milliseconds, so the microseconds are always zero: three digits.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QJsonObject NotificationModel::toJson() const
{
    QJsonObject json{{QStringLiteral("id"), m_id},
                     {QStringLiteral("title"), m_title},
                     {QStringLiteral("message"), m_message},
                     {QStringLiteral("timestamp"), formatTimestamp(m_timestamp)},
                     {QStringLiteral("isRead"), m_isRead},
                     {QStringLiteral("type"), m_type}};
    // The key is written even without data, as an explicit null. fromJson takes any non-object as
    // "no data", so null reads back as an empty optional.
    json.insert(QStringLiteral("additionalData"),
                m_additionalData ? QJsonValue(QJsonObject::fromVariantMap(*m_additionalData))
                                 : QJsonValue(QJsonValue::Null));
    return json;
}

namespace {

// A missing key yields an undefined value, which is not a string either, so absent, null and
// mistyped fields all end in the same exception. An empty string passes.
QString requiredText(const QJsonObject &json, const QString &key)
{
    const QJsonValue v = json.value(key);
    if (!v.isString())
        throw AppException(QStringLiteral("Invalid notification: \"%1\" is not a string").arg(key));
    return v.toString();
}

// Brings the fraction to exactly three digits before parsing: ".5" becomes ".500" and ".123456"
// becomes ".123", cut and not rounded. Text without a dot is parsed as it stands.
QDateTime parseLocal(const QString &text)
{
    // Local time without a zone; up to six fractional digits (QDateTime keeps milliseconds).
    QString t = text;
    const int dot = t.indexOf(QLatin1Char('.'));
    if (dot > 0) {
        int end = dot + 1;
        while (end < t.size() && t.at(end).isDigit())
            ++end;
        QString fraction = t.mid(dot + 1, end - dot - 1);
        fraction = (fraction + QStringLiteral("000")).left(3);
        // Whatever follows the digits is kept, so a trailing "Z" still reaches the parser.
        t = t.left(dot + 1) + fraction + t.mid(end);
    }
    QDateTime time = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!time.isValid())
        throw AppException(QStringLiteral("Invalid notification timestamp: %1").arg(text));
    return time;
}

} // namespace

NotificationModel NotificationModel::fromJson(const QJsonObject &json)
{
    NotificationModel n;
    n.m_id = requiredText(json, QStringLiteral("id"));
    n.m_title = requiredText(json, QStringLiteral("title"));
    n.m_message = requiredText(json, QStringLiteral("message"));
    n.m_timestamp = parseLocal(requiredText(json, QStringLiteral("timestamp")));
    const QJsonValue read = json.value(QStringLiteral("isRead"));
    // Lenient on purpose of the format: anything but a JSON boolean, such as the number 1, counts
    // as unread.
    n.m_isRead = read.isBool() ? read.toBool() : false;
    const QJsonValue type = json.value(QStringLiteral("type"));
    n.m_type = type.isString() ? type.toString() : QStringLiteral("general");
    const QJsonValue extra = json.value(QStringLiteral("additionalData"));
    if (extra.isObject())
        n.m_additionalData = extra.toObject().toVariantMap();
    return n;
}

QString NotificationModel::iconFor(const QString &type)
{
    if (type == QLatin1String("welcome"))
        return QStringLiteral("waving_hand");
    if (type == QLatin1String("new_content"))
        return QStringLiteral("new_releases");
    if (type == QLatin1String("download"))
        return QStringLiteral("download_done");
    if (type == QLatin1String("reminder"))
        return QStringLiteral("alarm");
    if (type == QLatin1String("system"))
        return QStringLiteral("settings");
    return QStringLiteral("notifications");
}

// Types are matched exactly, including case. "new_content" has an icon of its own but no colour
// here, so it shares the default with unknown types.
QString NotificationModel::colorFor(const QString &type)
{
    if (type == QLatin1String("welcome"))
        return QStringLiteral("#4CAF50");
    if (type == QLatin1String("download"))
        return QStringLiteral("#2196F3");
    if (type == QLatin1String("reminder"))
        return QStringLiteral("#9C27B0");
    if (type == QLatin1String("system"))
        return QStringLiteral("#9E9E9E");
    return QStringLiteral("#FF6A00");
}

// Unlike toJson, this passes the timestamp as a QDateTime, not as text, and leaves additionalData
// out.
QVariantMap NotificationModel::toVariant() const
{
    return {{QStringLiteral("id"), m_id},
            {QStringLiteral("title"), m_title},
            {QStringLiteral("message"), m_message},
            {QStringLiteral("timestamp"), m_timestamp},
            {QStringLiteral("isRead"), m_isRead},
            {QStringLiteral("type"), m_type},
            {QStringLiteral("icon"), iconFor(m_type)},
            {QStringLiteral("color"), colorFor(m_type)}};
}
