// Times GET /rest/v1/movies?select=*,vjs(name) over real HTTP against an in-process
// navri-devserver seeded with a large catalogue, and the raw SQLite query for the same rows.
// Reports only; the goal is under 150 ms per request.
#include "BenchRuns.h"

#include <DevServer.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

using Runs = BenchSupport::Runs<double>;

} // namespace

int main(int argc, char *argv[])
{
    // This has to come before the application object, which picks its platform plugin when
    // constructed. A platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int titles = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20;

    QTemporaryDir dir;
    navri::dev::DevServer server;
    navri::dev::DevServerOptions opts;
    opts.dataDir = dir.filePath(QStringLiteral("data"));
    opts.seed = QStringLiteral("large");
    opts.largeCount = titles;
    QString error;
    QElapsedTimer seedTimer;
    // The time covers the whole of start(), so it includes opening the server as well as filling
    // its catalogue.
    seedTimer.start();
    if (!server.start(opts, &error)) {
        std::fprintf(stderr, "cannot start: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("seeded %d titles in %lld ms\n", titles, seedTimer.elapsed());

    QNetworkAccessManager nam;
    const QUrl url(server.baseUrl() + QStringLiteral("/rest/v1/movies?select=*,vjs(name)"));
    Runs http;
    qsizetype rows = 0, bytes = 0;
    for (int i = 0; i < rounds + 2; ++i) {
        QNetworkRequest req(url);
        req.setRawHeader("apikey", server.anonKey().toLatin1());
        QElapsedTimer t;
        t.start();
        QNetworkReply *reply = nam.get(req);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // Reading the body belongs to the timed part; parsing it does not, as the time is taken on
        // the next line.
        const QByteArray body = reply->readAll();
        const double ms = t.nsecsElapsed() / 1e6;
        const bool ok = reply->error() == QNetworkReply::NoError
                        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
        reply->deleteLater();
        // A failed request passes -1 instead of its time, so a quick error cannot pass for a fast
        // answer.
        if (i >= 2)   // the first two warm up caches and the connection
            http.add(ok ? ms : -1);
        bytes = body.size();
        // Only the first body is parsed, just for the row count printed at the end.
        if (i == 0)
            rows = QJsonDocument::fromJson(body).array().size();
    }

    // Opens the server's own database file while the server is still running. The connection has a
    // name of its own, so it does not take the place of the default connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(QDir(opts.dataDir).filePath(QStringLiteral("navri-devserver.sqlite")));
    db.open();
    Runs raw;
    qsizetype rawRows = 0;
    for (int i = 0; i < rounds + 2; ++i) {
        QElapsedTimer t;
        t.start();
        QSqlQuery q(db);
        // Forward-only lets the driver drop each row after use, so buffering the whole result is
        // not part of the time.
        q.setForwardOnly(true);
        // The left join keeps films whose VJ is missing, so the row count is that of the movies
        // table.
        q.exec(QStringLiteral("SELECT m.*, v.name FROM movies m LEFT JOIN vjs v ON v.id = m.vj_id"));
        const int columns = 0;
        Q_UNUSED(columns);
        qsizetype n = 0;
        while (q.next()) {
            // The values are fetched and thrown away so that the time includes turning columns
            // into QVariants, not just stepping over rows.
            for (int c = 0; c < 19; ++c)
                (void)q.value(c);
            ++n;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        // next() returns false at the end of the rows and also on an error, so the error is
        // checked after the loop; this covers a failed exec() too.
        if (i >= 2)
            raw.add(q.lastError().isValid() ? -1 : ms);
        rawRows = n;
    }

    std::printf("movies with vjs(name): %lld rows, %lld bytes of JSON, %d rounds\n", qint64(rows), qint64(bytes), rounds);
    std::printf("%-28s %9s %9s %9s %9s %7s\n", "", "min ms", "median", "mean", "max", "failed");
    std::printf("%-28s %9.1f %9.1f %9.1f %9.1f %7d\n", "HTTP GET (whole request)", http.best(), http.median(), http.mean(),
                http.worst(), http.failed());
    std::printf("%-28s %9.1f %9.1f %9.1f %9.1f %7d   (%lld rows)\n", "raw SQLite, same rows", raw.best(), raw.median(),
                raw.mean(), raw.worst(), raw.failed(), qint64(rawRows));
    // The verdict rests on the HTTP median alone: 149.9 ms is met, 150 ms is not, and a negative
    // median, which is no time at all, is not met either.
    std::printf("goal: under 150 ms per request -> %s\n", http.median() >= 0 && http.median() < 150 ? "met" : "NOT met");
    return 0;
}
