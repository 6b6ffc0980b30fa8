#include "DataService.h"

#include "core/backend/BackendClient.h"
#include "core/backend/BackendQueries.h"
#include "core/cache/RequestMerger.h"
#include "core/cache/UnifiedCacheManager.h"

namespace {

RequestMerger &pending()
{
    static RequestMerger merger;
    return merger;
}

BackendClient *s_client = nullptr;

} // namespace

BackendClient *DataService::client()
{
    return s_client ? s_client : BackendClient::instance();
}

void DataService::setClientForTesting(BackendClient *client)
{
    s_client = client;
}

int DataService::pendingCount()
{
    return pending().size();
}

template<typename T>
QCoro::Task<T> DataService::handleRequest(QString cacheKey, std::function<QCoro::Task<T>()> fetch, bool refresh,
                                          bool checkContentChange, std::optional<qint64> customExpiration)
{
    // Not a coroutine: the lambda is built in a plain function and copied into run()'s frame.
    return pending().run<T>(cacheKey, [=]() {
        return UnifiedCacheManager::cacheOrFetch<T>(cacheKey, fetch, refresh, customExpiration, checkContentChange);
    });
}

QCoro::Task<QVariantList> DataService::fetchTranslatedMovies()
{
    return handleRequest<QVariantList>(
        QStringLiteral("movies_content_translated"),
        [] {
            return BackendQueries::translatedTitles(client(), QStringLiteral("movies")).list();
        },
        false, true, 24 * kHourMs);
}

QCoro::Task<QVariantList> DataService::fetchTranslatedSeries()
{
    return handleRequest<QVariantList>(
        QStringLiteral("series_content_translated"),
        [] {
            return BackendQueries::translatedTitles(client(), QStringLiteral("series")).list();
        },
        false, true, 24 * kHourMs);
}

QCoro::Task<QVariantList> DataService::readTranslatedTable(QString table)
{
    return BackendQueries::translatedTitles(client(), table).list();
}

QCoro::Task<QVariantList> DataService::fetchExclusiveMovies()
{
    return handleRequest<QVariantList>(
        QStringLiteral("movies_content_exclusive"),
        [] {
            return BackendQueries::flaggedTitles(client(), QStringLiteral("movies"),
                                                 QStringLiteral("exclusive_from_navri_movies")).list();
        },
        false, true, 24 * kHourMs);
}

QCoro::Task<QVariantList> DataService::fetchExclusiveSeries()
{
    return handleRequest<QVariantList>(
        QStringLiteral("series_content_exclusive"),
        [] {
            return BackendQueries::flaggedTitles(client(), QStringLiteral("series"), QStringLiteral("exclusive_from_navri"))
                .list();
        },
        false, true, 24 * kHourMs);
}

QCoro::Task<QVariantList> DataService::fetchVJs()
{
    return handleRequest<QVariantList>(
        QStringLiteral("vjs_content_all"),
        [] {
            return client()->from(QStringLiteral("vjs")).select(QStringLiteral("*"))
                .order(QStringLiteral("name"), QueryBuilder::Ascending).list();
        },
        false, true, 24 * kHourMs);
}

QCoro::Task<QVariantList> DataService::fetchGenres()
{
    return handleRequest<QVariantList>(
        QStringLiteral("genres_data_all"),
        [] {
            return client()->from(QStringLiteral("genres")).select(QStringLiteral("*"))
                .order(QStringLiteral("name"), QueryBuilder::Descending).list();
        },
        false, false, 7 * 24 * kHourMs);
}

QCoro::Task<QVariantList> DataService::fetchContentByGenre(QString genreId, QString contentType)
{
    const QString table = contentType == QLatin1String("movies")   ? QStringLiteral("movies")
                        : contentType == QLatin1String("series") ? QStringLiteral("series")
                                                                  : QStringLiteral("vjs");
    return handleRequest<QVariantList>(
        contentByGenreKey(genreId, contentType),
        [table, genreId] {
            return client()->from(table).select(QStringLiteral("*"))
                .contains(QStringLiteral("genre_ids"), QStringList{genreId}).list();
        },
        true, true, 24 * kHourMs);
}

QCoro::Task<std::optional<QVariantMap>> DataService::fetchUserProfile(QString userId)
{
    return handleRequest<std::optional<QVariantMap>>(
        userProfileKey(userId),
        [userId] {
            return client()->from(QStringLiteral("profiles")).select(QStringLiteral("*"))
                .eq(QStringLiteral("id"), userId).maybeSingle();
        },
        false, false, 12 * kHourMs);
}

QCoro::Task<QVariantList> DataService::searchContent(QString query, QString searchType)
{
    Q_UNUSED(searchType);
    if (query.trimmed().isEmpty())
        co_return QVariantList();
    co_return QVariantList();
}
