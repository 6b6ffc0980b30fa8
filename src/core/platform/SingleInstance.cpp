/*
 * Carries one line from a later start of the app to the running one over a local socket.
 * forwardToRunning() is the sending side and blocks with timeouts, so it needs no event loop.
 * listen() sets up the receiving side, where signals lead from onNewConnection() to readMessage()
 * and on to the class's own signals. The two sides meet because serverName() gives both the same
 * name.
 */
#include "SingleInstance.h"

#include "core/utils/LogCategories.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

namespace {
constexpr int kReadTimeoutMs = 5000;
}

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::serverName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    // The separator keeps user and folder apart: "ab" with "c" and "a" with "bc" give different
    // keys. The name has 6 + 16 = 22 characters however long the folder is.
    const QString key = user + QLatin1Char('|') + qEnvironmentVariable("NAVRI_DATA_DIR");
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("navri-") + QString::fromLatin1(digest);
}

bool SingleInstance::forwardToRunning(const QString &link, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    const QByteArray message =
        (link.isEmpty() ? QByteArray("raise") : QByteArray("link ") + link.toUtf8()) + '\n';
    // "link " and the newline take 6 bytes, so a link may have up to 8256 - 6 = 8250 bytes of
    // UTF-8.
    if (message.size() > kMaxMessageBytes) {
        qCDebug(lcLinks).noquote() << "SingleInstance - the link is too long to hand over; asking the running app to come "
                              "to the front";
        socket.write("raise\n");
    } else {
        socket.write(message);
    }
    // write() may only buffer the bytes; with no event loop running, this wait is what sends them.
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The running app answers once it has the whole line.
    while (socket.bytesAvailable() < 2) {
        if (!socket.waitForReadyRead(timeoutMs))
            break;
    }
    const bool taken = socket.readAll().startsWith("ok");
    socket.disconnectFromServer();
    qCDebug(lcLinks).noquote() << "SingleInstance - handed over to the running app" << (taken ? "" : "(no answer)");
    return true;
}

bool SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    // Has to be set before listen(), which creates the socket with these rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    const QString name = serverName();
    if (m_server->listen(name))
        return true;
    // Someone answering means another app started at the same moment and won.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(500)) {
        probe.write("raise\n");
        probe.waitForBytesWritten(500);
        probe.disconnectFromServer();
        return false;
    }
    // Nobody answers: a socket file left by a run that crashed.
    qCDebug(lcLinks).noquote() << "SingleInstance - removing a stale socket";
    // Comes only after the probe failed: removing a live server's name would cut it off from later
    // starts.
    QLocalServer::removeServer(name);
    if (m_server->listen(name))
        return true;
    qCWarning(lcLinks).noquote() << "SingleInstance - cannot listen:" << m_server->errorString();
    return false;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        // A peer that connects and says nothing is dropped.
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
        // Bytes that came before readyRead was connected may not signal again, so they are read
        // here.
        if (socket->bytesAvailable() > 0)
            readMessage(socket);
    }
}

void SingleInstance::readMessage(QLocalSocket *socket)
{
    // One message per connection: whatever follows the first line is ignored.
    if (socket->property("navriDone").toBool())
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxMessageBytes) {
            qCDebug(lcLinks).noquote() << "SingleInstance - dropping an over-long message";
            socket->setProperty("navriDone", true);
            socket->abort();
        }
        return;
    }
    const QByteArray line = socket->readLine(kMaxMessageBytes + 1).trimmed();
    socket->setProperty("navriDone", true);
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();

    // line is a copy, so the slots don't depend on the socket. Even an unknown message activates
    // the app, and activation comes before the link.
    emit activationRequested();
    if (line.startsWith("link ")) {
        emit linkReceived(QString::fromUtf8(line.mid(5)));
    } else if (line != "raise") {
        qCDebug(lcLinks).noquote() << "SingleInstance - ignoring an unknown message";
    }
}
