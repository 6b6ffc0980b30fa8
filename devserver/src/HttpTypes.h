#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <atomic>
#include <memory>

namespace navri::dev {

// One parsed HTTP/1.1 request. Header names are stored lower-cased.
struct HttpRequest
{
    QByteArray method;
    QByteArray target;          // raw request target as sent
    QString path;               // percent-decoded path
    QByteArray rawQuery;        // query string without '?'
    QUrlQuery query;            // decoded query items
    QHash<QByteArray, QByteArray> headers;
    QByteArray body;

    QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
    QString queryValue(const QString &key) const
    {
        return query.queryItemValue(key, QUrl::FullyDecoded);
    }
    bool hasQuery(const QString &key) const { return query.hasQueryItem(key); }
};

// A response the server writes. Either a body in memory or a slice of a file
// that is streamed from disk in chunks.
struct HttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QString filePath;           // when set, the body is streamed from this file
    qint64 fileOffset = 0;
    qint64 fileLength = -1;     // bytes to send from fileOffset

    bool headOnly = false;      // send headers (with Content-Length) but no body
    bool drop = false;          // close the connection without answering
    qint64 cutAfterBytes = -1;  // when >= 0: close the connection after this many body bytes
    int delayMs = 0;            // wait before answering
    // When set and above 0, a streamed file goes out at no more than this many bytes a second.
    // It is read as the file is written, so a change applies to transfers under way.
    std::shared_ptr<const std::atomic<qint64>> bytesPerSecond;

    void setHeader(const QByteArray &name, const QByteArray &value)
    {
        for (auto &h : headers) {
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
                h.second = value;
                return;
            }
        }
        headers.append({name, value});
    }
    QByteArray headerValue(const QByteArray &name) const
    {
        for (const auto &h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        return {};
    }

    static HttpResponse json(int status, const QByteArray &body)
    {
        HttpResponse r;
        r.status = status;
        r.body = body;
        r.setHeader("Content-Type", "application/json; charset=utf-8");
        return r;
    }
    static HttpResponse text(int status, const QByteArray &body,
                             const QByteArray &type = "text/plain; charset=utf-8")
    {
        HttpResponse r;
        r.status = status;
        r.body = body;
        r.setHeader("Content-Type", type);
        return r;
    }
};

QByteArray httpReasonPhrase(int status);

} // namespace navri::dev
