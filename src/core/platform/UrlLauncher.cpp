/*
 * Passes an address on only after canLaunch accepts it, to the installed handler if there is one
 * and otherwise to QDesktopServices.
 */
#include "UrlLauncher.h"

#include "core/utils/LogCategories.h"

#include <QDebug>
#include <QDesktopServices>

namespace {
UrlLauncher::Handler &handler()
{
    // An empty handler means the system browser is used.
    static UrlLauncher::Handler h;
    return h;
}
} // namespace

bool UrlLauncher::canLaunch(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool UrlLauncher::launch(const QUrl &url)
{
    if (!canLaunch(url)) {
        // User name and password are stripped so that they don't reach the log.
        qCWarning(lcPlatform).noquote() << "UrlLauncher - refused to open" << url.toString(QUrl::RemoveUserInfo);
        return false;
    }
    if (handler())
        return handler()(url);
    return QDesktopServices::openUrl(url);
}

void UrlLauncher::setHandlerForTesting(Handler h)
{
    handler() = std::move(h);
}
