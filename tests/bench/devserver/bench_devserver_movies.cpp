// Times GET /rest/v1/movies?select=*,vjs(name) over real HTTP against an in-process
// navri-devserver seeded with a large catalogue, and the raw SQLite query for the same rows.
// Reports only; the goal is under 150 ms per request.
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
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Figures in milliseconds; they stay 0 when there are no samples.
struct Stats
{
    double min = 0, median = 0, mean = 0, max = 0;
};

// Takes the list by value because sorting reorders it. With an even number of samples the median
// is the upper of the two middle ones: 20 samples use index 10.
Stats summarize(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    Stats s;
    if (samples.isEmpty())
        return s;
    s.min = samples.first();
    s.max = samples.last();
    s.median = samples[samples.size() / 2];
    double total = 0;
    for (double v : samples)
        total += v;
    s.mean = total / samples.size();
    return s;
}

} // namespace

int main(int argc, char *argv[])
{
    // The platform plugin is chosen when the application object is built, so the default has to be
    // set before that; a platform given by the caller is kept.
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
    // Times start() as a whole, so the printed figure holds the server's start-up as well as the
    // seeding.
    seedTimer.start();
    if (!server.start(opts, &error)) {
        std::fprintf(stderr, "cannot start: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("seeded %d titles in %lld ms\n", titles, seedTimer.elapsed());

    QNetworkAccessManager nam;
    const QUrl url(server.baseUrl() + QStringLiteral("/rest/v1/movies?select=*,vjs(name)"));
    QList<double> http;
    qsizetype rows = 0, bytes = 0;
    // Two extra rounds make up for the ones left out of the samples: 20 rounds send 22 requests
    // and keep 20 times.
    for (int i = 0; i < rounds + 2; ++i) {
        QNetworkRequest req(url);
        req.setRawHeader("apikey", server.anonKey().toLatin1());
        QElapsedTimer t;
        // The clock covers sending, waiting and reading the body, but neither building the request
        // nor parsing the answer.
        t.start();
        QNetworkReply *reply = nam.get(req);
        QEventLoop loop;
        // The finished signal is delivered through the event loop, so connecting after get()
        // cannot miss it.
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        const double ms = t.nsecsElapsed() / 1e6;
        reply->deleteLater();
        if (i >= 2)   // the first two warm up caches and the connection
            http << ms;
        bytes = body.size();
        // The rows are counted once, after the time has been taken, so parsing does not enter the
        // samples.
        if (i == 0)
            rows = QJsonDocument::fromJson(body).array().size();
    }

    // Opens the database file in the server's data directory through a connection of its own name,
    // leaving the default connection alone.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench"));
    db.setDatabaseName(QDir(opts.dataDir).filePath(QStringLiteral("navri-devserver.sqlite")));
    db.open();
    QList<double> raw;
    qsizetype rawRows = 0;
    for (int i = 0; i < rounds + 2; ++i) {
        QElapsedTimer t;
        t.start();
        QSqlQuery q(db);
        // A forward-only query lets the driver avoid caching the rows already passed, which suits
        // a single pass.
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT m.*, v.name FROM movies m LEFT JOIN vjs v ON v.id = m.vj_id"));
        const int columns = 0;
        Q_UNUSED(columns);
        qsizetype n = 0;
        while (q.next()) {
            // Reading the columns makes the time include handing values over to Qt, not just
            // stepping through the rows.
            for (int c = 0; c < 19; ++c)
                (void)q.value(c);
            ++n;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        if (i >= 2)
            raw << ms;
        // Printed beside the raw times, so it can be compared with the row count of the HTTP
        // answer.
        rawRows = n;
    }

    const Stats h = summarize(http);
    const Stats r = summarize(raw);
    std::printf("movies with vjs(name): %lld rows, %lld bytes of JSON, %d rounds\n", qint64(rows), qint64(bytes), rounds);
    std::printf("%-28s %9s %9s %9s %9s\n", "", "min ms", "median", "mean", "max");
    std::printf("%-28s %9.1f %9.1f %9.1f %9.1f\n", "HTTP GET (whole request)", h.min, h.median, h.mean, h.max);
    std::printf("%-28s %9.1f %9.1f %9.1f %9.1f   (%lld rows)\n", "raw SQLite, same rows", r.min, r.median, r.mean, r.max,
                qint64(rawRows));
    // Only the HTTP median decides: 149.9 ms meets the goal, 150 ms does not.
    std::printf("goal: under 150 ms per request -> %s\n", h.median < 150 ? "met" : "NOT met");
    return 0;
}
