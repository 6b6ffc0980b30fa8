#pragma once

#include "HttpTypes.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <functional>

class QTcpSocket;
class QFile;

namespace navri::dev {

// A small HTTP/1.1 server on QTcpServer: keep-alive, bodies with Content-Length
// (chunked request bodies are refused), responses from memory or streamed from a
// file slice with back-pressure, optional delay, dropped connections and bodies cut short.
// Listens on 127.0.0.1 only. Everything runs on the thread that owns it.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    static constexpr qint64 kMaxHeaderBytes = 64 * 1024;
    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    bool listen(quint16 port, QString *error);
    quint16 port() const;
    void close();
    // Requests received whose answer is not yet written out in full (waiting, being written, or
    // held back by a delay), on connections still open.
    int responsesUnderWay() const;

private:
    void onNewConnection();

    QTcpServer m_server;
    Handler m_handler;
};

// One client connection. Requests are answered one after another.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    HttpConnection(QTcpSocket *socket, const HttpServer::Handler &handler, QObject *parent);
    bool isAnswering() const { return m_busy; }

private:
    void onReadyRead();
    void processBuffer();
    bool parseHead(qsizetype headEnd);
    void dispatch();
    void sendResponse(HttpResponse response);
    void writeMore();
    void finishResponse();
    void cutConnection();
    void sendError(int status, const QByteArray &message, bool close = true);

    QTcpSocket *m_socket;
    const HttpServer::Handler &m_handler;
    QByteArray m_buffer;
    HttpRequest m_request;
    bool m_haveHead = false;
    qint64 m_bodyLength = 0;
    bool m_busy = false;           // a response is being produced or written
    bool m_closeAfter = false;
    QFile *m_file = nullptr;
    qint64 m_fileRemaining = 0;
    // Throttled file responses: bytes that may be sent now, refilled with time.
    std::shared_ptr<const std::atomic<qint64>> m_rate;
    QElapsedTimer m_rateClock;
    double m_credit = 0;
    qint64 m_creditAt = 0;
    bool m_rateTimerPending = false;
    qint64 m_cutRemaining = -1;    // body bytes still sent before a cut, or -1
};

} // namespace navri::dev
