/*
 * Runs a download from button press to final report as a coroutine, once for the page's title and
 * once for an episode row. Both paths keep the same order: test the flag, test the network, set
 * the flag, look up the video address, turn a folder into a file, then pass address and callbacks
 * to the download service. From the moment the flag is set, each early exit on a living page has
 * to clear it, or the button would stay blocked. The page can be destroyed during any wait, so a
 * QPointer is tested before members are used again.
 */
#include "DownloadAction.h"

#include <QPointer>

#include "core/AppException.h"
#include "core/navigation/Messenger.h"
#include "core/services/catalogue/DirectoryResolver.h"
#include "core/services/catalogue/VideoService.h"
#include "core/services/device/ConnectivityService.h"
#include "core/services/downloads/DownloaderService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/Literals.h"
#include "screens/details/DetailsRules.h"
#include "screens/details/DetailsSnackBars.h"
#include "screens/LogCategories.h"

namespace {

const QString tag = QStringLiteral("UnifiedDetailsScreen -");

using Literals::s;
using DetailsSnackBars::showWithIcon;

// Offline, a download is not started: the user is told so.
bool refusedOffline()
{
    // Any status other than connected counts as offline, so a further status value would also
    // refuse the download.
    if (ConnectivityService::instance()->currentStatus() == ConnectivityStatus::connected)
        return false;
    showWithIcon(s("No internet connection. Please check your network and try again."), Messenger::failure(),
                 s("wifi_off"), {}, 4000);
    return true;
}

// The download service's report of one download: `clearFlag` ends the download's flag and answers
// false once the page is gone (then nothing is shown); the messages name the outcome.
DownloaderService::Callbacks downloadCallbacks(std::function<bool()> clearFlag, QString completeText,
                                               QString failedPrefix)
{
    // Each callback holds its own copy of clearFlag and of its text, so they stay usable after
    // this function has returned.
    DownloaderService::Callbacks callbacks;
    // Progress values are dropped: the button knows only running or not running.
    callbacks.onProgress = [](double) {};
    callbacks.onComplete = [clearFlag, completeText] {
        // clearFlag does two things in one call: it frees the button and tells whether the page
        // still exists, so it has to run even where no message follows.
        if (clearFlag())
            Messenger::instance()->showSnackBar(completeText, Messenger::success());
    };
    callbacks.onError = [clearFlag, failedPrefix](QString message) {
        if (clearFlag())
            Messenger::instance()->showSnackBar(failedPrefix + message, Messenger::failure());
    };
    // Cancelled from the panel or the tab: the button is free again; the user knows why.
    callbacks.onCancel = [clearFlag] { clearFlag(); };
    return callbacks;
}

} // namespace

DownloadAction::DownloadAction(QObject *parent) : QObject(parent) {}

void DownloadAction::setTitle(const QVariantMap &content, const QString &mediaType)
{
    m_content = content;
    m_mediaType = mediaType;
}

// The comparison is exact and case-sensitive; any other type, an empty string included, gives
// false and makes downloadTitle() return at once.
bool DownloadAction::canDownload() const
{
    return m_mediaType == QLatin1String("movie") || m_mediaType == QLatin1String("episode");
}

void DownloadAction::setDownloading(bool on)
{
    // Clearing a flag that is already clear emits nothing, so repeated reports cause no extra
    // property updates.
    if (m_downloading == on)
        return;
    m_downloading = on;
    emit changed();
}

// A finished id is removed, not stored as false, so the map lists running downloads alone. With
// "a" and "b" running it holds both; when "a" ends, only "b" is left, and looking up "a" yields an
// invalid QVariant that reads as false.
void DownloadAction::setEpisodeDownloading(const QString &id, bool on)
{
    if (isEpisodeDownloading(id) == on)
        return;
    if (on)
        m_episodeDownloading.insert(id, true);
    else
        m_episodeDownloading.remove(id);
    emit changed();
}

// The address is taken by value because a coroutine keeps its parameters in its frame; a reference
// could dangle after the suspension.
QCoro::Task<std::optional<QString>> DownloadAction::downloadableUrl(QString url)
{
    if (DirectoryResolver::hasVideoFileEnding(url))
        co_return url;
    QPointer<DownloadAction> self(this);
    std::optional<QString> resolved = co_await DirectoryResolver::resolveVideoFromDirectory(url);
    // A vanished page only silences the message; the result is still returned, and the callers
    // test their own pointer before using it.
    if (self && !resolved)
        Messenger::instance()->showSnackBar(s("No video file found in directory!"), Messenger::failure());
    co_return resolved;
}

