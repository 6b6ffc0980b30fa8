/*
 * Builds the TMDB addresses, fetches them and turns the JSON answers into Qt variants. Each lookup
 * takes its address from one of the static URL builders, awaits get() for status and body, and
 * hands a 200 body to decode() or resultsOf(). get() throws when no complete answer arrives and
 * decode() throws on bad JSON; getVideos() turns both into an empty list, while
 * fetchMovieDetails() and discover() let them through. The requests share one network manager,
 * created on first use.
 */
#include "TMDBService.h"

#include "core/AppException.h"
#include "core/platform/AppConfig.h"
#include "core/platform/ReplyLimit.h"
#include "core/utils/LogCategories.h"
#include "core/utils/Urls.h"

#include <QCoroNetworkReply>
#include <QDebug>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <memory>

namespace {

const QString tag = QStringLiteral("TMDBService -");

// The manager belongs to the thread that makes the first call, and requests have to be started
// from that same thread.
QNetworkAccessManager &network()
{
    static QNetworkAccessManager manager;
    return manager;
}

// Builds {base}{path}?k=v&… with every value percent-encoded as one query component.
QUrl buildUrl(const QString &path, const QList<std::pair<QString, QString>> &params)
{
    // Assembled as encoded bytes, so that fromEncoded() takes the escapes as they stand. A query
    // of "Tom & Jerry" goes in as Tom%20%26%20Jerry, so its "&" cannot start a new parameter.
    QByteArray encoded = Urls::join(AppConfig::instance().tmdbApiBaseUrl(), path).toUtf8();
    char separator = '?';
    for (const auto &[key, value] : params) {
        encoded += separator;
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        separator = '&';
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QString apiKey()
{
    return AppConfig::instance().tmdbApiKey();
}

// An empty body throws too, since it is not valid JSON. A top-level array passes, but toMap() in
// the callers then gives an empty map.
QVariant decode(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw AppException(QStringLiteral("Invalid JSON from TMDB: ") + error.errorString());
    return doc.toVariant();
}

// A missing "results" gives an empty list. An entry that is not an object stays in the list as an
// empty map, so callers must expect maps without the usual keys.
QVariantList resultsOf(const QByteArray &body)
{
    const QVariantMap map = decode(body).toMap();
    QVariantList out;
    for (const QVariant &entry : map.value(QStringLiteral("results")).toList())
        out.append(QVariantMap(entry.toMap()));
    return out;
}

} // namespace

QUrl TMDBService::videosUrl(qint64 tmdbId, const QString &kind)
{
    const QString type = kind == QLatin1String("movie") ? QStringLiteral("movie") : QStringLiteral("tv");
    return buildUrl(QStringLiteral("/%1/%2/videos").arg(type).arg(tmdbId),
                    {{QStringLiteral("api_key"), apiKey()}, {QStringLiteral("language"), QStringLiteral("en-US")}});
}

QUrl TMDBService::movieDetailsUrl(qint64 tmdbId)
{
    return buildUrl(QStringLiteral("/movie/%1").arg(tmdbId),
                    {{QStringLiteral("api_key"), apiKey()},
                     {QStringLiteral("language"), QStringLiteral("en-US")},
                     {QStringLiteral("append_to_response"), QStringLiteral("credits,images,similar,videos")}});
}

QUrl TMDBService::tvDetailsUrl(qint64 tmdbId)
{
    return buildUrl(QStringLiteral("/tv/%1").arg(tmdbId),
                    {{QStringLiteral("api_key"), apiKey()},
                     {QStringLiteral("language"), QStringLiteral("en-US")},
                     {QStringLiteral("append_to_response"), QStringLiteral("credits,images,similar,videos,seasons")}});
}

// The fallback kind is the reverse of the one in videosUrl(): "series" would search movies here
// but ask for TV videos there.
QUrl TMDBService::discoverUrl(const std::optional<QString> &title, const QString &kind)
{
    const QString type = kind == QLatin1String("tv") ? QStringLiteral("tv") : QStringLiteral("movie");
    if (title && !title->isEmpty())
        return buildUrl(QStringLiteral("/search/") + type,
                        {{QStringLiteral("api_key"), apiKey()},
                         {QStringLiteral("language"), QStringLiteral("en-US")},
                         {QStringLiteral("query"), *title},
                         {QStringLiteral("include_adult"), QStringLiteral("false")},
                         {QStringLiteral("page"), QStringLiteral("1")}});
    return buildUrl(QStringLiteral("/discover/") + type,
                    {{QStringLiteral("api_key"), apiKey()},
                     {QStringLiteral("language"), QStringLiteral("en-US")},
                     {QStringLiteral("sort_by"), QStringLiteral("popularity.desc")},
                     {QStringLiteral("include_adult"), QStringLiteral("false")},
                     {QStringLiteral("include_video"), QStringLiteral("false")},
                     {QStringLiteral("page"), QStringLiteral("1")}});
}

QCoro::Task<TMDBService::Response> TMDBService::get(QUrl url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Without a limit a server that never answers would hold the details page's loading forever.
    request.setTransferTimeout(timeoutMs());
    // Deleted later: a reply that timed out resumes this coroutine from inside its own abort.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network().get(request),
                                                                    [](QNetworkReply *r) { r->deleteLater(); });
    // Set up before the wait, so that the size limit covers the body while it arrives.
    ReplyLimit::watch(reply.get(), ReplyLimit::kCatalogueBytes);
    co_await reply.get();
    // Tested before the general error check, so that an oversized answer gets its own message.
    // url.path() leaves out the query, and with it the api_key.
    if (ReplyLimit::exceeded(reply.get()))
        throw AppException(QStringLiteral("TMDB request failed: ")
                           + ReplyLimit::tooLargeMessage(ReplyLimit::kCatalogueBytes, url.path()));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No answer, or one cut short (closed or timed out before the promised length arrived).
    const QNetworkReply::NetworkError error = reply->error();
    // Qt numbers connection and proxy errors below ContentAccessDenied (201). A 404 arrives as
    // ContentNotFoundError (203) and is returned as a Response for the caller to judge, while a
    // timeout, OperationCanceledError (5), throws even if the status had already come in.
    if (!status.isValid() || (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied))
        throw AppException(QStringLiteral("TMDB request failed: ") + reply->errorString());
    co_return Response{status.toInt(), ReplyLimit::body(reply.get())};
}

QCoro::Task<QVariantList> TMDBService::getVideos(qint64 tmdbId, QString kind)
{
    try {
        const Response r = co_await get(videosUrl(tmdbId, kind));
        if (r.status != 200) {
            qCDebug(lcVideo).noquote() << tag << "videos answered" << r.status << "for" << kind << tmdbId;
            co_return QVariantList();
        }
        // Bad JSON throws inside this try, so it ends as an empty list just like a failed request.
        co_return resultsOf(r.body);
    } catch (...) {
        qCWarning(lcVideo).noquote() << tag << "Error fetching videos from TMDB:" << errorText(std::current_exception());
        co_return QVariantList();
    }
}

// Only a status other than 200 leads on to the TV request. A transport failure or bad JSON in the
// movie answer throws at once, and TV is not tried.
QCoro::Task<std::optional<QVariantMap>> TMDBService::fetchMovieDetails(qint64 tmdbId)
{
    const Response movie = co_await get(movieDetailsUrl(tmdbId));
    if (movie.status == 200)
        co_return decode(movie.body).toMap();
    qCDebug(lcVideo).noquote() << tag << "movie details answered" << movie.status << "- trying TV for" << tmdbId;
    const Response tv = co_await get(tvDetailsUrl(tmdbId));
    if (tv.status == 200)
        co_return decode(tv.body).toMap();
    co_return std::nullopt;
}

QCoro::Task<QVariantList> TMDBService::discover(std::optional<QString> title, QString kind)
{
    const Response r = co_await get(discoverUrl(title, kind));
    if (r.status != 200) {
        qCDebug(lcVideo).noquote() << tag << "search answered" << r.status;
        co_return QVariantList();
    }
    co_return resultsOf(r.body);
}
