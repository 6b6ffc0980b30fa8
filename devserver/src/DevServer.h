#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace navri::dev {

struct HttpRequest;
struct HttpResponse;
class HttpServer;
class RestApi;
class AuthApi;
class TmdbApi;
class MediaHost;

struct DevServerOptions
{
    QString dataDir;
    quint16 port = 0;
    QString seed;              // "", "demo", "large"
    int largeCount = 0;
    int tokenLifetimeSeconds = 3600;
    // Replaces the published update document at start (kept in the data folder like one set
    // through /_dev/update-config).
    std::optional<QJsonObject> updateDocument;
    // History rows (with saved positions) given to the demo account once, after the seed.
    int watchHistoryCount = 0;
    // Reads answer at most this many rows, like a hosted server's max-rows (0: no cap).
    int maxRows = 0;
    // postgresql://… : the REST tables live in that database, laid out by the backend's
    // migrations, and row-level security decides who reads and writes which rows. Empty: SQLite
    // in the data folder.
    QString databaseUrl;
};

// The stand-in backend: REST tables, auth, the movie database API and images, the media
// host, website pages, the update document, a mailbox and fault injection, on 127.0.0.1.
class DevServer : public QObject
{
    Q_OBJECT
public:
    explicit DevServer(QObject *parent = nullptr);
    ~DevServer() override;

    bool start(const DevServerOptions &opts, QString *error = nullptr);   // synchronous: seeds, then listens

    quint16 port() const;
    QString baseUrl() const;                                              // "http://127.0.0.1:PORT"
    QString anonKey() const;
    QString tmdbApiKey() const;
    QString mediaUser() const;
    QString mediaPassword() const;
    bool writeAppConfig(const QString &iniPath) const;
    QString demoEmail() const;
    QString demoPassword() const;

    int requestCount(const QString &pathPrefix) const;   // requests seen whose path starts with the prefix
    void resetRequestCounts();
    // Requests not yet answered in full: waiting for a delay, being written, or held until the
    // client gives up on them and closes its connection. 0 once every answer is out.
    int responsesUnderWay() const;
    // The update document: what the app's update check reads at updateUrl().
    static QJsonObject updateDocumentForBuild(qint64 buildNumber); // the default one publishes this app's build
    void setUpdateDocument(const QJsonObject &document);
    QString updateUrl() const;
    // The next `count` requests whose path starts with the prefix fail: answered with `status`
    // (when > 0), after `delayMs`, dropped without an answer, with their JSON cut short
    // (`brokenJson`), with the connection closed halfway through the body (`dropMidBody`), or
    // answered 200 with an empty body (`emptyBody`).
    struct FaultRule
    {
        int count = 1;
        int status = 0;
        int delayMs = 0;
        bool drop = false;
        bool brokenJson = false;
        bool dropMidBody = false;
        bool emptyBody = false;
    };
    void addFault(const QString &pathPrefix, const FaultRule &rule);
    void addFault(const QString &pathPrefix, int count, int status, int delayMs, bool drop, bool brokenJson)
    {
        addFault(pathPrefix, FaultRule{count, status, delayMs, drop, brokenJson, false, false});
    }
    // The media host's files go out at no more than this many bytes a second (0: full speed),
    // transfers under way included; also POST /_dev/throttle?bytesPerSecond=N.
    void setMediaThrottle(qint64 bytesPerSecond);
    // Table reads answer at most this many rows (0: no cap); also POST /_dev/max-rows?rows=N.
    void setMaxRows(int rows);
    void clearFaults() { m_faults.clear(); }
    // Tests: sees every request (but the /_dev/ ones) as it arrives, before faults apply.
    void setRequestObserver(std::function<void(const HttpRequest &)> observer) { m_observer = std::move(observer); }

private:
    struct Fault
    {
        QString prefix;
        FaultRule rule;   // rule.count counts down
    };

    HttpResponse route(const HttpRequest &request);
    HttpResponse dispatch(const HttpRequest &request);
    HttpResponse devEndpoint(const HttpRequest &request, const QString &name);
    HttpResponse checkApiKey(const HttpRequest &request) const;
    HttpResponse restRequest(const HttpRequest &request, const QString &table);
    HttpResponse websitePage(const QString &path) const;
    HttpResponse youtubePage(const HttpRequest &request, const QString &path) const;
    bool loadSecrets(QString *error);
    bool openDatabase(QString *error);
    bool openPostgres(bool *fresh, QString *error);
    void rebaseUrls(QSqlDatabase db);
    QString meta(const QString &key) const;
    void setMeta(const QString &key, const QString &value) const;

    DevServerOptions m_opts;
    QString m_connection;
    QString m_pgConnection;    // the REST tables' connection when they live on PostgreSQL
    QByteArray m_jwtSecret;
    QString m_tmdbKey;
    QString m_mediaUser;
    QString m_mediaPassword;
    QString m_demoEmail;
    QString m_demoPassword;
    QString m_updatePath;
    std::unique_ptr<HttpServer> m_http;
    std::unique_ptr<RestApi> m_rest;
    std::unique_ptr<AuthApi> m_auth;
    std::unique_ptr<TmdbApi> m_tmdb;
    std::unique_ptr<MediaHost> m_media;
    std::unique_ptr<MediaHost> m_public;
    QHash<QString, int> m_counts;
    QList<Fault> m_faults;
    std::function<void(const HttpRequest &)> m_observer;
};

} // namespace navri::dev
