#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariantList>
#include <functional>

// Fetches lists through the priority cache (4-hour freshness), merging identical requests in
// flight. Used by the VJ list screen.
class DataFetchService
{
public:
    using Fetcher = std::function<QCoro::Task<QVariantList>()>;

    // Cache key "movie_data_" + name.
    static QCoro::Task<QVariantList> fetchMovieData(QString name, Fetcher fetcher);

    static QString cacheKey(const QString &name) { return QStringLiteral("movie_data_") + name; }
    static int pendingCount();
};
