/*
 * Takes a video from its URL to running playback and turns failures into messages for the viewer.
 * open() is one coroutine: it waits for ended cores, has the owner's hook create the player, waits
 * for a surface, probes the URL and adds credentials if it is on the media host, then opens, seeks
 * and plays. Exceptions from these steps and errors signalled by the engine both end in fail(),
 * which sets the state and emits the signals. stop() only sets a flag, which open() reads after
 * its waits and the error handler reads first.
 */
#include "PlaybackOpening.h"

#include "core/AppException.h"
#include "core/navigation/Messenger.h"
#include "core/platform/AppConfig.h"
#include "core/utils/Coro.h"
#include "core/utils/Log.h"
#include "player/LogCategories.h"
#include "player/MpvPlayer.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <memory>

namespace {

const QString tag = QStringLiteral("VideoPlayerPage -");

// Created on the first call and then shared by all probes; it belongs to the thread that makes
// that first call.
QNetworkAccessManager &network()
{
    static QNetworkAccessManager manager;
    return manager;
}

} // namespace

// Hours appear only when there are some: 3725 gives 01:02:05, 65 gives 01:05, and a negative value
// is shown as 00:00.
QString PlaybackOpening::formatDuration(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    auto two = [](qint64 n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    if (h > 0)
        return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
    return two(m) + QLatin1Char(':') + two(s);
}

QString PlaybackOpening::friendlyErrorMessage(const QString &errorText)
{
    const QString text = stripExceptionPrefix(errorText).trimmed().toLower();
    if (text.isEmpty())
        return QStringLiteral("Unable to play video. Please try again.");
    struct Row
    {
        QStringList keywords;
        const char *message;
    };
    // The first row with a matching keyword wins, so order matters and specific rows stand before
    // broad ones. The text "authentication failed" also contains "auth", and would get the
    // access-denied message if the second row came first. Keywords must be lower case, because the
    // text was lowered before the search.
    static const QList<Row> rows = {
        {{"cannot access video url", "authentication failed"},
         "Unable to access video. The server may be temporarily unavailable or authentication failed. Please try "
         "again later."},
        {{"unauthorized", "403", "401", "auth"}, "Access denied. Authentication failed. Please contact support."},
        {{"tcp", "connection", "network", "timeout", "unreachable", "failed to open", "ffurl"},
         "Network connection issue. The video server may be unreachable. Please check your internet and try again."},
        {{"404", "not found", "no such file"}, "Video not available. The content may have been moved or removed."},
        {{"codec", "format", "decode"}, "Video format not supported. Please try a different video."},
        {{"5", "server", "internal"}, "Server temporarily unavailable. Please try again in a few moments."},
    };
    for (const Row &row : rows)
        for (const QString &keyword : row.keywords)
            if (text.contains(keyword))
                return QString::fromUtf8(row.message);
    return QStringLiteral("Unable to play video. Please check your connection and try again.");
}

// Decides whether open() may attach the configured credentials to a URL, so a doubtful case must
// give false: no configured host, a URL without a host, or a scheme other than http and https.
bool PlaybackOpening::isMediaHostUrl(const QUrl &url, const QString &mediaHost)
{
    if (mediaHost.isEmpty() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    // The setting is a host name, or host:port when the host serves on a port of its own.
    QString host = mediaHost.trimmed();
    int port = -1;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    // Only a single colon with a number after it is read as a port, so "media:8080" splits into
    // "media" and 8080. A setting with several colons, such as a bare IPv6 address, stays whole.
    if (colon > 0 && host.count(QLatin1Char(':')) == 1) {
        bool ok = false;
        const int p = host.mid(colon + 1).toInt(&ok);
        if (ok) {
            port = p;
            host = host.left(colon);
        }
    }
    if (url.host().compare(host, Qt::CaseInsensitive) != 0)
        return false;
    // A URL without a port counts with its scheme's default, so a setting ending in :443 matches a
    // plain https URL. A setting without a port accepts whatever port the URL has.
    if (port != -1)
        return url.port(scheme == QLatin1String("https") ? 443 : 80) == port;
    return true;
}

std::optional<QString> PlaybackOpening::withCredentials(const QString &url, const QString &user, const QString &password)
{
    // Tolerant parsing keeps existing escapes and escapes what a URL may not hold (a blank
    // becomes %20).
    QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return std::nullopt;
    // Decoded mode takes the values literally: a percent sign in the password is itself escaped as
    // %25 instead of being read as the start of an escape.
    parsed.setUserName(user, QUrl::DecodedMode);
    parsed.setPassword(password, QUrl::DecodedMode);
    if (!parsed.isValid())
        return std::nullopt;
    return QString::fromUtf8(parsed.toEncoded(QUrl::FullyEncoded));
}

// Returns only the header's value. The probe sets the header name separately, while open() puts
// the name in front because the player gets whole header lines.
QString PlaybackOpening::basicAuthorization(const QString &user, const QString &password)
{
    return QStringLiteral("Basic ") + QString::fromLatin1((user + QLatin1Char(':') + password).toUtf8().toBase64());
}

// Asks for the headers alone, so no video data is loaded. Failures are logged and returned as
// false, never thrown. The URL is taken by value because the coroutine outlives the caller's
// argument.
QCoro::Task<bool> PlaybackOpening::probeAccess(QString url, int timeoutMs)
{
    const auto &config = AppConfig::instance();
    QNetworkRequest request{QUrl(url, QUrl::TolerantMode)};
    request.setRawHeader("Authorization", basicAuthorization(config.mediaUser(), config.mediaPassword()).toLatin1());
    // The credentials go to the media host only: a redirect elsewhere is not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    try {
        // Deleted later: a probe that timed out resumes this coroutine from inside its own abort.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(co_await network().head(request),
                                                                        [](QNetworkReply *r) { r->deleteLater(); });
        // Without an HTTP response the attribute is empty and the status becomes 0; the log then
        // shows the network error instead.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 200 || status == 206)
            co_return true;
        qCWarning(lcPlayer).noquote() << tag << "Video URL accessibility check failed:"
                                      << (status ? QString::number(status) : reply->errorString());
    } catch (...) {
        qCWarning(lcPlayer).noquote() << tag << "Video URL accessibility check failed:"
                                      << errorText(std::current_exception());
    }
    co_return false;
}

