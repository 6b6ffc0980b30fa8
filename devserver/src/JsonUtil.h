#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace navri::dev {

// Appends a JSON string literal (quoted and escaped) to `out`.
void appendJsonString(QByteArray &out, QStringView text);
// The same for text that is already UTF-8.
void appendJsonUtf8(QByteArray &out, QByteArrayView text);

inline QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The error body PostgREST sends: code, details, hint, message.
QByteArray postgrestError(const QString &code, const QString &message,
                          const QJsonValue &details = QJsonValue::Null,
                          const QJsonValue &hint = QJsonValue::Null);

} // namespace navri::dev
