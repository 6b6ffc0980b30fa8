/*
 * Turns the bytes of the update document into a VersionInfo in two steps: readDocument() accepts
 * only a JSON object, and fromJson() then checks its fields one by one. A missing or null field
 * falls back to a default, while a field of the wrong type throws an AppException.
 */
#include "AppUpdateService.h"

#include "core/AppException.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

// The update document's reading, apart from the service that fetches it.

namespace {

QString typeName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool: return QStringLiteral("bool");
    case QJsonValue::Double: return QStringLiteral("number");
    case QJsonValue::String: return QStringLiteral("String");
    case QJsonValue::Array: return QStringLiteral("List");
    case QJsonValue::Object: return QStringLiteral("Map");
    default: return QStringLiteral("Null");
    }
}

// For "force_update": "yes" the text reads: "force_update": type 'String' is not a subtype of type
// 'bool?'.
[[noreturn]] void wrongType(const QString &key, const QJsonValue &v, const char *expected)
{
    throw AppException(QStringLiteral("\"%1\": type '%2' is not a subtype of type '%3'")
                           .arg(key, typeName(v), QLatin1String(expected)));
}

// Only a missing or null value takes the fallback. An empty string counts as given and is returned
// as it is.
QString textField(const QJsonObject &doc, const QString &key, const QString &fallback)
{
    const QJsonValue v = doc.value(key);
    if (v.isUndefined() || v.isNull())
        return fallback;
    if (!v.isString())
        wrongType(key, v, "String?");
    return v.toString();
}

} // namespace

AppUpdateService::VersionInfo AppUpdateService::VersionInfo::fromJson(const QJsonObject &doc,
                                                                      const QString &defaultDownloadUrl)
{
    VersionInfo info;
    info.latestVersion = textField(doc, QStringLiteral("latest_version"), QString());

    // 42 and 42.0 both pass; 42.5 and the string "42" throw. The bound is 2^53 - 1: beyond it a
    // double can no longer tell neighbouring integers apart, so the cast could yield another build
    // number than the one written.
    const QString buildKey = QStringLiteral("latest_build_number");
    const QJsonValue build = doc.value(buildKey);
    if (!build.isUndefined() && !build.isNull()) {
        // An integer: a JSON number without a fractional part, in range.
        const double d = build.toDouble();
        if (!build.isDouble() || std::trunc(d) != d || std::fabs(d) > 9007199254740991.0)
            wrongType(buildKey, build, "int?");
        info.latestBuildNumber = qint64(d);
    }

    const QString forceKey = QStringLiteral("force_update");
    const QJsonValue force = doc.value(forceKey);
    if (!force.isUndefined() && !force.isNull()) {
        if (!force.isBool())
            wrongType(forceKey, force, "bool?");
        info.forceUpdate = force.toBool();
    }

    info.updateMessage = textField(doc, QStringLiteral("update_message"), defaultMessage());
    info.downloadUrl = textField(doc, QStringLiteral("download_url"), defaultDownloadUrl);
    return info;
}

// Reports failure through the return value and, when why is not null, a reason. A top-level array
// parses without an error, so the reason then has no parser text and trimmed() removes the space
// left at its end.
std::optional<QJsonObject> AppUpdateService::VersionInfo::readDocument(const QByteArray &body, QString *why)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        if (why)
            *why = QStringLiteral("the document is not a JSON object %1")
                       .arg(error.error != QJsonParseError::NoError ? error.errorString() : QString())
                       .trimmed();
        return std::nullopt;
    }
    return doc.object();
}
