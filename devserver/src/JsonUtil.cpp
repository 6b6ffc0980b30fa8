/*
 * Builds JSON text directly as UTF-8 bytes, appending to a buffer the caller owns. The error
 * builder writes its strings through the UTF-16 variant, which converts and passes them to the
 * byte-level escaper.
 */
#include "JsonUtil.h"

namespace navri::dev {

void appendJsonUtf8(QByteArray &out, QByteArrayView text)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    const char *p = text.data();
    const qsizetype n = text.size();
    // Runs of bytes that need no escape are copied in one go. Only ASCII bytes are ever escaped,
    // so a multi-byte UTF-8 sequence passes through whole.
    qsizetype plainStart = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(p[i]);
        // For a"b the quote at index 1 flushes "a", writes the escape and moves plainStart to 2;
        // the "b" is copied after the loop.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(p + plainStart, i - plainStart);
        plainStart = i + 1;
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        default:
            out.append("\\u00");
            out.append(hex[c >> 4]);
            out.append(hex[c & 0xf]);
        }
    }
    // Copies the tail; empty text ends up as a pair of quotes.
    out.append(p + plainStart, n - plainStart);
    out.append('"');
}

void appendJsonString(QByteArray &out, QStringView text)
{
    appendJsonUtf8(out, text.toUtf8());
}

// All four keys are written each time. Details or a hint that is not a string, even a number or
// object, becomes null.
QByteArray postgrestError(const QString &code, const QString &message,
                          const QJsonValue &details, const QJsonValue &hint)
{
    QByteArray out = "{\"code\":";
    appendJsonString(out, code);
    out += ",\"details\":";
    if (details.isString())
        appendJsonString(out, details.toString());
    else
        out += "null";
    out += ",\"hint\":";
    if (hint.isString())
        appendJsonString(out, hint.toString());
    else
        out += "null";
    out += ",\"message\":";
    appendJsonString(out, message);
    out += '}';
    return out;
}

} // namespace navri::dev
