/*
 * Answers HTTP/1.x requests on loopback, one connection object per client socket. Bytes gather in
 * a buffer, are cut into a head and a body, go to the handler, and the returned response is
 * written from memory or streamed from a file. A busy flag holds back the next request on a
 * connection until the current answer has been handed over, so pipelined requests are answered in
 * order. Everything advances through socket signals and timers on the event loop, so the handler
 * blocks all connections while it runs.
 */
#include "HttpServer.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace navri::dev {

namespace {
constexpr qint64 kChunk = 64 * 1024;
// Refilling stops once this much waits in the socket, so a large file is never held in memory
// whole. The last chunk may overshoot: just under 256 KiB waiting plus 64 KiB stays below 320 KiB.
constexpr qint64 kHighWater = 256 * 1024;
} // namespace

QByteArray httpReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

HttpServer::HttpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() = default;

// Port 0 lets the system pick a free port, which port() reports afterwards.
bool HttpServer::listen(quint16 port, QString *error)
{
    if (!m_server.listen(QHostAddress::LocalHost, port)) {
        if (error)
            *error = m_server.errorString();
        return false;
    }
    return true;
}

quint16 HttpServer::port() const { return m_server.serverPort(); }

// Stops accepting new clients; connections already open carry on.
void HttpServer::close() { m_server.close(); }

int HttpServer::responsesUnderWay() const
{
    int count = 0;
    for (const HttpConnection *connection : findChildren<HttpConnection *>(Qt::FindDirectChildrenOnly))
        if (connection->isAnswering())
            ++count;
    return count;
}

void HttpServer::onNewConnection()
{
    // One signal can stand for several waiting clients, hence the loop until null. The server
    // becomes the parent, which is how responsesUnderWay() finds the connections, and each holds a
    // reference to m_handler, so a handler set later also serves clients already connected.
    while (QTcpSocket *socket = m_server.nextPendingConnection())
        new HttpConnection(socket, m_handler, this);
}

HttpConnection::HttpConnection(QTcpSocket *socket, const HttpServer::Handler &handler,
                               QObject *parent)
    : QObject(parent), m_socket(socket), m_handler(handler)
{
    // The socket is taken over from the QTcpServer, so it goes away with this object, which in
    // turn deletes itself on disconnect.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, &HttpConnection::writeMore);
    connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
}

void HttpConnection::onReadyRead()
{
    m_buffer.append(m_socket->readAll());
    processBuffer();
}

void HttpConnection::processBuffer()
{
    // While an answer is under way, arriving bytes only pile up in m_buffer; finishResponse()
    // picks them up again.
    while (!m_busy) {
        if (!m_haveHead) {
            const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
            if (headEnd < 0) {
                // Without this limit a client that never ends its head would grow the buffer
                // without bound.
                if (m_buffer.size() > HttpServer::kMaxHeaderBytes)
                    sendError(431, "Request header fields too large");
                return;
            }
            if (headEnd > HttpServer::kMaxHeaderBytes) {
                sendError(431, "Request header fields too large");
                return;
            }
            if (!parseHead(headEnd))
                return;
            // The extra 4 bytes are the blank line's CR LF CR LF. m_haveHead then remembers the
            // parsed head, so later reads that only bring more body don't parse it again.
            m_buffer.remove(0, headEnd + 4);
            m_haveHead = true;
        }
        if (m_buffer.size() < m_bodyLength)
            return;
        m_request.body = m_buffer.left(m_bodyLength);
        m_buffer.remove(0, m_bodyLength);
        m_haveHead = false;
        dispatch();
    }
}

