/*
 * Finds the episode that follows a given one, first within its season and then in later seasons.
 * findNext fetches the records through VideoService and leaves the choice to the plain functions
 * above it: nextInSeason takes the next entry of the season, and seasonsAfter supplies the seasons
 * to try when there is none. Both put their input in order themselves, so callers may pass lists
 * in any order. No state is kept between calls.
 */
#include "Episodes.h"

#include "core/services/catalogue/VideoService.h"
#include "core/utils/Records.h"

#include <algorithm>

namespace Episodes {

std::optional<qint64> numberOf(const QVariant &value)
{
    if (Records::isAbsent(value))
        return std::nullopt;
    // The whole trimmed text must be an integer: " 12 " gives 12, while "2.5" gives none rather
    // than 2.
    bool ok = false;
    const qint64 n = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

ContentRecordList sort(ContentRecordList episodes)
{
    // Unlike numberOf this yields a plain number: present text that does not parse counts as 0 and
    // sorts among the numbered records.
    auto number = [](const QVariant &v) -> qint64 {
        const int type = v.metaType().id();
        if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
            || type == QMetaType::ULongLong)
            return v.toLongLong();
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? n : 0;
    };
    std::stable_sort(episodes.begin(), episodes.end(), [&](const ContentRecord &a, const ContentRecord &b) {
        const QVariant na = a.value(QStringLiteral("episode_number"));
        const QVariant nb = b.value(QStringLiteral("episode_number"));
        const bool aNull = Records::isAbsent(na);
        const bool bNull = Records::isAbsent(nb);
        // Two absent numbers compare as equal, so stable_sort keeps their given order. Answering
        // true both ways would break the strict ordering the algorithm requires.
        if (aNull || bNull)
            return !aNull && bNull;
        return number(na) < number(nb);
    });
    return episodes;
}

std::optional<ContentRecord> nextInSeason(const ContentRecordList &episodes,
                                          const ContentRecord &current)
{
    const ContentRecordList sorted = sort(episodes);
    const QString currentId = Records::text(current, QStringLiteral("id"));
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        // A match on the last episode returns none at once, without the search by number below.
        // That result is what sends findNext on to the later seasons.
        if (Records::text(sorted.at(i), QStringLiteral("id")) == currentId)
            return i + 1 < sorted.size() ? std::optional<ContentRecord>(sorted.at(i + 1)) : std::nullopt;
    }
    // The episode is not among the published ones: the first with a higher number follows it.
    const auto number = numberOf(current.value(QStringLiteral("episode_number")));
    if (!number)
        return std::nullopt;
    // The list is ascending, so the first higher number is also the nearest: with 2, 3, 6 and 7
    // published and 4 as the current number, this returns 6.
    for (const ContentRecord &e : sorted) {
        const auto n = numberOf(e.value(QStringLiteral("episode_number")));
        if (n && *n > *number)
            return e;
    }
    return std::nullopt;
}

ContentRecordList seasonsAfter(const ContentRecordList &seasons, const QString &seasonId, const QVariant &seasonOrder)
{
    // First to last by "order" (the details page lists them last to first); without an order last.
    ContentRecordList sorted = seasons;
    std::stable_sort(sorted.begin(), sorted.end(), [](const ContentRecord &a, const ContentRecord &b) {
        const auto oa = numberOf(a.value(QStringLiteral("order")));
        const auto ob = numberOf(b.value(QStringLiteral("order")));
        // The same rule as in sort: a missing order goes last, and two missing ones count as
        // equal.
        if (!oa || !ob)
            return oa.has_value() && !ob.has_value();
        return *oa < *ob;
    });
    // Position decides when the season is listed, so seasons that share its order or have none can
    // still follow it. For the last season mid() gives an empty list.
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        if (Records::text(sorted.at(i), QStringLiteral("id")) == seasonId)
            return sorted.mid(i + 1);
    }
    // The season is not among the published ones: those with a higher order follow it.
    const auto order = numberOf(seasonOrder);
    ContentRecordList after;
    // An unlisted season without a usable order has no place in the sequence, so nothing follows
    // it.
    if (order) {
        for (const ContentRecord &s : std::as_const(sorted)) {
            const auto o = numberOf(s.value(QStringLiteral("order")));
            if (o && *o > *order)
                after.append(s);
        }
    }
    return after;
}

// The id is taken by value because a coroutine keeps its own copy of such a parameter, which stays
// valid across every co_await.
QCoro::Task<std::optional<Next>> findNext(QString episodeId)
{
    const auto current = co_await VideoService::getVideoMetadata(episodeId, QStringLiteral("episode"));
    if (!current)
        co_return std::nullopt;
    // The episode row carries its season nested under "seasons", and that season carries its
    // series under "series".
    const QVariantMap seasonRow = current->value(QStringLiteral("seasons")).toMap();
    ContentRecord series = seasonRow.value(QStringLiteral("series")).toMap();
    const QString seasonId = current->value(QStringLiteral("season_id")).toString();
    const QString seriesId = seasonRow.value(QStringLiteral("series_id")).toString();
    if (seasonId.isEmpty() || seriesId.isEmpty())
        co_return std::nullopt;
    ContentRecord season = seasonRow;
    // The series travels in its own field of Next, so the nested copy is dropped from the season.
    season.remove(QStringLiteral("series"));

    const ContentRecordList episodes = co_await VideoService::getEpisodesBySeasonId(seasonId);
    if (const auto next = nextInSeason(episodes, *current))
        co_return Next{*next, season, series};

    const ContentRecordList seasons = co_await VideoService::getSeriesSeasons(seriesId);
    for (const ContentRecord &later : seasonsAfter(seasons, seasonId, seasonRow.value(QStringLiteral("order")))) {
        // One season is requested at a time, and the loop ends at the first that has episodes.
        // Sorting matters here because first() must be the lowest number.
        const ContentRecordList laterEpisodes =
            sort(co_await VideoService::getEpisodesBySeasonId(Records::text(later, QStringLiteral("id"))));
        if (!laterEpisodes.isEmpty())
            co_return Next{laterEpisodes.first(), later, series};
    }
    co_return std::nullopt;
}

} // namespace Episodes
