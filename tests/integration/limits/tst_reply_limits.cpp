// Replies larger than any real one are refused with a clear error instead of being read into
// memory: a local server announces or streams more than each reader's cap, and the reader gives
// up early (a streamed body of 2 GB is never sent whole). How far the sender gets before the
// refusal lands depends on the machine: Qt's network thread reads ahead of the window's thread,
// so a quiet machine takes a few hundred megabytes over loopback; the tests only ask that the
// reader hung up long before the end.
#include "TestSupport.h"

#include "core/AppException.h"
#include "core/backend/BackendClient.h"
#include "core/platform/AppConfig.h"
#include "core/platform/ReplyLimit.h"
#include "core/services/AppUpdateService.h"
#include "core/services/TMDBService.h"
#include "screens/details/DirectoryResolver.h"

#include <QRegularExpression>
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
            QVERIFY2(server.sent < bytes, qPrintable(QString::number(server.sent)));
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
        QTest::ignoreMessage(QtWarningMsg, "❌ Error fetching version info: Reply too large: more than 1 MB (update document)");
        QVERIFY(!run(AppUpdateService::instance()->_fetchVersionInfo()));
        QVERIFY2(server.sent < server.bodyBytes, qPrintable(QString::number(server.sent)));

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
        QVERIFY2(server.sent < server.bodyBytes, qPrintable(QString::number(server.sent)));

        QCOMPARE(failureOf([&] { run(TMDBService::get(QUrl(server.url("/3/movie/7")))); }),
                 QString("TMDB request failed: Reply too large: more than 64 MB (/3/movie/7)"));
        QVERIFY2(server.sent < server.bodyBytes, qPrintable(QString::number(server.sent)));
    }
};

QTEST_MAIN(ReplyLimitsTest)
#include "tst_reply_limits.moc"
