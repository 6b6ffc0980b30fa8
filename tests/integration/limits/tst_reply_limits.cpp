// Replies larger than any real one are refused with a clear error instead of being read into
// memory: a local server announces or streams more than each reader's cap, and the reader gives
// up once the cap is passed. The server writes only as fast as the client takes, so what it sent
// bounds what the client held: the cap, Qt's bounded read-ahead, and what the two kernels' socket
// buffers hold in between. That bound does not depend on how fast the machine is (without a
// bounded read-ahead Qt's network thread takes the whole stream while the app is busy).
#include "TestSupport.h"

#include "core/AppException.h"
#include "core/backend/BackendClient.h"
#include "core/images/PersistentCachedImageProvider.h"
#include "core/platform/AppConfig.h"
#include "core/platform/ReplyLimit.h"
#include "core/services/catalogue/DirectoryResolver.h"
#include "core/services/catalogue/TMDBService.h"
#include "core/services/updates/AppUpdateService.h"

#include <QFile>
#include <QQuickImageResponse>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

namespace {

// Answers every request with `head` followed by `bodyBytes` bytes: `prefix`, then blanks. With a
// length the reply announces it; without, the body is sent in chunks. It writes only as fast as
// the client reads, so `sent` tells how much the client took before it hung up.
class BodyServer : public QObject
{
public:
    QByteArray prefix;
    qint64 bodyBytes = 0;
    bool announceLength = true;
    qint64 sent = 0;

    BodyServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }

private:
    void serve(QTcpSocket *socket)
    {
        sent = 0;
        auto *request = new QByteArray;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, request] {
            delete request;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            if (!request->contains("\r\n\r\n") || request->startsWith("-"))
                return;
            request->prepend("-"); // answered
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n";
            head += announceLength ? "Content-Length: " + QByteArray::number(bodyBytes) + "\r\n"
                                   : QByteArray("Transfer-Encoding: chunked\r\n");
            socket->write(head + "\r\n");
            writeMore(socket);
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { writeMore(socket); });
    }

    void writeMore(QTcpSocket *socket)
    {
        constexpr qint64 kChunk = 64 * 1024;
        while (sent < bodyBytes && socket->bytesToWrite() < 4 * kChunk && socket->state() == QAbstractSocket::ConnectedState) {
            QByteArray chunk = sent < prefix.size() ? prefix.mid(sent, kChunk) : QByteArray();
            chunk.append(QByteArray(qMin(kChunk, bodyBytes - sent) - chunk.size(), ' '));
            sent += chunk.size();
            socket->write(announceLength ? chunk : QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            if (!announceLength && sent >= bodyBytes)
                socket->write("0\r\n\r\n");
        }
    }

    QTcpServer m_server;
};

// The most a server can have sent to a client that holds at most `cap` bytes of a body: the cap,
// Qt's read-ahead, and the largest receive and send buffers the kernel gives a TCP socket.
qint64 sentBound(qint64 cap)
{
    qint64 kernel = 0;
    for (const char *path : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
        QFile file(QString::fromLatin1(path));
        const QList<QByteArray> fields = file.open(QIODevice::ReadOnly) ? file.readAll().simplified().split(' ')
                                                                        : QList<QByteArray>();
        kernel += fields.size() == 3 ? fields.last().toLongLong() : 32LL * 1024 * 1024;
    }
    return cap + ReplyLimit::kReadAheadBytes + kernel + 1024 * 1024; // and the server's own queue
}

#define VERIFY_SENT_WITHIN(server, cap)                                                                             \
    QVERIFY2((server).sent <= sentBound(cap),                                                                      \
             qPrintable(QStringLiteral("sent %1 MB, bound %2 MB").arg((server).sent >> 20).arg(sentBound(cap) >> 20)))

