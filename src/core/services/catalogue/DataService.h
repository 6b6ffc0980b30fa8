#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

class BackendClient;

// The catalogue reader of the screens. Each operation names one backend query, its cache key
// and its freshness rule, and runs it through UnifiedCacheManager::cacheOrFetch. Identical
// requests in flight at the same time share one query (one pending table for all operations).
// Failures of the backend and of the cache reach the caller unchanged (and every caller that
// joined the same request).
//
// Lists are lists of records (each a QVariantMap).
class DataService
{
public:
    static constexpr qint64 kHourMs = 60LL * 60 * 1000;

    // movies "*, vjs(name)", published, vj_id set, newest first; 24 h, content check.
    static QCoro::Task<QVariantList> fetchTranslatedMovies();
    // The same on series.
    static QCoro::Task<QVariantList> fetchTranslatedSeries();
    // The same rows as fetchTranslatedMovies / fetchTranslatedSeries from "movies" or "series",
    // always from the backend: no cache, no merging with a request in flight.
    static QCoro::Task<QVariantList> readTranslatedTable(QString table);
    // movies "*, vjs(name)", published, exclusive_from_navri_movies, newest first; 24 h, check.
    static QCoro::Task<QVariantList> fetchExclusiveMovies();
    // series "*, vjs(name)", published, exclusive_from_navri, newest first; 24 h, check.
    static QCoro::Task<QVariantList> fetchExclusiveSeries();
    // vjs "*" by name ascending; 24 h, check.
    static QCoro::Task<QVariantList> fetchVJs();
    // genres "*" by name descending; 7 days, no check.
    static QCoro::Task<QVariantList> fetchGenres();
    // "*" of table "movies" (kind "movies"), "series" (kind "series") or "vjs" (any other kind)
    // where genre_ids contains the genre id. Always asks the backend; the stored copy answers
    // only when the backend fails. Key: kind + "_genre_" + genre id.
    static QCoro::Task<QVariantList> fetchContentByGenre(QString genreId, QString contentType);
    // profiles "*" where id = user id, at most one row; nothing when there is none (cached too,
    // for 12 hours in memory).
    static QCoro::Task<std::optional<QVariantMap>> fetchUserProfile(QString userId);
    // The trimmed query; an empty one yields an empty list at once. No search kind has a backend
    // query, so every search yields an empty list.
    static QCoro::Task<QVariantList> searchContent(QString query, QString searchType);

    static QString contentByGenreKey(const QString &genreId, const QString &contentType)
    {
        return contentType + QStringLiteral("_genre_") + genreId;
    }
    static QString userProfileKey(const QString &userId) { return QStringLiteral("profile_data_") + userId; }

    // Tests: requests in flight, and the client the queries go to (default: the process-wide one).
    static int pendingCount();
    static void setClientForTesting(BackendClient *client);

private:
    template<typename T>
    static QCoro::Task<T> handleRequest(QString cacheKey, std::function<QCoro::Task<T>()> fetch, bool refresh,
                                        bool checkContentChange = false,
                                        std::optional<qint64> customExpiration = std::nullopt);
    static BackendClient *client();
};
