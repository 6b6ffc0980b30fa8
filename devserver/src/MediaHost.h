#pragma once

#include "HttpTypes.h"

#include <QString>

namespace navri::dev {

// A static file host: HTTP Basic credentials (unless open), HEAD, GET with a single
// byte range, and autoindex-style HTML listings for folders. Files are streamed from
// disk; paths are confined to the root folder.
class MediaHost
{
public:
    MediaHost(const QString &rootDir, const QString &urlPrefix, const QString &user, const QString &password,
              bool requireAuth)
        : m_root(rootDir), m_prefix(urlPrefix), m_user(user), m_password(password), m_requireAuth(requireAuth) {}

    // `subPath` is the decoded path after the prefix, starting with '/' or empty.
    HttpResponse handle(const HttpRequest &request, const QString &subPath) const;

private:
    bool authorized(const HttpRequest &request) const;
    HttpResponse listing(const QString &dir, const QString &urlPath) const;

    QString m_root;
    QString m_prefix;
    QString m_user;
    QString m_password;
    bool m_requireAuth;
};

} // namespace navri::dev
