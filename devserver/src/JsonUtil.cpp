#include "JsonUtil.h"

namespace navri::dev {

void appendJsonString(QByteArray &out, QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    qsizetype plainStart = 0;
    const qsizetype n = text.size();
    // Runs of characters that need no escape are encoded in one go.
    auto flush = [&](qsizetype end) {
        if (end > plainStart)
            out.append(text.mid(plainStart, end - plainStart).toUtf8());
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        flush(i);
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
    flush(n);
    out.append('"');
}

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
