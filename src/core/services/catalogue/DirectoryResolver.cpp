#include "DirectoryResolver.h"

#include <QCoroNetworkReply>
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gumbo.h>
#include <vector>

#include "core/AppException.h"
#include "core/platform/ReplyLimit.h"
#include "core/utils/LogCategories.h"

bool DirectoryResolver::hasVideoFileEnding(const QString &url)
{
    static const char *const endings[] = {".mp4", ".mkv", ".avi", ".mov"};
    for (const char *e : endings) {
        if (url.endsWith(QLatin1String(e), Qt::CaseSensitive))
            return true;
    }
    return false;
}

std::optional<QString> DirectoryResolver::firstVideoLink(const QByteArray &html, const QUrl &listingUrl)
{
    GumboOutput *output = gumbo_parse_with_options(&kGumboDefaultOptions, html.constData(),
                                                   size_t(html.size()));
    if (!output)
        return std::nullopt;
    std::optional<QString> found;
    // Depth-first, children in order: the document order of the elements.
    std::vector<const GumboNode *> stack{output->root};
    while (!stack.empty() && !found) {
        const GumboNode *node = stack.back();
        stack.pop_back();
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            continue;
        const GumboElement &element = node->v.element;
        if (element.tag == GUMBO_TAG_A) {
            if (const GumboAttribute *href = gumbo_get_attribute(&element.attributes, "href")) {
                const QString link = QString::fromUtf8(href->value);
                if (hasVideoFileEnding(link)) {
                    const QUrl resolved = listingUrl.resolved(QUrl(link));
                    const QString scheme = resolved.scheme().toLower();
                    // "///x.mkv" resolves to a web address without a host, which nothing can fetch.
                    if (resolved.isValid() && !resolved.host().isEmpty()
                        && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
                        found = resolved.toString(QUrl::FullyEncoded);
                }
            }
        }
        for (unsigned i = element.children.length; i > 0; --i)
            stack.push_back(static_cast<const GumboNode *>(element.children.data[i - 1]));
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return found;
}

QCoro::Task<std::optional<QString>> DirectoryResolver::resolveVideoFromDirectory(QString url)
{
    static QNetworkAccessManager *network = new QNetworkAccessManager();
    try {
        const QUrl listing(url);
        QNetworkRequest request(listing);
        request.setTransferTimeout(30000);
        // Web servers redirect a folder address without its trailing slash to the slash form;
        // redirects are followed (never from https to http).
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        // Deleted later: a reply that timed out resumes this coroutine from inside its own abort.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network->get(request),
                                                                        [](QNetworkReply *r) { r->deleteLater(); });
        ReplyLimit::watch(reply.get(), ReplyLimit::kDocumentBytes);
        co_await reply.get();
        if (ReplyLimit::exceeded(reply.get()))
            throw AppException(ReplyLimit::tooLargeMessage(ReplyLimit::kDocumentBytes, QStringLiteral("folder listing")));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) {
            if (status == 0)
                throw AppException(reply->errorString());
            co_return std::nullopt;
        }
        // The names in the listing are relative to the address it came from after any redirect.
        co_return firstVideoLink(ReplyLimit::body(reply.get()), reply->url());
    } catch (...) {
        qCWarning(lcVideo).noquote() << "Error fetching video file from directory:" << errorText(std::current_exception());
        co_return std::nullopt;
    }
}
