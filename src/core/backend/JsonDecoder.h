#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Decodes JSON text straight into QVariant values (maps, lists, text, qlonglong for integers that
// fit, double otherwise, bool, and null as a QVariant holding std::nullptr_t), the form the rest
// of the app reads, without the intermediate QJsonDocument. Object keys repeated from row to row
// share one string. Strict: anything but one JSON value (with blanks around it) is an error.
namespace JsonDecoder {

// Returns false and sets `error` (when given) for broken JSON.
bool decode(const QByteArray &text, QVariant *out, QString *error = nullptr);

} // namespace JsonDecoder
