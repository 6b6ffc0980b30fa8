#pragma once

#include "HttpTypes.h"

#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>

namespace navri::dev {

// The movie database API v3 under /3/ and its image service under /t/p/{size}/{file}.
// Titles live in the table tmdb_titles (kind "movie" or "tv", id, title, popularity, details JSON).
class TmdbApi
{
public:
    TmdbApi(const QString &connectionName, const QString &apiKey, const QString &imageDir)
        : m_connection(connectionName), m_apiKey(apiKey), m_imageDir(imageDir) {}

    static QStringList createStatements();

    HttpResponse handle(const HttpRequest &request, const QString &subPath) const;
    HttpResponse image(const HttpRequest &request, const QString &subPath) const;

private:
    QSqlDatabase db() const { return QSqlDatabase::database(m_connection, false); }
    QJsonObject details(const QString &kind, qint64 id, bool *found) const;
    QJsonObject listEntry(const QString &kind, const QJsonObject &details) const;
    QJsonObject similar(const QString &kind, const QJsonObject &details) const;
    HttpResponse list(const HttpRequest &req, const QString &kind, const QString &query) const;

    QString m_connection;
    QString m_apiKey;
    QString m_imageDir;
};

} // namespace navri::dev
