#include "DeepLinkService.h"

#include "core/utils/LogCategories.h"

#include <QDebug>
#include <QUrl>
#include <QUrlQuery>

DeepLinkService *DeepLinkService::instance()
{
    static DeepLinkService *service = new DeepLinkService();
    return service;
}

DeepLinkService::DeepLinkService(QObject *parent) : QObject(parent) {}

void DeepLinkService::initialize(const QString &initialLink)
{
    if (m_initialized)
        return;
    m_initialized = true;
    if (!initialLink.isEmpty())
        handleLink(initialLink);
    qCDebug(lcLinks).noquote() << "DeepLinkService - initialized";
}

void DeepLinkService::setPasswordResetHandler(ResetHandler handler)
{
    m_handler = std::move(handler);
}

void DeepLinkService::dispose()
{
    m_handler = nullptr;
    m_initialized = false;
}

namespace {
// A short, printable form of a link part for the log (never a token: only scheme, host, type).
QString shown(const QString &part)
{
    QString s = part.left(40);
    for (QChar &ch : s) {
        if (!ch.isPrint())
            ch = QLatin1Char('?');
    }
    return part.size() > 40 ? s + QStringLiteral("…") : s;
}
} // namespace

void DeepLinkService::handleLink(const QString &link)
{
    if (link.size() > kMaxLinkLength) {
        qCDebug(lcLinks).noquote() << "DeepLinkService - ignoring an over-long link (" << link.size() << "characters)";
        return;
    }
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) {
        qCDebug(lcLinks).noquote() << "DeepLinkService - ignoring a link that does not parse";
        return;
    }
    if (url.scheme() != QLatin1String("zorbex") || url.host() != QLatin1String("reset-password")) {
        qCDebug(lcLinks).noquote() << "DeepLinkService - not a password reset link (scheme" << shown(url.scheme())
                           << "host" << shown(url.host()) << ")";
        return;
    }
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    const QString type = query.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded);
    const bool hasAccess = query.hasQueryItem(QStringLiteral("access_token"));
    const bool hasRefresh = query.hasQueryItem(QStringLiteral("refresh_token"));
    if (type != QLatin1String("recovery") || !hasAccess || !hasRefresh) {
        qCDebug(lcLinks).noquote() << "DeepLinkService - invalid reset link parameters (type" << shown(type) << ")";
        return;
    }
    if (!m_handler) {
        qCDebug(lcLinks).noquote() << "DeepLinkService - no password reset handler registered; link dropped";
        return;
    }
    qCDebug(lcLinks).noquote() << "DeepLinkService - password reset link received";
    m_handler(query.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded),
              query.queryItemValue(QStringLiteral("refresh_token"), QUrl::FullyDecoded));
}