bool HttpConnection::parseHead(qsizetype headEnd)
{
    m_request = HttpRequest();
    // Splitting at LF leaves a CR on each line, which the trimming below removes.
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    if (lines.isEmpty()) {
        sendError(400, "Bad request");
        return false;
    }
    const QList<QByteArray> startLine = lines.first().trimmed().split(' ');
    if (startLine.size() != 3 || !startLine[2].startsWith("HTTP/1.")) {
        sendError(400, "Malformed request line");
        return false;
    }
    m_request.method = startLine[0].toUpper();
    m_request.target = startLine[1];
    const bool http10 = startLine[2] == "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        // Refuses both a line without a colon (-1) and one with an empty name (0).
        if (colon <= 0) {
            sendError(400, "Malformed header line");
            return false;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // Repeated headers are joined into one value. Two Content-Length lines of 5 become "5, 5",
        // which fails the number check below and gets a 400.
        if (m_request.headers.contains(name))
            m_request.headers[name] += ", " + value;
        else
            m_request.headers.insert(name, value);
    }

    QByteArray target = m_request.target;
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const QUrl absolute = QUrl::fromEncoded(target);
        target = absolute.path(QUrl::FullyEncoded).toUtf8();
        if (absolute.hasQuery())
            target += "?" + absolute.query(QUrl::FullyEncoded).toUtf8();
    }
    if (!target.startsWith('/')) {
        sendError(400, "Bad request target");
        return false;
    }
    // The query is split off before percent-decoding, so an encoded question mark stays in the
    // path: "/a%3Fb?x=1" gives path "/a?b" and query "x=1".
    const qsizetype q = target.indexOf('?');
    const QByteArray rawPath = q >= 0 ? target.left(q) : target;
    m_request.rawQuery = q >= 0 ? target.mid(q + 1) : QByteArray();
    m_request.path = QUrl::fromPercentEncoding(rawPath);
    // '+' means a blank in form-style query strings.
    QByteArray queryForParse = m_request.rawQuery;
    queryForParse.replace('+', "%20");
    m_request.query.setQuery(QString::fromLatin1(queryForParse));

    const QByteArray connection = m_request.header("connection").toLower();
    // HTTP/1.0 closes unless keep-alive is asked for; HTTP/1.1 stays open unless close is asked
    // for.
    m_closeAfter = http10 ? !connection.contains("keep-alive") : connection.contains("close");

    // Without a length the end of the body is unknown, and its bytes would be taken for the next
    // request.
    if (m_request.headers.contains("transfer-encoding")) {
        sendError(411, "Chunked request bodies are not supported; send Content-Length");
        return false;
    }
    m_bodyLength = 0;
    if (m_request.headers.contains("content-length")) {
        bool ok = false;
        m_bodyLength = m_request.header("content-length").toLongLong(&ok);
        if (!ok || m_bodyLength < 0) {
            sendError(400, "Invalid Content-Length");
            return false;
        }
        if (m_bodyLength > HttpServer::kMaxBodyBytes) {
            sendError(413, "Request body too large");
            return false;
        }
    }
    return true;
}

void HttpConnection::dispatch()
{
    m_busy = true;
    HttpResponse response;
    if (m_handler)
        response = m_handler(m_request);
    else
        response = HttpResponse::text(503, "No handler");
    if (m_request.method == "HEAD")
        response.headOnly = true;

    if (response.delayMs > 0) {
        const int delay = response.delayMs;
        // The delay is cleared in the response that the timer's copy is made from. m_busy stays
        // set meanwhile, so the wait counts as under way and later requests queue behind it.
        response.delayMs = 0;
        QPointer<HttpConnection> self(this);
        QTimer::singleShot(delay, this, [self, response]() mutable {
            if (self)
                self->sendResponse(std::move(response));
        });
        return;
    }
    sendResponse(std::move(response));
}

void HttpConnection::sendResponse(HttpResponse response)
{
    if (response.drop) {
        m_socket->abort();
        deleteLater();
        return;
    }

    qint64 contentLength = response.body.size();
    if (!response.filePath.isEmpty()) {
        m_file = new QFile(response.filePath, this);
        if (!m_file->open(QIODevice::ReadOnly) || !m_file->seek(response.fileOffset)) {
            delete m_file;
            // With m_file null again, the 500 goes out through the in-memory path below.
            m_file = nullptr;
            response = HttpResponse::text(500, "Cannot read file");
            contentLength = response.body.size();
        } else {
            contentLength = response.fileLength >= 0 ? response.fileLength
                                                     : m_file->size() - response.fileOffset;
            // A HEAD answer still announces the full length but has nothing to stream. For a
            // 1000-byte file at offset 200 with no length given, that is 800.
            m_fileRemaining = response.headOnly ? 0 : contentLength;
            m_rate = response.bytesPerSecond;
            m_credit = 0;
            m_rateClock.start();
            m_creditAt = 0;
        }
    }

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' '
        + httpReasonPhrase(response.status) + "\r\n";
    bool hasType = false;
    for (const auto &h : std::as_const(response.headers)) {
        // Both headers are written below from the real length and m_closeAfter; passing on the
        // handler's own would send them twice.
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0
            || h.first.compare("Connection", Qt::CaseInsensitive) == 0)
            continue;
        if (h.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            hasType = true;
        head += h.first + ": " + h.second + "\r\n";
    }
    // These statuses carry no body by definition; a client would read stray bytes as the start of
    // the next response.
    const bool bodyless = response.status == 204 || response.status == 304;

    if (!hasType && !bodyless && contentLength > 0)
        head += "Content-Type: application/octet-stream\r\n";
    if (!bodyless)
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    // After a 401 the client may abandon the unread error page; a fresh connection for its next
    // request keeps the two from getting mixed up.
    if (response.status == 401)
        m_closeAfter = true;
    head += m_closeAfter ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    head += "\r\n";
    m_socket->write(head);
    // A connection cut mid-body: the promised length is never reached.
    m_cutRemaining = response.headOnly || bodyless ? -1 : response.cutAfterBytes;
    if (!response.headOnly && !bodyless && m_file == nullptr) {
        if (m_cutRemaining >= 0) {
            m_socket->write(response.body.left(m_cutRemaining));
            cutConnection();
            return;
        }
        m_socket->write(response.body);
    }
    // The head has already promised the full length. With 1000 bytes promised and a cut at 300,
    // streaming ends after 300. A cut at 0 must still reach writeMore(), which closes the
    // connection.
    if (m_file && m_cutRemaining >= 0)
        m_fileRemaining = qMin(m_fileRemaining, m_cutRemaining);
    if (m_file && (m_fileRemaining > 0 || m_cutRemaining >= 0)) {
        writeMore();
        return;
    }
    finishResponse();
}

