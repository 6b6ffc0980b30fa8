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
    co_return co_await pending().run<QVariantList>(key, [key, fetcher]() {
        return ProfessionalCacheManager::fetchOrCache<QVariantList>(key, fetcher);
    });
}

int DataFetchService::pendingCount()
{
    return pending().size();
}
