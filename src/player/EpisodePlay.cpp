/*
 * Starts an episode in the player and builds the data the player receives. playEpisode runs the
 * steps in order: connectivity, the episode's address, the video file behind that address, then
 * title and content map, and last openPlayer. Each wait can outlast the page that asked, so the
 * owner is tested again after it, before anything is shown or opened. The coroutines take their
 * arguments by value because references could dangle while they are suspended.
 */
#include "EpisodePlay.h"

#include "core/navigation/Messenger.h"
#include "core/services/catalogue/DirectoryResolver.h"
#include "core/services/catalogue/VideoService.h"
#include "core/services/device/ConnectivityService.h"
#include "core/utils/Coro.h"
#include "core/utils/ImageUtils.h"
#include "core/utils/Literals.h"
#include "core/utils/Records.h"
#include "player/PlayerEntry.h"

namespace EpisodePlay {

namespace {

using Literals::s;

// A valid variant holding null, unlike a default QVariant, which is invalid. It keeps a key in the
// map with an explicit null, which QML sees as null and not as undefined.
QVariant nullValue()
{
    return QVariant::fromValue(nullptr);
}

void showWithIcon(const QString &text, const QColor &color, const QString &icon)
{
    Messenger::instance()->showSnackBar(Messenger::SnackBar{.text = text, .color = color, .icon = icon});
}

} // namespace

QVariantMap Series::toVariant() const
{
    return {{s("content"), content}, {s("details"), QVariantMap(details)}};
}

// Reads the keys toVariant() writes. A value that is not a map, or lacks a key, gives empty maps
// and no error, so callers can test isEmpty().
Series Series::fromVariant(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    return {map.value(s("content")).toMap(), ContentRecord(map.value(s("details")).toMap())};
}

QVariantMap contentWithDetails(const Series &series)
{
    QVariantMap record = series.content;
    // insert() replaces, so details win: content title "A" with details title "B" gives "B". A
    // null in the details replaces a content value too.
    for (auto it = series.details.cbegin(); it != series.details.cend(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

void insertEpisodeFields(QVariantMap &record, const ContentRecord &episode, const std::optional<ContentRecord> &season)
{
    record.insert(s("episode_data"), episode);
    record.insert(s("season_data"), season ? QVariant(*season) : nullValue());
    // The fallback applies only when the key is missing; a value stored under the key is passed on
    // as it is. The season number below comes from the episode record, not from the season.
    record.insert(s("episode_title"), episode.value(s("title"), nullValue()));
    record.insert(s("episode_number"), episode.value(s("episode_number"), nullValue()));
    record.insert(s("season_number"), episode.value(s("season_number"), nullValue()));
}

QVariantMap playerContentData(const Series &series, const std::optional<ContentRecord> &episode,
                              const std::optional<ContentRecord> &season)
{
    QVariantMap data = contentWithDetails(series);
    QVariant thumbnail;
    if (episode)
        thumbnail = episode->value(s("thumbnail_url"));
    if (Records::isAbsent(thumbnail))
        thumbnail = Records::firstPresent(series.content, {s("thumbnail_url"), s("cover_image_url")});
    if (Records::isAbsent(thumbnail)) {
        if (const auto poster = ImageUtils::safeTmdbImageUrl(series.details, s("poster_path"), s("w500")))
            thumbnail = *poster;
    }
    // Replaces any "thumbnail_url" that came with the merge, even with null when no image was
    // found.
    data.insert(s("thumbnail_url"), Records::isAbsent(thumbnail) ? nullValue() : thumbnail);
    const auto backdrop = ImageUtils::safeTmdbImageUrl(series.details, s("backdrop_path"), s("w1280"));
    data.insert(s("backdrop_url"), backdrop ? QVariant(*backdrop) : nullValue());
    if (episode) {
        insertEpisodeFields(data, *episode, season);
        // The series this episode belongs to, under the keys the player's continue-watching save
        // reads ("title" stays the series' own title here).
        data.insert(s("series_id"), series.content.value(s("id"), nullValue()));
        data.insert(s("series_title"), series.content.value(s("title"), nullValue()));
        data.insert(s("season_id"), season ? season->value(s("id"), nullValue()) : nullValue());
    }
    return data;
}

QString playerTitle(const Series &series, const ContentRecord &episode, const QString &episodeFallback)
{
    const QVariant seriesTitle = series.content.value(s("title"));
    const QVariant episodeTitle = episode.value(s("title"));
    // Both texts go into one arg() call, so a "%2" inside the series title is not taken for a
    // placeholder. A series "Dark" with an untitled episode and the fallback "Episode" gives "Dark
    // - Episode".
    return QStringLiteral("%1 - %2").arg(Records::isAbsent(seriesTitle) ? s("Series") : seriesTitle.toString(),
                                         Records::isAbsent(episodeTitle) ? episodeFallback : episodeTitle.toString());
}

void openPlayer(const QString &url, const QString &title, const QString &contentId, const QString &contentType,
                const QVariantMap &contentData, const std::optional<Series> &series, Open how)
{
    PlayRequest request{.videoUrl = url,
                        .title = title,
                        .contentId = contentId,
                        .contentType = contentType,
                        .contentData = contentData,
                        .replacePlayer = how == Open::ReplacePlayer};
    // Without a series the request's field keeps its default.
    if (series)
        request.series = series->toVariant();
    PlayerEntry::open(request);
}

QCoro::Task<std::optional<QString>> playableUrl(QString url, QString noFileMessage, QString noFileIcon,
                                                QPointer<QObject> owner)
{
    // A link to a folder is resolved to the video file in it.
    if (DirectoryResolver::hasVideoFileEnding(url))
        co_return url;
    std::optional<QString> resolved = co_await DirectoryResolver::resolveVideoFromDirectory(url);
    // A vanished owner only silences the message; the result is still returned, so callers must
    // test their owner themselves.
    if (owner && !resolved)
        showWithIcon(noFileMessage, Messenger::failure(), noFileIcon);
    co_return resolved;
}

QCoro::Task<> showConnectivityDialog()
{
    const int choice = co_await Messenger::instance()->showDialog(Messenger::Dialog{
        .title = s("No Internet Connection"),
        .text = s("Internet connection is required to stream episodes. Please check your network connection and "
                  "try again."),
        .actions = {s("Check Again"), s("OK")},
        .icon = s("wifi_off"),
        .iconColor = Messenger::failure(),
        .infoText = s("Streaming requires an active internet connection"),
        .infoIcon = s("info"),
        .infoColor = Messenger::failure()});
    // The choice is the index into actions: 0 is "Check Again", and any other value ends here.
    if (choice != 0)
        co_return;
    // The status is read only after this has finished. If it is still not connected, the coroutine
    // ends without a message and the dialog is not shown again.
    co_await ConnectivityService::instance()->initialize();
    if (ConnectivityService::instance()->currentStatus() == ConnectivityStatus::connected)
        showWithIcon(s("Internet connection restored!"), Messenger::success(), s("wifi"));
}

QCoro::Task<bool> playEpisode(Series series, ContentRecord episode, std::optional<ContentRecord> season,
                              QPointer<QObject> owner, Open how)
{
    // Any status but connected stops the play here, including a check still in progress.
    if (ConnectivityService::instance()->currentStatus() != ConnectivityStatus::connected) {
        // The dialog outlives the play action; the caller's guard is released at once.
        Coro::detach(showConnectivityDialog(), "connectivity dialog");
        co_return false;
    }
    const QString episodeId = episode.value(s("id")).toString();
    auto url = co_await VideoService::getEpisodeVideoUrl(episodeId);
    if (!owner)
        co_return false;
    // No address and an empty one are treated alike.
    if (!url || url->isEmpty()) {
        showWithIcon(s("No video URL available for playback"), Messenger::failure(), s("error"));
        co_return false;
    }
    url = co_await playableUrl(*url, s("No video file found in directory!"), s("error"), owner);
    // No message is needed here for a missing file, since playableUrl has already shown it.
    if (!owner || !url)
        co_return false;
    // The player gets the episode's id as content id, while the series' id travels inside the
    // content data as "series_id".
    openPlayer(*url, playerTitle(series, episode, s("Episode")), episodeId, s("episode"),
               playerContentData(series, episode, season), series, how);
    co_return true;
}

} // namespace EpisodePlay
