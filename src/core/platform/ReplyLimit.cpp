#include "ReplyLimit.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
constexpr const char *kTooLarge = "navriReplyTooLarge";

void refuse(QNetworkReply *reply)
{
    if (reply->property(kTooLarge).toBool())
        return;
    reply->setProperty(kTooLarge, true);
    reply->abort();
}
} // namespace

namespace ReplyLimit {

void watch(QNetworkReply *reply, qint64 maxBytes)
{
    if (!reply)
        return;
    // The announced length is refused before the body comes; a body without one (chunked) or
    // longer than announced is refused once it passes the cap.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > maxBytes)
            refuse(reply);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes)
            refuse(reply);
    });
}

bool exceeded(const QNetworkReply *reply)
{
    return reply && reply->property(kTooLarge).toBool();
}

QString tooLargeMessage(qint64 maxBytes, const QString &what)
{
    const QString size = maxBytes % (1024 * 1024) == 0 ? QStringLiteral("%1 MB").arg(maxBytes / (1024 * 1024))
                                                       : QStringLiteral("%1 bytes").arg(maxBytes);
    return QStringLiteral("Reply too large: more than %1 (%2)").arg(size, what);
}

} // namespace ReplyLimit