// The message of the failure `call` throws, or nothing.
template<typename Call>
QString failureOf(Call call)
{
    try {
        call();
    } catch (const AppException &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class ReplyLimitsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTemporaryDataRoot(); }

    void message()
    {
        QCOMPARE(ReplyLimit::tooLargeMessage(ReplyLimit::kDocumentBytes, "folder listing"),
                 QString("Reply too large: more than 1 MB (folder listing)"));
        QCOMPARE(ReplyLimit::tooLargeMessage(ReplyLimit::kCatalogueBytes, "GET /rest/v1/movies"),
                 QString("Reply too large: more than 64 MB (GET /rest/v1/movies)"));
    }

    // A folder listing whose first anchor is a video: read when it fits in 1 MB, refused (no
    // video, the failure logged) when it announces or streams more.
    void folderListing_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("announce");
        QTest::addColumn<bool>("read");
        QTest::newRow("1 MB announced") << ReplyLimit::kDocumentBytes << true << true;
        QTest::newRow("1 MB streamed") << ReplyLimit::kDocumentBytes << false << true;
        QTest::newRow("over 1 MB announced") << ReplyLimit::kDocumentBytes + 1 << true << false;
        QTest::newRow("2 GB streamed") << 2048 * ReplyLimit::kDocumentBytes << false << false;
    }
    void folderListing()
    {
        QFETCH(qint64, bytes);
        QFETCH(bool, announce);
        QFETCH(bool, read);
        BodyServer server;
        server.prefix = "<html><body><a href=\"first.mp4\">first.mp4</a>";
        server.bodyBytes = bytes;
        server.announceLength = announce;
        if (!read)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error fetching video file from directory: .*Reply "
                                                                  "too large: more than 1 MB \\(folder listing\\)$"));
        const auto link = run(DirectoryResolver::resolveVideoFromDirectory(server.url("/films/")));
        QCOMPARE(link.value_or(QString()), read ? server.url("/films/first.mp4") : QString());
        if (!read && !announce)
            VERIFY_SENT_WITHIN(server, ReplyLimit::kDocumentBytes);
    }

    // The update document over 1 MB is not read: no version information, the start goes on.
    void updateDocument_data()
    {
        QTest::addColumn<bool>("announce");
        QTest::newRow("announced") << true;
        QTest::newRow("streamed") << false;
    }
    void updateDocument()
    {
        QFETCH(bool, announce);
        BodyServer server;
        server.prefix = "{\"latest_build_number\": 99, \"update_message\": \"";
        server.bodyBytes = 2048 * ReplyLimit::kDocumentBytes;
        server.announceLength = announce;
        AppConfig::instance().set("update.configUrl", server.url("/update.json"));
        QTest::ignoreMessage(QtWarningMsg, "Error fetching version info: Reply too large: more than 1 MB (update document)");
        QVERIFY(!run(AppUpdateService::instance()->_fetchVersionInfo()));
        VERIFY_SENT_WITHIN(server, ReplyLimit::kDocumentBytes);

        // A document that fits is read.
        server.prefix = "{\"latest_build_number\": 99}";
        server.bodyBytes = server.prefix.size();
        const auto doc = run(AppUpdateService::instance()->_fetchVersionInfo());
        QVERIFY(doc);
        QCOMPARE(doc->value("latest_build_number").toInt(), 99);
    }

    // Backend and movie-database replies over 64 MB fail the request with the error; the body
    // is never read whole.
    void catalogueReplies_data()
    {
        QTest::addColumn<bool>("announce");
        QTest::newRow("announced") << true;
        QTest::newRow("streamed") << false;
    }
    void catalogueReplies()
    {
        QFETCH(bool, announce);
        BodyServer server;
        server.prefix = "[{\"id\": 1, \"title\": \"";
        server.bodyBytes = 32 * ReplyLimit::kCatalogueBytes;
        server.announceLength = announce;

        BackendClient *backend = BackendClient::instance();
        backend->resetForTesting();
        run(backend->initialize(server.url(""), "anon"));
        BackendClient::Request request;
        request.path = "/rest/v1/movies";
        request.authenticated = false;
        request.bearer = "anon";
        QCOMPARE(failureOf([&] { run(backend->send(request)); }),
                 QString("Reply too large: more than 64 MB (GET /rest/v1/movies)"));
        VERIFY_SENT_WITHIN(server, ReplyLimit::kCatalogueBytes);

        QCOMPARE(failureOf([&] { run(TMDBService::get(QUrl(server.url("/3/movie/7")))); }),
                 QString("TMDB request failed: Reply too large: more than 64 MB (/3/movie/7)"));
        VERIFY_SENT_WITHIN(server, ReplyLimit::kCatalogueBytes);
    }

    // A picture address that streams more than 32 MB: no picture, the error says why.
    void picture()
    {
        BodyServer server;
        server.prefix = "\x89PNG\r\n\x1a\n";
        server.bodyBytes = 64 * ReplyLimit::kPictureBytes;
        server.announceLength = false;
        PersistentCachedImageProvider provider;
        std::unique_ptr<QQuickImageResponse> response(
            provider.requestImageResponse(PersistentCachedImageProvider::encodeId(server.url("/huge.png")), QSize(100, 150)));
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        QVERIFY(finished.wait(60000));
        QCOMPARE(response->errorString(), QString("Reply too large: more than 32 MB (picture)"));
        VERIFY_SENT_WITHIN(server, ReplyLimit::kPictureBytes);
    }
};

QTEST_MAIN(ReplyLimitsTest)
#include "tst_reply_limits.moc"
