#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <optional>

#include "core/backend/ContentRecord.h"

// An episode play apart from the details page's own state, so that the page's episode
// rows and first-episode play and the player's next-episode card start an episode by the same
// rules: the connectivity check, the episode's address with directory resolution, the player's
// title and arguments. An episode play writes no history record; the player saves.
namespace EpisodePlay {

// The series an episode belongs to: the record the details page was opened with and the details
// it loaded (the backend row with TMDB's over it). The player receives it as its "series"
// argument, so the next episode is described exactly as the details page would describe it.
struct Series
{
    QVariantMap content;
    ContentRecord details;

    QVariantMap toVariant() const;
    static Series fromVariant(const QVariant &value);
    bool isEmpty() const { return content.isEmpty() && details.isEmpty(); }
};

// The content with every entry of the details on top.
QVariantMap contentWithDetails(const Series &series);
// "episode_data", "season_data", "episode_title", "episode_number", "season_number".
void insertEpisodeFields(QVariantMap &record, const ContentRecord &episode, const std::optional<ContentRecord> &season);
// The player's `contentData` of a play, with the episode and its season for an episode.
QVariantMap playerContentData(const Series &series, const std::optional<ContentRecord> &episode,
                              const std::optional<ContentRecord> &season);
// "{series title} - {episode title}", with "Series" and `episodeFallback` for missing titles.
QString playerTitle(const Series &series, const ContentRecord &episode, const QString &episodeFallback);

enum class Open {
    Push,            // on top of the current screen (the details page)
    ReplacePlayer,   // in place of the player page on top (the next episode), else pushed
};
// Opens the player through its page's entry. Episodes carry `series` as the player's "series" argument.
void openPlayer(const QString &url, const QString &title, const QString &contentId, const QString &contentType,
                const QVariantMap &contentData, const std::optional<Series> &series = std::nullopt,
                Open how = Open::Push);

// The address to play: as given when it names a video file, else the video file found in the
// folder it names; none (after telling the user `noFileMessage`, while `owner` exists) when
// there is none. noFileIcon: the snack bar's icon (none when empty).
QCoro::Task<std::optional<QString>> playableUrl(QString url, QString noFileMessage, QString noFileIcon,
                                                QPointer<QObject> owner);

// "No Internet Connection" with "Check Again" and "OK".
QCoro::Task<> showConnectivityDialog();

// The episode-row play: offline, the connectivity dialog; else the episode's address (directory
// resolved), then the player with the episode and its season. Nothing after `owner` is gone.
// True when the player was opened.
QCoro::Task<bool> playEpisode(Series series, ContentRecord episode, std::optional<ContentRecord> season,
                          QPointer<QObject> owner, Open how = Open::Push);

} // namespace EpisodePlay
