#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One running app per user (and data root). The first start listens on a local socket; a later
// start hands its link to it (or just asks it to come to the front) and exits. A socket left by
// a crashed run is removed and taken over. The link text is never logged.
//
// The message on the socket is one line of UTF-8: "raise" or "link <text>". The running app
// reads one line per connection, at most kMaxMessageBytes, and answers "ok".
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket's name: per user, and per data root when NAVRI_DATA_DIR is set, so a demo or a
    // test never talks to the user's own app.
    static QString serverName();

    // Hands the link (or, when empty, a request to come to the front) to a running app. True when
    // one took it: this start should then end.
    bool forwardToRunning(const QString &link, int timeoutMs = 3000);

    // Becomes the running app. False when another app answers on the socket after all (a race
    // between two starts) or the socket cannot be made.
    bool listen();

    static constexpr int kMaxMessageBytes = 8192 + 64;

signals:
    void linkReceived(const QString &link);
    void activationRequested();

private:
    void onNewConnection();
    void readMessage(QLocalSocket *socket);

    QLocalServer *m_server = nullptr;
};
