#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrlQuery>
#include <QVariant>

#include "core/backend/AuthClient.h"
#include "core/backend/BackendException.h"
#include "core/backend/ContentRecord.h"
#include "core/backend/QueryBuilder.h"

// The client of the hosted backend: tables through its REST interface (/rest/v1) and e-mail and
// password authentication (/auth/v1). One per process, initialised once at start-up:
//
//   co_await BackendClient::instance()->initialize(url, anonKey);
//   auto rows = co_await BackendClient::instance()->from("vjs").select("id, name").list();
//   auto session = BackendClient::instance()->auth()->currentSession();
//
// Every request carries the `apikey` header and `Authorization: Bearer <access token or anon
// key>`, and has a time limit (30 s). All work happens on the thread the client lives on (the UI
// thread), with one QNetworkAccessManager.
class BackendClient : public QObject
{
    Q_OBJECT
public:
    static BackendClient *instance();
    explicit BackendClient(QObject *parent = nullptr); // tests may make a second one

    // Sets the project address and public key, restores the stored session (INITIAL_SESSION) and
    // tells AuthService where to read the session. A second call only logs.
    QCoro::Task<> initialize(const QString &url, const QString &anonKey);
    bool isInitialized() const { return m_initialized; }

    QueryBuilder from(const QString &table);
    AuthClient *auth() { return m_auth; }

    QString url() const { return m_url; }
    QString anonKey() const { return m_anonKey; }
    QNetworkAccessManager *network() { return &m_network; }

    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // One request and its decoded JSON answer (null for an empty body). `path` is relative to the
    // project address ("/rest/v1/movies"). With `authenticated`, the bearer token is the session's
    // access token and a 401 answer is retried once after a refresh; otherwise it is `bearer` or
    // the anonymous key. Throws BackendException on every failure.
    struct Request
    {
        QByteArray method = "GET";
        QString path;
        QUrlQuery query;
        QByteArray body;                          // JSON, sent when non-empty (or for POST/PUT/PATCH)
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool authenticated = true;
        QString bearer;                           // explicit token (overrides the session's)

        void addHeader(const QByteArray &name, const QByteArray &value) { headers.append(std::make_pair(name, value)); }
    };
    QCoro::Task<QVariant> send(Request request);

    // Decoding of a JSON body into QVariant values (maps, lists, text, numbers, bool, null).
    // Throws BackendException("Invalid JSON response …") on broken JSON.
    static QVariant decodeJson(const QByteArray &body);

    // Tests: back to an uninitialised client (session forgotten in memory; the stored copy stays).
    void resetForTesting();

private:
    QCoro::Task<QVariant> sendOnce(const Request &request, const QString &bearer);

    QNetworkAccessManager m_network;
    AuthClient *m_auth;
    QString m_url;
    QString m_anonKey;
    int m_timeoutMs = 30000;
    bool m_initialized = false;
};
