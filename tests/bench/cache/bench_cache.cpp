// cacheOrFetch of the translated movie list of a large catalogue (10000 titles by default,
// NAVRI_BENCH_TITLES to change): a memory hit, a disk hit, and the plain JSON decode of the same
// bytes side by side; then the parts of a disk hit and the two ways of writing a fetched list.
// The process uses the app's malloc settings. Reports only.
#include "core/AppException.h"
#include "core/backend/BackendClient.h"
#include "core/cache/UnifiedCacheManager.h"
#include "core/platform/MemoryPolicy.h"
#include "core/services/catalogue/DataService.h"

#include <DevServer.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>
#include <benchmark/benchmark.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

namespace {

const QString kKey = QStringLiteral("movies_content_translated");
QByteArray g_listJson;
QVariantList g_list; // the list as fetched

QCoro::Task<QVariantList> mustNotFetch()
{
    throw AppException(QStringLiteral("the benchmark expected a cache hit"));
    co_return QVariantList();
}

QVariantList cachedRead()
{
    return QCoro::waitFor(UnifiedCacheManager::cacheOrFetch<QVariantList>(kKey, [] { return mustNotFetch(); }));
}

void BM_MemoryHit(benchmark::State &state)
{
    cachedRead();
    for (auto _ : state)
        benchmark::DoNotOptimize(cachedRead());
}

void BM_DiskHit(benchmark::State &state)
{
    for (auto _ : state) {
        UnifiedCacheManager::clearMemory();
        benchmark::DoNotOptimize(cachedRead());
    }
}

void BM_RawJsonDecode(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(g_listJson));
    state.SetBytesProcessed(int64_t(state.iterations()) * g_listJson.size());
}

void BM_RawJsonDecodeToVariants(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(g_listJson).array().toVariantList());
}

// The parts of a disk hit: the stored text out of SQLite, and its decoding.
void BM_StoredText(benchmark::State &state)
{
    Box *box = UnifiedCacheManager::dataBox();
    const QString sk = UnifiedCacheManager::storageKey(kKey);
    QByteArray text;
    for (auto _ : state)
        benchmark::DoNotOptimize(box->getEncoded(sk, &text));
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}

void BM_StoredTextDecode(benchmark::State &state)
{
    QByteArray text;
    UnifiedCacheManager::dataBox()->getEncoded(UnifiedCacheManager::storageKey(kKey), &text);
    for (auto _ : state)
        benchmark::DoNotOptimize(Box::decodeVariant(text));
}

// The backend client's decoding of the same text (the disk read adds the checks that keep its
// result equal to what QJsonDocument gives).
void BM_StoredTextBackendDecode(benchmark::State &state)
{
    QByteArray text;
    UnifiedCacheManager::dataBox()->getEncoded(UnifiedCacheManager::storageKey(kKey), &text);
    for (auto _ : state)
        benchmark::DoNotOptimize(BackendClient::decodeJson(text));
}

// The former read: the stored text through QJsonValue (the conversion to QVariant comes on top).
void BM_BoxGetAsQJsonValue(benchmark::State &state)
{
    Box *box = UnifiedCacheManager::dataBox();
    const QString sk = UnifiedCacheManager::storageKey(kKey);
    for (auto _ : state)
        benchmark::DoNotOptimize(box->get(sk));
}

// Writing a fetched list (also the text the content hash is taken of): through QJsonArray and
// QJsonDocument as before, and straight from the QVariant.
void BM_EncodeThroughQJson(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Box::encode(QJsonArray::fromVariantList(g_list)));
}

void BM_EncodeVariant(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Box::encodeVariant(g_list));
}

} // namespace

BENCHMARK(BM_MemoryHit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DiskHit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawJsonDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawJsonDecodeToVariants)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredTextDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredTextBackendDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BoxGetAsQJsonValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeThroughQJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeVariant)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    MemoryPolicy::apply(); // as the program's entry does
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QTemporaryDir root;
    qputenv("NAVRI_DATA_DIR", root.path().toUtf8());
    QTemporaryDir serverDir;
    navri::dev::DevServer server;
    navri::dev::DevServerOptions options;
    options.dataDir = serverDir.path();
    options.seed = QStringLiteral("large");
    options.largeCount = qEnvironmentVariableIsSet("NAVRI_BENCH_TITLES") ? qEnvironmentVariableIntValue("NAVRI_BENCH_TITLES")
                                                                         : 10000;
    QString error;
    if (!server.start(options, &error)) {
        std::fprintf(stderr, "stand-in backend did not start: %s\n", qPrintable(error));
        return 1;
    }
    QCoro::waitFor(BackendClient::instance()->initialize(server.baseUrl(), server.anonKey()));
    const QVariantList movies = QCoro::waitFor(DataService::fetchTranslatedMovies());
    g_list = movies;
    g_listJson = QJsonDocument(QJsonArray::fromVariantList(movies)).toJson(QJsonDocument::Compact);
    std::printf("catalogue: %d titles seeded, %lld in the translated movie list, %.1f MB of JSON\n",
                options.largeCount, qlonglong(movies.size()), g_listJson.size() / 1e6);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