QCoro::Task<> DownloadAction::downloadTitle()
{
    if (!canDownload() || m_downloading)
        co_return;
    // This test comes before the flag is set, so a refusal leaves nothing to clear.
    if (refusedOffline())
        co_return;
    QPointer<DownloadAction> self(this);
    // The request and the id are copied out of the members before the first suspension, so the
    // later steps work on the title as it was when the button was pressed.
    const DetailsRules::DownloadRequest request = DetailsRules::titleDownloadRequest(m_content, m_mediaType);
    const QString id = m_content.value(s("id")).toString();
    // Set before the first wait: a second press during the address lookup then stops at the test
    // above.
    setDownloading(true);
    showWithIcon(s("Starting download: %1").arg(request.title), Messenger::success(), s("download"));
    try {
        std::optional<QString> url;
        if (m_mediaType == QLatin1String("movie")) {
            url = co_await SupabaseService::getMovieVideoUrlById(id);
        } else {
            // Neither result is used, and both calls need only the local id, so one page test
            // after the pair is enough.
            co_await VideoService::debugEpisodeData(id);
            co_await VideoService::listEpisodesWithVideoUrls();
            if (!self)
                co_return;
            url = co_await VideoService::getEpisodeVideoUrl(id);
            if (!self)
                co_return;
            // An episode without an address ends here with its id in the message, so the general
            // test further down catches films alone.
            if (!url || url->isEmpty()) {
                setDownloading(false);
                Messenger::instance()->showSnackBar(
                    s("No video URL found for this episode. Episode ID: %1").arg(id), Messenger::failure(), 5000);
                co_return;
            }
        }
        if (!self)
            co_return;
        if (!url || url->isEmpty()) {
            setDownloading(false);
            Messenger::instance()->showSnackBar(s("No video URL available for download"), Messenger::failure());
            co_return;
        }
        url = co_await downloadableUrl(*url);
        if (!self)
            co_return;
        // downloadableUrl() has already told the user, so only the flag is cleared.
        if (!url) {
            setDownloading(false);
            co_return;
        }
        // The flag is handed over here: from now on the callbacks clear it, or the catch block
        // does if the call throws.
        auto callbacks = downloadCallbacks(
            [self] {
                if (self)
                    self->setDownloading(false);
                return !self.isNull();
            },
            s("Download complete: %1").arg(request.title), s("Download failed: "));
        // The three empty values are the series title, season number and episode number, which
        // downloadEpisode() fills in for a row.
        co_await DownloaderService::downloadFile(*url, request.title, request.type, request.thumbnail, std::nullopt,
                                                 std::nullopt, std::nullopt, std::move(callbacks), id);
    } catch (...) {
        // The error is logged even when the page is gone; only the flag and the snack bar need a
        // living object.
        const QString error = errorText(std::current_exception());
        qCWarning(lcDetails).noquote() << tag << "Download error:" << error;
        if (self) {
            self->setDownloading(false);
            Messenger::instance()->showSnackBar(s("Download error: %1").arg(error), Messenger::failure());
        }
    }
}

QCoro::Task<> DownloadAction::downloadEpisode(ContentRecord episode)
{
    // The id is the key of the row's flag, so different episodes can download side by side while a
    // second press on the same row is ignored.
    const QString id = episode.value(s("id")).toString();
    if (isEpisodeDownloading(id))
        co_return;
    if (refusedOffline())
        co_return;
    QPointer<DownloadAction> self(this);
    const DetailsRules::DownloadRequest request = DetailsRules::episodeDownloadRequest(m_content, episode);
    setEpisodeDownloading(id, true);
    showWithIcon(s("Starting download: %1").arg(request.title), Messenger::success(), s("download"));
    try {
        std::optional<QString> url = co_await VideoService::getEpisodeVideoUrl(id);
        if (!self)
            co_return;
        if (!url || url->isEmpty()) {
            setEpisodeDownloading(id, false);
            Messenger::instance()->showSnackBar(s("No video URL available for download"), Messenger::failure());
            co_return;
        }
        url = co_await downloadableUrl(*url);
        if (!self)
            co_return;
        if (!url) {
            setEpisodeDownloading(id, false);
            co_return;
        }
        // The id is captured by value because the callbacks may run after this coroutine's frame
        // has ended.
        auto callbacks = downloadCallbacks(
            [self, id] {
                if (self)
                    self->setEpisodeDownloading(id, false);
                return !self.isNull();
            },
            s("Episode download complete: %1").arg(request.title), s("Episode download failed: "));
        co_await DownloaderService::downloadFile(*url, request.title, request.type, request.thumbnail,
                                                 request.seriesTitle, request.seasonNumber, request.episodeNumber,
                                                 std::move(callbacks), id);
    } catch (...) {
        const QString error = errorText(std::current_exception());
        qCWarning(lcDetails).noquote() << tag << "Episode download error:" << error;
        if (self) {
            self->setEpisodeDownloading(id, false);
            Messenger::instance()->showSnackBar(s("Episode download error: %1").arg(error), Messenger::failure());
        }
    }
}
