// How long the backend client takes to turn the movie list of a large catalogue into
// ContentRecords, against a bare QJsonDocument::fromJson of the same bytes. Goal: ratio ≤ 1.3.
// Reports; never fails on a time.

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

#include "core/utils/JsonDecoder.h"
#include "core/utils/TypeUtils.h"

namespace {

template<typename F>
double medianMs(int runs, F &&f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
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
    const double bare = medianMs(runs, [&] {
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        rows = doc.array().size();
    });
    // What the client does with a list answer: decode, then copy the rows into ContentRecords.
    const double ours = medianMs(runs, [&] {
        QVariant value;
        if (!JsonDecoder::decode(body, &value))
            std::abort();
        const ContentRecordList records = TypeUtils::safeMapList(value);
        rows = records.size();
    });
    std::printf("movies list: %lld rows, %.1f MB\n", qlonglong(rows), body.size() / 1e6);
    std::printf("QJsonDocument::fromJson         %8.2f ms (median of %d)\n", bare, runs);
    std::printf("decode into ContentRecords      %8.2f ms (median of %d)\n", ours, runs);
    std::printf("ratio                           %8.2f (goal <= 1.3)\n", ours / bare);
    return 0;
}
