// How long the backend client takes to turn the movie list of a large catalogue into
// ContentRecords, against a bare QJsonDocument::fromJson of the same bytes, both under the app's
// malloc settings. Goal: ratio ≤ 1.0. Reports; never fails on a time.

#include "BenchRuns.h"

#include <DevServer.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/platform/MemoryPolicy.h"
#include "core/utils/JsonDecoder.h"
#include "core/utils/TypeUtils.h"

namespace {

// `f` answers whether the run decoded the rows; a run that did not is counted as failed.
template<typename F>
BenchSupport::Runs<double> timeRuns(int runs, F &&f)
{
    BenchSupport::Runs<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const bool ok = f();
        const double ms = t.nsecsElapsed() / 1e6;
        times.add(ok ? ms : -1);
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    MemoryPolicy::apply(); // as the program's entry does
    QCoreApplication app(argc, argv);
    const int titles = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    QTemporaryDir dir;
    navri::dev::DevServer server;
    QString error;
    navri::dev::DevServerOptions options;
    options.dataDir = dir.path();
    options.seed = QStringLiteral("large");
    options.largeCount = titles;
    if (!server.start(options, &error)) {
        std::fprintf(stderr, "stand-in did not start: %s\n", qPrintable(error));
        return 1;
    }

    // The bytes the client receives for the translated-movies query.
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(server.baseUrl()
                                 + "/rest/v1/movies?select=*,vjs(name)&published=eq.true&vj_id=not.is.null"
                                   "&order=created_at.desc.nullslast"));
    request.setRawHeader("apikey", server.anonKey().toUtf8());
    request.setRawHeader("Authorization", "Bearer " + server.anonKey().toUtf8());
    QNetworkReply *reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    reply->deleteLater();

    qsizetype rows = 0;
    const int runs = 15;
    const auto bareRuns = timeRuns(runs, [&] {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        rows = doc.array().size();
        return rows > 0;
    });
    // What the client does with a list answer: decode, then copy the rows into ContentRecords.
    const auto ourRuns = timeRuns(runs, [&] {
        QVariant value;
        if (!JsonDecoder::decode(body, &value))
            return false;
        const ContentRecordList records = TypeUtils::safeMapList(value);
        return records.size() == rows;
    });
    const double bare = bareRuns.median(), ours = ourRuns.median();
    std::printf("movies list: %lld rows, %.1f MB\n", qlonglong(rows), body.size() / 1e6);
    std::printf("QJsonDocument::fromJson         %8.2f ms (%s)\n", bare, bareRuns.medianOf().c_str());
    std::printf("decode into ContentRecords      %8.2f ms (%s)\n", ours, ourRuns.medianOf().c_str());
    std::printf("ratio                           %8.2f (goal <= 1.0)\n", bare > 0 && ours > 0 ? ours / bare : -1.0);
    return 0;
}