PlaybackOpening::PlaybackOpening(QObject *parent) : QObject(parent) {}

// Each wait hands control back to the event loop, where this object may be destroyed or stop()
// called. That is why the same check follows each wait; a new wait added here needs it too.
QCoro::Task<> PlaybackOpening::open(QString url, std::optional<qint64> startSeconds)
{
    QPointer<PlaybackOpening> self(this);
    m_begun = true;
    m_initialising = true;
    m_hasError = false;
    emit changed();
    try {
        // The engine's decoding library sends its messages (where a missing file is named) to
        // one core only, the oldest alive when a core starts: a core of the last video still
        // ending would keep this one from ever hearing why its file failed. Cores end on their
        // own thread; wait for them there.
        co_await QtConcurrent::run(&MpvHandle::waitForEndedCores);
        // self must be tested first: once the object is gone, reading m_stopped would touch freed
        // memory.
        if (!self || m_stopped)
            co_return;
        MpvPlayer *player = m_hooks.createPlayer ? m_hooks.createPlayer() : nullptr;
        if (!player)
            throw AppException(QStringLiteral("The playback engine could not start"));
        // Connected before the file is opened, so that errors raised while it loads are heard as
        // well.
        connect(player, &MpvPlayer::errorOccurred, this, &PlaybackOpening::onEngineError);

        // The surface attaches through the QML binding; wait briefly so the first frame has a home.
        co_await player->waitForRenderContext(m_delays.surfaceWaitMs);
        if (!self || m_stopped)
            co_return;

        const auto &config = AppConfig::instance();
        QString openUrl = url;
        QStringList headers;
        if (isMediaHostUrl(QUrl(url, QUrl::TolerantMode), config.mediaHost())) {
            const bool accessible = co_await probeAccess(url, m_delays.probeTimeoutMs);
            if (!self || m_stopped)
                co_return;
            // The wording matters: friendlyErrorMessage finds "cannot access video url" in it and
            // picks its first row.
            if (!accessible)
                throw AppException(
                    QStringLiteral("Cannot access video URL. Server may be down or authentication failed."));
            if (const auto rebuilt = withCredentials(url, config.mediaUser(), config.mediaPassword())) {
                openUrl = *rebuilt;
                QString shown = openUrl;
                // Replacing an empty search text would put the mask between all the characters of
                // the URL.
                if (!config.mediaPassword().isEmpty())
                    shown.replace(QString::fromUtf8(QUrl::toPercentEncoding(config.mediaPassword())),
                                  QStringLiteral("***"));
                qCDebug(lcPlayer).noquote() << tag << "Opening with credentials:" << Log::redact(shown);
            } else {
                headers << QStringLiteral("Authorization: ")
                               + basicAuthorization(config.mediaUser(), config.mediaPassword());
                qCDebug(lcPlayer).noquote() << tag << "Using Authorization header as fallback";
            }
        }

        co_await player->open(openUrl, headers);
        if (!self || m_stopped)
            co_return;
        // What is kept here is what the player was given, so the URL may carry the credentials and
        // must be redacted before it is logged.
        m_openedUrl = openUrl;
        m_openedHeaders = headers;
        m_initialising = false;
        emit changed();

        co_await Coro::delay(m_delays.startSeekDelayMs);
        if (!self || m_stopped)
            co_return;
        // Zero or no start position plays from the beginning, without a seek or the resume
        // message. The seek is awaited before play(), so playback begins at the resumed place.
        if (startSeconds && *startSeconds > 0) {
            co_await player->seek(double(*startSeconds));
            if (!self || m_stopped)
                co_return;
            emit seekedToStart(*startSeconds);
            Messenger::instance()->showSnackBar(Messenger::SnackBar{
                .text = QStringLiteral("Resumed from ") + formatDuration(*startSeconds), .color = Messenger::success(),
                .durationMs = 2000, .icon = QStringLiteral("play_arrow")});
        }
        co_await player->play();
        if (!self || m_stopped)
            co_return;
        emit startedPlaying();
    } catch (...) {
        const QString error = errorText(std::current_exception());
        // An opening that was stopped, or whose object is gone, ends silently: no log, no error
        // state and no signals.
        if (!self || m_stopped)
            co_return;
        qCWarning(lcPlayer).noquote() << tag << "Error initializing video player:" << error;
        qCWarning(lcPlayer).noquote() << tag << "URL:" << Log::redact(url);
        fail(error);
    }
}

// Does not interrupt a wait in progress; open() notices the flag when that wait ends and returns.
// open() does not clear the flag, so calling it again after a stop ends at its first check.
void PlaybackOpening::stop()
{
    m_stopped = true;
}

void PlaybackOpening::onEngineError(const QString &text)
{
    if (m_stopped)
        return;
    qCWarning(lcPlayer).noquote() << tag << "Stream error:" << Log::redact(text);
    // While the owner's hook reports errors as held, an error is dropped, not kept for later.
    // Without a hook each error counts.
    if (m_hooks.errorsHeld && m_hooks.errorsHeld())
        qCDebug(lcPlayer).noquote() << tag << "Ignoring error during manual pause";
    else
        fail(text);
}

// The fields are set before either signal, so slots already read the new state. Clearing
// m_initialising here matters when opening fails before the point where open() clears it itself.
void PlaybackOpening::fail(const QString &errorText)
{
    m_hasError = true;
    m_initialising = false;
    m_errorMessage = friendlyErrorMessage(errorText);
    emit failed();
    emit changed();
}