void HttpConnection::writeMore()
{
    // bytesWritten also fires for heads and in-memory bodies, where there is nothing to refill.
    if (!m_file)
        return;
    // Loaded on every call, so a changed limit takes effect in the middle of a transfer.
    const qint64 rate = m_rate ? m_rate->load() : 0;
    if (rate > 0) {
        // Credit grows with time, at most a tenth of a second's worth, so bursts stay small.
        const qint64 now = m_rateClock.elapsed();
        // At 100000 bytes a second, 20 ms adds 2000 bytes and the cap is 10000. The floor of 1
        // lets rates below 10 still save up a whole byte.
        m_credit = qMin(m_credit + double(now - m_creditAt) * double(rate) / 1000.0, qMax(double(rate) / 10.0, 1.0));
        m_creditAt = now;
    }
    while (m_fileRemaining > 0 && m_socket->bytesToWrite() < kHighWater) {
        qint64 size = qMin(kChunk, m_fileRemaining);
        if (rate > 0) {
            size = qMin(size, qint64(m_credit));
            if (size <= 0) {
                // bytesWritten can call in here while a timer is waiting; the flag keeps timers
                // from piling up.
                if (!m_rateTimerPending) {
                    m_rateTimerPending = true;
                    QPointer<HttpConnection> self(this);
                    QTimer::singleShot(20, this, [self] {
                        if (!self)
                            return;
                        self->m_rateTimerPending = false;
                        self->writeMore();
                    });
                }
                return;
            }
            m_credit -= double(size);
        }
        const QByteArray chunk = m_file->read(size);
        if (chunk.isEmpty()) {
            // File shrank under us: the promised length cannot be kept.
            m_socket->abort();
            deleteLater();
            return;
        }
        m_fileRemaining -= chunk.size();
        m_socket->write(chunk);
    }
    // If bytes remain, the socket's queue is full and the next bytesWritten resumes the loop.
    if (m_fileRemaining == 0) {
        if (m_cutRemaining >= 0)
            cutConnection();
        else
            finishResponse();
    }
}

void HttpConnection::cutConnection()
{
    // What was written still goes out; then the connection closes short of the promised length.
    if (m_file) {
        m_file->close();
        m_file->deleteLater();
        m_file = nullptr;
    }
    // m_busy stays set here, so no further request on this connection is processed.
    m_socket->disconnectFromHost();
}

void HttpConnection::finishResponse()
{
    if (m_file) {
        m_file->close();
        m_file->deleteLater();
        m_file = nullptr;
    }
    m_rate.reset();
    // Reached when the last bytes are handed to the socket, which may still be sending them;
    // disconnectFromHost() lets those drain before closing.
    m_busy = false;
    if (m_closeAfter) {
        m_socket->disconnectFromHost();
        return;
    }
    // Requests that arrived during the answer raise no new readyRead, so parsing is restarted from
    // the event loop rather than by a nested call.
    if (!m_buffer.isEmpty())
        QTimer::singleShot(0, this, [this] { processBuffer(); });
}

// The message goes into the JSON unescaped, so it must contain no quotes or backslashes. Closing
// is the default because after a refused head the start of the next request can't be located.
void HttpConnection::sendError(int status, const QByteArray &message, bool close)
{
    m_closeAfter = close;
    m_busy = true;
    QByteArray body = "{\"message\":\"" + message + "\"}";
    sendResponse(HttpResponse::json(status, body));
}

} // namespace navri::dev
