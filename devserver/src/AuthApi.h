#pragma once

#include "HttpTypes.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace navri::dev {

// The e-mail/password auth service under /auth/v1, answering as the hosted auth server does.
class AuthApi
{
public:
    AuthApi(const QString &connectionName, const QByteArray &jwtSecret, int tokenLifetimeSeconds,
            std::function<QString()> baseUrl);

    static QStringList createStatements();

    HttpResponse handle(const HttpRequest &request, const QString &subPath);

    // Creates a confirmed user; returns its id, or an empty text when the e-mail is taken.
    QString createUser(const QString &email, const QString &password);
    // Told of every user created from now on (id, e-mail).
    void setUserCreated(std::function<void(const QString &, const QString &)> observer)
    {
        m_userCreated = std::move(observer);
    }

    // Signs in without HTTP (for tests and the demo); returns the session JSON or an empty object.
    QJsonObject signInSession(const QString &email, const QString &password);

    enum class TokenCheck { None, Valid, Expired, Invalid };
    // Reads "Authorization: Bearer ..." and tells whose token it is (empty id for the anon key).
    TokenCheck identify(const HttpRequest &request, QString *userId, QJsonObject *claims = nullptr) const;

    QString anonKey() const;

private:
    QSqlDatabase db() const { return QSqlDatabase::database(m_connection, false); }
    HttpResponse signup(const HttpRequest &req);
    HttpResponse token(const HttpRequest &req);
    HttpResponse logout(const HttpRequest &req);
    HttpResponse recover(const HttpRequest &req);
    HttpResponse verifyGet(const HttpRequest &req);
    HttpResponse verifyPost(const HttpRequest &req);
    HttpResponse user(const HttpRequest &req);

    HttpResponse error(const HttpRequest &req, int status, const QString &code, const QString &message,
                       const QJsonObject &extra = {}) const;
    QJsonObject issueSession(const QString &userId, const QString &method, const QString &parentToken = {});
    QJsonObject userJson(const QString &userId) const;
    QString allowedRedirect(const QString &requested) const;

    QString m_connection;
    QByteArray m_secret;
    int m_lifetime;
    std::function<QString()> m_baseUrl;
    std::function<void(const QString &, const QString &)> m_userCreated;
};

} // namespace navri::dev
