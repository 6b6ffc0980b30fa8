#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <optional>

#include "core/backend/ContentRecord.h"

// A series' episodes in order, and the one that follows an episode: the next of the same season
// (by episode number), else the first of the next published season (by the seasons' "order").
// The details page lists episodes by these rules and the player's next-episode card looks the next
// one up with them.
namespace Episodes {

// A number field of an episode or a season ("episode_number", "order"): integers as they are,
// numeric text parsed; none when absent or not a number.
std::optional<qint64> numberOf(const QVariant &value);

// Ascending "episode_number"; records without a number last (stable).
ContentRecordList sort(ContentRecordList episodes);
// The episode after `current` in its season's (published) episodes; none at the season's end.
std::optional<ContentRecord> nextInSeason(const ContentRecordList &episodes, const ContentRecord &current);
// The seasons after the one with `seasonId` (whose "order" is `seasonOrder`), first to last.
ContentRecordList seasonsAfter(const ContentRecordList &seasons, const QString &seasonId, const QVariant &seasonOrder);

// The episode that follows, its season and the series record of both.
struct Next
{
    ContentRecord episode;
    ContentRecord season;
    ContentRecord series;
};
// The backend lookups: the episode with its season and series, the season's episodes, and the
// following seasons' episodes until one has any. None when nothing follows.
QCoro::Task<std::optional<Next>> findNext(QString episodeId);

} // namespace Episodes
