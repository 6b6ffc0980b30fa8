#pragma once

// Password recovery through the stand-in: its mailbox and the website's turn of the e-mailed
// link into the app's link.
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace TestSupport {

// One GET without following redirects; the body, and the Location header when asked for.
inline QByteArray httpGet(const QString &url, QByteArray *location = nullptr)
{
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(url)};
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = nam.get(req);
    waitUntil([reply] { return reply->isFinished(); });
    if (location)
        *location = reply->rawHeader("Location");
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

// The recovery e-mails the stand-in at `baseUrl` "sent" to `email`.
inline QJsonArray mailbox(const QString &baseUrl, const QString &email)
{
    return QJsonDocument::fromJson(httpGet(baseUrl + "/_dev/mailbox?email=" + QUrl::toPercentEncoding(email))).array();
}

// What the website's /reset-password page does with the last e-mailed link: follow it and turn
// the tokens of the answer's fragment into the app's link. Empty when the site would show an
// error instead.
inline QString appLinkFromMail(const QString &baseUrl, const QString &email)
{
    const QJsonArray mails = mailbox(baseUrl, email);
    if (mails.isEmpty())
        return {};
    QByteArray location;
    httpGet(mails.last().toObject().value("link").toString(), &location);
    const QUrl landing(QString::fromUtf8(location));
    if (!landing.toString().startsWith(baseUrl + "/reset-password"))
        return {};
    const QUrlQuery fragment(landing.fragment());
    if (fragment.hasQueryItem("error") || fragment.queryItemValue("type") != "recovery")
        return {};
    // The page's own script builds the same link; check it is the page the link leads to.
    if (!httpGet(landing.toString(QUrl::RemoveFragment)).contains("zorbex://reset-password?access_token="))
        return {};
    QUrlQuery q;
    q.addQueryItem("access_token", QUrl::toPercentEncoding(fragment.queryItemValue("access_token", QUrl::FullyDecoded)));
    q.addQueryItem("refresh_token", QUrl::toPercentEncoding(fragment.queryItemValue("refresh_token", QUrl::FullyDecoded)));
    q.addQueryItem("type", "recovery");
    return "zorbex://reset-password?" + q.toString(QUrl::FullyEncoded);
}

} // namespace TestSupport
