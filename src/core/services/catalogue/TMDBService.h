#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

// Client of The Movie Database API (version 3): videos, details, search and discover. Stateless;
// callers may make one per request. Every request is a plain GET with `api_key` and
// `language=en-US`; nothing is cached here.
class TMDBService
{
public:
    // The "results" of /{movie|tv}/{id}/videos ("movie" selects movies, anything else TV).
    // Never fails: a failure is logged and gives an empty list.
    QCoro::Task<QVariantList> getVideos(qint64 tmdbId, QString kind);

    // Movie details with credits, images, similar titles and videos; when the movie request does
    // not answer 200, the TV details (with seasons) instead; null when neither does. Transport
    // failures are passed on to the caller.
    QCoro::Task<std::optional<QVariantMap>> fetchMovieDetails(qint64 tmdbId);

    // A title search ("tv" selects TV, anything else movies), or the popular list when the title
    // is null or empty. Non-200 answers give an empty list; transport failures reach the caller.
    QCoro::Task<QVariantList> discover(std::optional<QString> title, QString kind);

    // The request addresses (tests, logs): parameters in the order the API is called with.
    static QUrl videosUrl(qint64 tmdbId, const QString &kind);
    static QUrl movieDetailsUrl(qint64 tmdbId);
    static QUrl tvDetailsUrl(qint64 tmdbId);
    static QUrl discoverUrl(const std::optional<QString> &title, const QString &kind);

    struct Response
    {
        int status = 0;
        QByteArray body;
    };
    // One GET; throws AppException when no whole HTTP answer arrived within the time limit.
    static QCoro::Task<Response> get(QUrl url);

    // The time limit of every request (30 s, as the backend's); tests shorten it.
    static int timeoutMs() { return s_timeoutMs; }
    static void setTimeoutMs(int ms) { s_timeoutMs = ms; }

private:
    static inline int s_timeoutMs = 30000;
};
