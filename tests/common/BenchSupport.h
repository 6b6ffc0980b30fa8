#pragma once

// Shared pieces of the benchmarks that drive the app against the stand-in's large catalogue.
#include "BenchRuns.h"
#include "TestSupport.h"

#include "core/cache/ProfessionalCacheManager.h"
#include "core/cache/UnifiedCacheManager.h"
#include "core/platform/AppConfig.h"
#include "core/services/account/AuthService.h"
#include "core/services/device/ConnectivityService.h"
#include "core/services/gateway/SupabaseService.h"
#include "player/PlaybackEngine.h"

#include <QDir>
#include <chrono>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace BenchSupport {

// The longest time the event loop did not run a 2 ms timer. NAVRI_BENCH_TRACE=1 prints each
// stall of 30 ms or more, to match against the log. While it measures, the benchmark waits with
// TestSupport::waitUntil or turnEventLoop, never with QTest::qWait, whose sleeps between event
// passes would count as the app's stalls.
struct StallMeter
{
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    StallMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            const qint64 stall = now - last - 2;
            longest = qMax(longest, stall);
            static const bool trace = qEnvironmentVariableIntValue("NAVRI_BENCH_TRACE") == 1;
            if (trace && stall >= 30)
                qInfo("stall %lld ms (ended at %.3f s of the monotonic clock)", stall,
                      std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count());
            last = now;
        });
    }
    void start() { clock.start(); last = 0; longest = 0; timer.start(); }
    void stop() { timer.stop(); }
};

// Starts the stand-in as a process of its own (its work is not counted with the app's), its data
// in `root`, seeded by `seed` ("demo", or "large" and a count), and loads the app settings it
// writes. Gives the demo account's e-mail and password.
inline bool startStandIn(const QString &program, const QStringList &seed, const QString &root, QProcess &server,
                         QString *email, QString *password)
{
    const QDir dir(root);
    const QString ini = dir.filePath(QStringLiteral("navri.ini"));
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(program, QStringList{QStringLiteral("--data-dir"), dir.filePath(QStringLiteral("data")),
                                      QStringLiteral("--seed")}
                              + seed + QStringList{QStringLiteral("--write-app-config"), ini});
    QString output;
    if (!TestSupport::waitUntil([&] {
            output += QString::fromUtf8(server.readAll());
            return output.contains(QStringLiteral("Demo account: "));
        }, 600000)) {
        std::fprintf(stderr, "stand-in did not start:\n%s\n", qPrintable(output));
        return false;
    }
    const QString account = output.section(QStringLiteral("Demo account: "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
    *email = account.section(QStringLiteral(" / "), 0, 0);
    *password = account.section(QStringLiteral(" / "), 1);
    QString error;
    if (!AppConfig::instance().loadFile(ini, &error)) {
        std::fprintf(stderr, "settings: %s\n", qPrintable(error));
        return false;
    }
    return true;
}

// Starts the stand-in (its own process) with its demo catalogue in `root` and signs in to its
// account the way the app does before its window opens: the playback engine, the backend client,
// connectivity and the auth service set up, then the sign-in.
inline bool startSignedInDemo(const QString &program, const QString &root, QProcess &server)
{
    QString email, password;
    if (!startStandIn(program, {QStringLiteral("demo")}, root, server, &email, &password))
        return false;
    PlaybackEngine::initialize();
    TestSupport::run(SupabaseService::initialize());
    TestSupport::run(ConnectivityService::instance()->initialize());
    TestSupport::run(AuthService::instance()->initialize());
    TestSupport::run(AuthService::instance()->signIn(email, password));
    return true;
}

// Starts the stand-in (its own process) seeded with `titles` titles, loads its app settings,
// starts the caches and the backend client and signs in to its account. The seeded data lives
// in NAVRI_BENCH_SERVER_DIR when set (kept between runs), else in `tempDir`.
// `extra` adds options of the stand-in (e.g. "--watch-history", "2000").
inline bool startLargeStandIn(const QString &program, int titles, QProcess &server, const QTemporaryDir &tempDir,
                              const QStringList &extra = {})
{
    const QString root = qEnvironmentVariableIsSet("NAVRI_BENCH_SERVER_DIR") ? qEnvironmentVariable("NAVRI_BENCH_SERVER_DIR")
                                                                              : tempDir.path();
    QString email, password;
    if (!startStandIn(program, QStringList{QStringLiteral("large"), QString::number(titles)} + extra, root, server, &email,
                      &password))
        return false;
    TestSupport::run(UnifiedCacheManager::initialize());
    TestSupport::run(ProfessionalCacheManager::initialize());
    TestSupport::run(SupabaseService::initialize());
    TestSupport::run(SupabaseService::signIn(email, password));
    return true;
}

} // namespace BenchSupport
