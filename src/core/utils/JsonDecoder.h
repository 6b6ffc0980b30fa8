#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Decodes JSON text straight into QVariant values (maps, lists, text, qlonglong for integers that
// fit, double otherwise, bool, and null as a QVariant holding std::nullptr_t), the form the rest
// of the app reads, without the intermediate QJsonDocument. The text is parsed with simdjson.
// Object keys repeated from row to row share one string, as do the short texts and small plain
// lists and objects of a long list's rows. In a text of half a megabyte and more, the first
// long list (the rows) is built half on the calling thread, half on a thread of Qt's global pool
// (or on the calling thread too when the pool has not started it by then). Strict: anything but one JSON value (with blanks
// around it) is an error, as are containers nested deeper than 512.
namespace JsonDecoder {

// Returns false and sets `error` (when given) for broken JSON. Bytes that are not UTF-8 and an
// escaped unpaired surrogate read as U+FFFD; an integer beyond 64 bits reads as a double.
bool decode(const QByteArray &text, QVariant *out, QString *error = nullptr);

// As decode(), but gives exactly what QJsonDocument::fromJson(text) and QJsonValue::toVariant()
// give: a number with a fraction or an exponent whose value is whole and fits in 64 bits
// ("2.0", "1e+16") comes back as qlonglong. Where that path would give something this decoder
// does not (an escaped unpaired surrogate, which it keeps; invalid UTF-8 or a number out of range,
// which it refuses; an integer beyond 64 bits) this returns false too, so a caller that must
// match it can hand such rare text to QJsonDocument.
bool decodeAsQJson(const QByteArray &text, QVariant *out, QString *error = nullptr);

} // namespace JsonDecoder

// Writes a value as compact JSON text, byte for byte what QJsonDocument writes for
// QJsonValue::fromVariant(value) (a single null, boolean, number or text as that value's own JSON
// form), without building the QJsonValue tree. Maps keep their key order.
namespace JsonEncoder {

QByteArray encode(const QVariant &value);

} // namespace JsonEncoder
