/*
 * Supplies the random values, password hashes and signed tokens the dev server works with.
 * Checking a token or a password means recomputing the signature or key and comparing it through
 * constantTimeEquals(). Signing and verifying share the base64url helpers, and both work on the
 * encoded text rather than on the JSON behind it. The functions keep no state between calls;
 * secrets and claims come in as arguments.
 */
#include "Crypto.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>
#include <QUuid>

namespace navri::dev {

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    // Differences are gathered with OR over the whole length, with no early exit; 0x61 against
    // 0x63 leaves bit 0x02 set, and no later byte can clear it.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

namespace {
// The count is written into each new hash, so changing it leaves stored hashes checkable with
// their own count.
constexpr int kPbkdf2Iterations = 20000;

} // namespace

QByteArray randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    auto *gen = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<char>(gen->bounded(256));
    return out;
}

QString randomHex(int bytes) { return QString::fromLatin1(randomBytes(bytes).toHex()); }

QString randomToken(int length)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString out;
    out.reserve(length);
    auto *gen = QRandomGenerator::system();
    // bounded(62) gives 0 to 61, which covers the 62 characters and never reaches the array's
    // closing null.
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[gen->bounded(62)]);
    return out;
}

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QByteArray base64Url(const QByteArray &data)
{
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray fromBase64Url(const QByteArray &text, bool *ok)
{
    // Without the abort flag Qt skips characters outside the alphabet; with it a bad character
    // makes the result false, which ok reports.
    auto result = QByteArray::fromBase64Encoding(text, QByteArray::Base64UrlEncoding
                                                           | QByteArray::AbortOnBase64DecodingErrors);
    if (ok)
        *ok = static_cast<bool>(result);
    return result.decoded;
}

QString signJwt(const QJsonObject &claims, const QByteArray &secret)
{
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray payload = base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray input = header + '.' + payload;
    const QByteArray sig = QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256);
    return QString::fromLatin1(input + '.' + base64Url(sig));
}

JwtStatus verifyJwt(const QString &token, const QByteArray &secret, QJsonObject *claims)
{
    const QList<QByteArray> parts = token.toLatin1().split('.');
    if (parts.size() != 3)
        return JwtStatus::Malformed;
    bool ok1 = false, ok2 = false, ok3 = false;
    const QByteArray header = fromBase64Url(parts[0], &ok1);
    const QByteArray payload = fromBase64Url(parts[1], &ok2);
    const QByteArray sig = fromBase64Url(parts[2], &ok3);
    if (!ok1 || !ok2 || !ok3)
        return JwtStatus::Malformed;
    const QJsonDocument h = QJsonDocument::fromJson(header);
    const QJsonDocument p = QJsonDocument::fromJson(payload);
    if (!h.isObject() || !p.isObject())
        return JwtStatus::Malformed;
    if (h.object().value(QLatin1String("alg")).toString() != QLatin1String("HS256"))
        return JwtStatus::BadSignature;
    // The signature is computed over the received text, not over re-serialised JSON, whose bytes
    // could differ.
    const QByteArray expected = QMessageAuthenticationCode::hash(parts[0] + '.' + parts[1], secret,
                                                                 QCryptographicHash::Sha256);
    if (!constantTimeEquals(expected, sig))
        return JwtStatus::BadSignature;
    // Claims are handed out only after the signature matched, but before the expiry test, so a
    // caller also gets them with Expired.
    if (claims)
        *claims = p.object();
    const QJsonValue exp = p.object().value(QLatin1String("exp"));
    // A token without a numeric exp does not expire here; with exp 1000 it is still valid at
    // second 999 and expired at 1000.
    if (exp.isDouble() && double(QDateTime::currentSecsSinceEpoch()) >= exp.toDouble())
        return JwtStatus::Expired;
    return JwtStatus::Valid;
}

QString hashPassword(const QString &password)
{
    const QByteArray salt = randomBytes(16);
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                                              salt, kPbkdf2Iterations, 32);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kPbkdf2Iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

bool checkPassword(const QString &password, const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    bool ok = false;
    // The count and the key length come from the stored text, so hashes made with other settings
    // still verify.
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations <= 0)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                                              iterations, expected.size());
    return constantTimeEquals(key, expected);
}

} // namespace navri::dev
