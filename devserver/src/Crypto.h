#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace navri::dev {

// Random bytes from the system's secure generator.
QByteArray randomBytes(int count);
QString randomHex(int bytes);
QString randomToken(int length);           // URL-safe letters and digits
QString newUuid();

QByteArray base64Url(const QByteArray &data);
QByteArray fromBase64Url(const QByteArray &text, bool *ok = nullptr);

// Compares secrets in a time that does not depend on where they differ.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

// HS256-signed JSON Web Tokens.
QString signJwt(const QJsonObject &claims, const QByteArray &secret);

enum class JwtStatus { Valid, Malformed, BadSignature, Expired };
JwtStatus verifyJwt(const QString &token, const QByteArray &secret, QJsonObject *claims);

// Salted PBKDF2-HMAC-SHA256 password hashes in the form
// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
QString hashPassword(const QString &password);
bool checkPassword(const QString &password, const QString &stored);

} // namespace navri::dev
