// Many signed-in clients at once against a running navri-devserver: each reads a catalogue row
// the way the home screen does (published films of one VJ, newest first, six) and saves a
// playback position (upsert, merge-duplicates), one request after another, for a while. Prints
// the requests made, every failure, and latency percentiles per kind. Reports only.
// Usage: bench_devserver_load <server url> <anon key> [clients=100] [seconds=30]
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One line of the final table. Every finished request adds its time to ms, failed ones included,
// so ms.size() is the number of requests made and the percentiles cover failures too.
struct Kind
{
    const char *name;
    std::vector<double> ms;
    int failures = 0;
};

// Takes the samples by value because it sorts them; the caller's vector keeps its order and can be
// passed again for the next percentile.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // With 10 samples, p = 50 gives index 5, the sixth smallest. With p = 100 it gives 10, one
    // past the end, so the clamp to 9 is what makes it return the maximum.
    const size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())));
    return v[i];
}

// The request handlers keep pointers to these, so the vector that holds them must not be resized
// once requests are under way.
struct Client
{
    std::unique_ptr<QNetworkAccessManager> nam;   // its own connection, as a separate app would have
    QByteArray token;
    QString userId;
    int step = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_devserver_load <server url> <anon key> [clients=100] [seconds=30]\n");
        return 2;
    }
    const QString base = QString::fromLocal8Bit(argv[1]);
    const QByteArray anonKey = argv[2];
    const int clients = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 100;
    const int seconds = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 30;

    // The anon key goes into apikey on every request. The bearer token is the anon key again at
    // sign-up, when no account exists yet, and the client's own access token afterwards.
    auto request = [&](const QString &path, const QByteArray &token) {
        QNetworkRequest r(QUrl(base + path));
        r.setRawHeader("apikey", anonKey);
        r.setRawHeader("Authorization", "Bearer " + token);
        r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // A transfer that stalls for 60 seconds is aborted and still emits finished, so it counts
        // as a failure instead of keeping its client, and the whole run, waiting.
        r.setTransferTimeout(60000);
        return r;
    };

    // One account per client.
    std::vector<Client> all(static_cast<size_t>(clients));
    // The time in milliseconds sets this run's addresses apart from those of earlier runs on the
    // same server, and the index sets the clients apart from each other.
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    for (int i = 0; i < clients; ++i) {
        Client &c = all[size_t(i)];
        c.nam = std::make_unique<QNetworkAccessManager>();
        const QByteArray body = QJsonDocument(QJsonObject{{"email", QStringLiteral("load%1-%2@example.com").arg(stamp).arg(i)},
                                                          {"password", QStringLiteral("load-pass1")}})
                                    .toJson(QJsonDocument::Compact);
        QNetworkReply *reply = c.nam->post(request(QStringLiteral("/auth/v1/signup"), anonKey), body);
        // Waiting in a local loop makes the sign-ups run one after another, before the clock
        // starts, so they are not part of the measured load.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QJsonObject o = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        c.token = o.value(QStringLiteral("access_token")).toString().toLatin1();
        c.userId = o.value(QStringLiteral("user")).toObject().value(QStringLiteral("id")).toString();
        // A network error, a refusal and a body that is not JSON all end up as an empty token
        // here. One missing account ends the benchmark, since the load would no longer match the
        // client count.
        if (c.token.isEmpty()) {
            std::fprintf(stderr, "sign-up %d failed\n", i);
            return 1;
        }
    }

    Kind reads{"catalogue read"}, writes{"position upsert"};
    QStringList failures;
    QElapsedTimer clock;
    clock.start();
    const qint64 deadline = qint64(seconds) * 1000;
    int running = clients;
    QEventLoop done;

    // One link of a client's chain: it sends a request, and the finished handler calls it again
    // for the same client. Each client therefore has at most one request in flight, and the shared
    // counters need no lock because everything runs on this thread's event loop.
    std::function<void(Client &)> next = [&](Client &c) {
        // The deadline is checked only before a new request. Those already sent run to their end
        // and are counted, and the last client to stop here releases done.exec().
        if (clock.elapsed() >= deadline) {
            if (--running == 0)
                done.quit();
            return;
        }
        const bool read = c.step++ % 2 == 0;
        QElapsedTimer t;
        t.start();
        QNetworkReply *reply;
        if (read) {
            // Reads see odd values, as step was raised just above: 1, 3, 5, 7, 9 give VJ 2, 4, 1,
            // 3, 5, so five reads cover all five.
            const int vj = 1 + c.step % 5;
            reply = c.nam->get(request(QStringLiteral("/rest/v1/movies?select=*,vjs(name)&published=eq.true&vj_id=eq.%1"
                                                      "&order=created_at.desc.nullslast&limit=6").arg(vj),
                                       c.token));
        } else {
            QNetworkRequest r = request(QStringLiteral("/rest/v1/playback_positions"), c.token);
            r.setRawHeader("Prefer", "resolution=merge-duplicates");
            // Writes see even steps, so the film ids run 3, 5, ... 49, 1. After 25 writes a client
            // sends the same user and film again, which gives the merge something to do.
            const QByteArray body = QJsonDocument(QJsonObject{{"user_id", c.userId},
                                                              {"movie_id", QString::number(1 + c.step % 50)},
                                                              {"position_seconds", c.step},
                                                              {"updated_at", QDateTime::currentDateTime().toString(Qt::ISODateWithMs)}})
                                        .toJson(QJsonDocument::Compact);
            reply = c.nam->post(r, body);
        }
        // The timer, reply and kind are copied because this call returns before the handler runs.
        // The references to main's locals hold because main stays in done.exec() until every
        // client has stopped.
        QObject::connect(reply, &QNetworkReply::finished, reply, [&, reply, read, t, cp = &c]() {
            const double ms = t.nsecsElapsed() / 1e6;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            Kind &k = read ? reads : writes;
            k.ms.push_back(ms);
            // The status reads as 0 when no HTTP answer came at all, which also falls outside 200
            // to 299.
            if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
                ++k.failures;
                // Every failure is counted, but only the first ten keep their text.
                if (failures.size() < 10)
                    failures << QStringLiteral("%1: %2 %3").arg(QLatin1String(k.name)).arg(status)
                                    .arg(QString::fromUtf8(reply->readAll().left(200)));
            }
            reply->deleteLater();
            next(*cp);
        });
    };
    for (Client &c : all)
        next(c);
    done.exec();
    const double elapsed = clock.elapsed() / 1000.0;

    std::printf("%d clients for %.1f s: %zu requests (%.0f per second)\n", clients, elapsed,
                reads.ms.size() + writes.ms.size(), double(reads.ms.size() + writes.ms.size()) / elapsed);
    std::printf("%-16s %8s %8s %8s %8s %8s %8s\n", "", "requests", "failed", "p50 ms", "p95 ms", "p99 ms", "max ms");
    for (const Kind *k : {&reads, &writes})
        std::printf("%-16s %8zu %8d %8.1f %8.1f %8.1f %8.1f\n", k->name, k->ms.size(), k->failures,
                    percentile(k->ms, 50), percentile(k->ms, 95), percentile(k->ms, 99), percentile(k->ms, 100));
    for (const QString &f : failures)
        std::printf("failure: %s\n", qPrintable(f));
    // The exit status tells a calling script whether any request failed; latencies do not affect
    // it.
    return reads.failures + writes.failures == 0 ? 0 : 1;
}
