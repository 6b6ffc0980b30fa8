// A stand-in for the app in the middle of its writes, to be killed at any moment: it writes the
// stores the app writes, over and over, and prints "<store> <n>" on stdout once write n of that
// store is on disk. The preferences store writes behind the caller, so the stores kept in it
// (preferences, continue watching, download state) count as written once sync() has returned.
// The data root is NAVRI_DATA_DIR. With "hold-checkpoints" after the first write's number, the
// box store never checkpoints, so every cache write it finishes is in the WAL file alone.
#include "core/cache/UnifiedCacheManager.h"
#include "core/platform/BoxStore.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/downloads/ActiveDownloadManager.h"
#include "core/services/downloads/DownloadPersistenceService.h"
#include "core/services/watching/ContinueWatchingService.h"

#include <QCoreApplication>
#include <QTimer>
#include <climits>
#include <cstdio>

namespace {

void done(const char *store, qint64 n)
{
    std::printf("%s %lld\n", store, static_cast<long long>(n));
    std::fflush(stdout);
}

// For the stores the preferences store keeps: reported once sync() has put them on disk.
void durable(const char *store, qint64 n)
{
    if (PreferencesStore::instance().sync())
        done(store, n);
}

// A catalogue-sized value: large enough that a write takes a while.
QVariantList catalogue(qint64 n)
{
    QVariantList rows;
    for (int i = 0; i < 400; ++i)
        rows.append(QVariantMap{{QStringLiteral("n"), n},
                                {QStringLiteral("id"), i},
                                {QStringLiteral("title"), QStringLiteral("Title %1 of write %2").arg(i).arg(n)},
                                {QStringLiteral("description"), QString(200, QLatin1Char('x'))}});
    return rows;
}

QCoro::Task<> writeForever(qint64 first)
{
    co_await UnifiedCacheManager::initialize();
    std::printf("ready\n");
    std::fflush(stdout);
    for (qint64 n = first;; ++n) {
        co_await UnifiedCacheManager::cacheOrFetch<QVariantList>(
            QStringLiteral("crash_catalogue"), [n]() -> QCoro::Task<QVariantList> { co_return catalogue(n); }, true);
        done("box", n);

        PreferencesStore::instance().setString(QStringLiteral("crash_counter"), QString::number(n));
        durable("prefs", n);

        co_await ContinueWatchingService::instance()->updateMovieProgress(
            QStringLiteral("crash-film"), QStringLiteral("Crash film"), std::nullopt, std::nullopt, std::nullopt,
            std::nullopt, 60 + n, 10000000, std::nullopt);
        durable("cw", n);

        ActiveDownload download;
        download.id = QStringLiteral("crash-download");
        download.title = QStringLiteral("Crash download");
        download.type = QStringLiteral("movie");
        download.taskId = QString::number(n);
        ActiveDownloadManager::instance()->put(download);
        co_await DownloadPersistenceService::saveActiveDownloadState();
        durable("dl", n);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 first = argc > 1 ? QByteArray(argv[1]).toLongLong() : 0;
    if (argc > 2 && qstrcmp(argv[2], "hold-checkpoints") == 0)
        BoxStore::setDefaultCheckpointDelays(INT_MAX, INT_MAX);
    QTimer::singleShot(0, [first] { writeForever(first); });
    return app.exec();
}
