#include "DataFetchService.h"

#include "core/cache/ProfessionalCacheManager.h"
#include "core/cache/RequestMerger.h"

namespace {
RequestMerger &pending()
{
    static RequestMerger merger;
    return merger;
}
} // namespace

QCoro::Task<QVariantList> DataFetchService::fetchMovieData(QString name, Fetcher fetcher)
{
    const QString key = cacheKey(name);
    // Not a coroutine: the lambda is built in a plain function and copied into run()'s frame.
    return pending().run<QVariantList>(key, [key, fetcher]() {
        return ProfessionalCacheManager::fetchOrCache<QVariantList>(key, fetcher);
    });
}

int DataFetchService::pendingCount()
{
    return pending().size();
}
