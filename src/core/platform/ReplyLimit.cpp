#include "ReplyLimit.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
constexpr const char *kTooLarge = "navriReplyTooLarge";
constexpr const char *kReader = "navriReplyBody";

// The body read so far; a child of its reply, so it goes with it.
class BodyReader : public QObject
{
public:
    BodyReader(QNetworkReply *reply, qint64 maxBytes)
        : QObject(reply)
        , maxBytes(maxBytes)
    {
    }

    const qint64 maxBytes;
    QByteArray body;
};

void refuse(QNetworkReply *reply)
{
    if (reply->property(kTooLarge).toBool())
        return;
    reply->setProperty(kTooLarge, true);
    // Emits finished() at once: whoever waits for the reply may resume inside this call.
    reply->abort();
}

BodyReader *readerOf(const QNetworkReply *reply)
{
    return static_cast<BodyReader *>(reply->property(kReader).value<QObject *>());
}

// Takes what Qt holds of the body; refuses the reply once the body passes its cap.
void consume(QNetworkReply *reply)
{
    BodyReader *reader = readerOf(reply);
    if (!reader || !reply->isOpen() || reply->property(kTooLarge).toBool())
        return;
    reader->body.append(reply->readAll());
    if (reader->body.size() > reader->maxBytes) {
        reader->body.clear();
        reader->body.squeeze();
        refuse(reply);
    }
}
} // namespace

namespace ReplyLimit {

void watch(QNetworkReply *reply, qint64 maxBytes)
{
    if (!reply)
        return;
    // Qt's network thread stops reading the socket while this much is waiting for the app, so
    // the server is held back by the connection itself instead of filling memory.
    reply->setReadBufferSize(kReadAheadBytes);
    auto *reader = new BodyReader(reply, maxBytes);
    reply->setProperty(kReader, QVariant::fromValue<QObject *>(reader));
    // The announced length is refused before the body comes; a body without one (chunked) or
    // longer than announced is refused once it passes the cap.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reader, [reply, maxBytes] {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > maxBytes)
            refuse(reply);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reader, [reply] { consume(reply); });
}

bool exceeded(const QNetworkReply *reply)
{
    return reply && reply->property(kTooLarge).toBool();
}

QByteArray body(QNetworkReply *reply)
{
    if (!reply || exceeded(reply))
        return {};
    BodyReader *reader = readerOf(reply);
    if (!reader)
        return reply->readAll();
    consume(reply);
    return exceeded(reply) ? QByteArray() : reader->body;
}

QString tooLargeMessage(qint64 maxBytes, const QString &what)
{
    const QString size = maxBytes % (1024 * 1024) == 0 ? QStringLiteral("%1 MB").arg(maxBytes / (1024 * 1024))
                                                       : QStringLiteral("%1 bytes").arg(maxBytes);
    return QStringLiteral("Reply too large: more than %1 (%2)").arg(size, what);
}

} // namespace ReplyLimit
