#pragma once

#include "HttpTypes.h"

#include <QString>
#include <atomic>
#include <memory>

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
    // Files go out at no more than this many bytes a second (0: full speed), also those under way.
    void setThrottle(qint64 bytesPerSecond) { m_throttle->store(qMax<qint64>(0, bytesPerSecond)); }
    qint64 throttle() const { return m_throttle->load(); }

private:
    bool authorized(const HttpRequest &request) const;
    HttpResponse listing(const QString &dir, const QString &urlPath) const;

    QString m_root;
    QString m_prefix;
    QString m_user;
    QString m_password;
    bool m_requireAuth;
    std::shared_ptr<std::atomic<qint64>> m_throttle = std::make_shared<std::atomic<qint64>>(0);
};

} // namespace navri::dev
