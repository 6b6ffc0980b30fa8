/*
 * Builds a watch history list by joining two server reads: pages of history rows and the saved
 * playback positions of their titles. load gathers both and replaces m_rows and m_positions only
 * after the last page, then hands m_cards a function that makes a card from a row. An index passed
 * to open or removeAt counts in m_rows, whose order m_cards shares. A confirmed removal ends in a
 * fresh load, and m_generation keeps an older load from overwriting a newer one.
 */
#include "screens/HistoryScreenController.h"

#include "core/utils/Literals.h"
#include "core/utils/LogCategories.h"
#include "core/utils/Records.h"
#include "core/utils/ImageUtils.h"
#include "core/AppException.h"
#include "core/services/account/AuthService.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/Coro.h"
#include "core/utils/TypeUtils.h"
#include "widgets/CardHelper.h"

#include <QDateTime>
#include <QDebug>
#include <cmath>
#include <vector>

namespace {

using Literals::s;

// Gives the calendar day on the viewer's clock, so a time of 23:30 UTC becomes the next day in a
// zone three hours ahead. Text without a zone parses as local time and needs no conversion; it and
// unreadable text are cut to their first ten characters, the length of an ISO date.
QString localDate(const QString &watchedAt)
{
    QDateTime when = QDateTime::fromString(watchedAt, Qt::ISODateWithMs);
    if (!when.isValid())
        when = QDateTime::fromString(watchedAt, Qt::ISODate);
    if (when.isValid() && when.timeSpec() != Qt::LocalTime)
        return when.toLocalTime().date().toString(Qt::ISODate);
    return watchedAt.left(10);
}

} // namespace

HistoryScreenController::HistoryScreenController(QObject *parent)
    : QObject(parent), m_cards(new RecordListModel(this))
{
    // These names must match the keys that cardOf inserts.
    m_cards->setCardFields({"title", "watchedOn", "minutesWatched", "progress", "percent", "vjName", "imageUrl",
                            "hasPosition", "episodeLine"});
    Coro::detach(load(), "history load");
}

QVariantList HistoryScreenController::rows() const
{
    QVariantList out;
    out.reserve(m_cards->count());
    for (int i = 0; i < m_cards->count(); ++i)
        out.append(m_cards->card(i));
    return out;
}

// Without a position, minutesWatched is -1, which differs from a saved position of 0, shown as 0
// minutes. Minutes are rounded down: 150 seconds give 2.
QVariantMap HistoryScreenController::cardOf(const ContentRecord &row, std::optional<int> position)
{
    const QVariantMap data = row.value(s("movie_data")).toMap();
    QVariantMap card;
    const QVariant title = data.value(s("title"));
    card.insert(s("title"), Records::isAbsent(title) || title.toString().isEmpty() ? s("Unknown Title") : title.toString());
    const QVariant watchedAt = row.value(s("watched_at"));
    card.insert(s("watchedOn"), Records::isAbsent(watchedAt) ? QString() : localDate(watchedAt.toString()));
    card.insert(s("hasPosition"), position.has_value());
    card.insert(s("minutesWatched"), position ? *position / 60 : -1);
    double progress = 0;
    const QVariant runtime = data.value(s("runtime"));
    if (position && !Records::isAbsent(runtime)) {
        // The runtime is in minutes and the position in seconds. A runtime of 90 gives 5400
        // seconds, so a position of 2700 is progress 0.5 and percent 50. The check below avoids
        // dividing by a zero runtime; progress then stays 0 and percent becomes -1.
        const double seconds = runtime.toDouble() * 60.0;
        if (seconds >= 1)
            progress = *position / seconds;
    }
    card.insert(s("progress"), std::clamp(progress, 0.0, 1.0));
    card.insert(s("percent"), progress > 0 ? int(progress * 100) : -1);
    card.insert(s("vjName"), CardHelper::vjNameOf(data));
    QString image;
    const QVariant poster = data.value(s("poster_path"));
    // The poster comes first and is the only one passed through completeUrl; the cover and the
    // thumbnail are used as stored. An empty poster or cover counts as missing, so the next choice
    // gets its turn.
    if (!Records::isAbsent(poster) && !poster.toString().isEmpty()) {
        image = ImageUtils::completeUrl(poster.toString(), s("w500"));
    } else if (const QVariant cover = data.value(s("cover_image_url")); !Records::isAbsent(cover) && !cover.toString().isEmpty()) {
        image = cover.toString();
    } else if (const QVariant thumb = data.value(s("thumbnail_url")); !Records::isAbsent(thumb)) {
        image = thumb.toString();
    }
    card.insert(s("imageUrl"), image);
    QString episodeLine;
    if (data.value(s("content_type")).toString() == QLatin1String("episode")) {
        const QVariant season = data.value(s("season_number"));
        const QVariant episode = data.value(s("episode_number"));
        const QVariant episodeTitle = data.value(s("episode_title"));
        // Season 2, episode 5 titled "Home" gives "S2 E5 • Home"; without the season it is
        // "Episode 5 • Home". A season without an episode number adds nothing, and with no parts
        // at all the line is empty.
        QStringList parts;
        if (!Records::isAbsent(season) && !Records::isAbsent(episode))
            parts << s("S%1 E%2").arg(season.toLongLong()).arg(episode.toLongLong());
        else if (!Records::isAbsent(episode))
            parts << s("Episode %1").arg(episode.toLongLong());
        if (!Records::isAbsent(episodeTitle) && !episodeTitle.toString().isEmpty())
            parts << episodeTitle.toString();
        episodeLine = parts.join(QStringLiteral(" \u2022 "));
    }
    card.insert(s("episodeLine"), episodeLine);
    return card;
}

// Drops rows whose movie_data is not a map or has no vj_id. load uses the same filter for choosing
// which positions to read and for the final list, so every shown row has had its position looked
// up.
ContentRecordList HistoryScreenController::shownRows(const ContentRecordList &rows)
{
    ContentRecordList out;
    for (const ContentRecord &row : rows) {
        const QVariant data = row.value(s("movie_data"));
        if (data.metaType().id() != QMetaType::QVariantMap)
            continue;
        if (Records::isAbsent(data.toMap().value(s("vj_id"))))
            continue;
        out.append(row);
    }
    return out;
}

// An episode's position is stored under the episode's own id, other titles' under movie_id. The
// key is used both for asking the server and for finding the answer, so both sides must go through
// this method.
QString HistoryScreenController::positionIdOf(const ContentRecord &row)
{
    const QVariantMap data = row.value(s("movie_data")).toMap();
    if (data.value(s("content_type")).toString() == QLatin1String("episode")) {
        const QVariant episodeId = data.value(s("episode_data")).toMap().value(s("id"));
        if (!Records::isAbsent(episodeId) && !episodeId.toString().isEmpty())
            return episodeId.toString();
    }
    return row.value(s("movie_id")).toString();
}

std::optional<int> HistoryScreenController::positionOf(const ContentRecord &row) const
{
    const auto it = m_positions.constFind(positionIdOf(row));
    return it == m_positions.cend() ? std::nullopt : std::optional<int>(*it);
}

QString HistoryScreenController::countLineFor(int n)
{
    return QStringLiteral("%1 %2 Watched").arg(n).arg(n == 1 ? s("Title") : s("Titles"));
}

// The first row for a title wins. The rows arrive newest first, so with positions 300 and then 120
// for one title the result is 300, the latest.
QHash<QString, int> HistoryScreenController::positionsOf(const QVariantList &rows)
{
    QHash<QString, int> out;
    for (const QVariant &v : rows) {
        const QVariantMap row = v.toMap();
        const QVariant id = row.value(s("movie_id"));
        const QVariant seconds = row.value(s("position_seconds"));
        if (Records::isAbsent(id) || Records::isAbsent(seconds))
            continue;
        const QString key = id.toString();
        if (!out.contains(key))
            out.insert(key, int(seconds.toLongLong()));
    }
    return out;
}

// pageRows must be at least 1: with 0 no answer could be shorter and the loop would not end. load
// meets this by stopping at an empty page before it starts any reads.
QCoro::Task<QVariantList> HistoryScreenController::positionsOfTitles(QString userId, QStringList ids, int pageRows)
{
    // The server answered the page with `pageRows` rows, so its row cap (if any) is at least that:
    // an answer shorter than that is complete. A title normally has one position, so one read does.
    QVariantList out;
    while (true) {
        const int from = int(out.size());
        // Sorting by movie_id after the time settles ties, so that consecutive ranges neither
        // repeat nor skip titles saved at the same moment.
        const QVariantList rows = co_await SupabaseService::client()
                                      ->from(s("playback_positions"))
                                      .select(s("movie_id,position_seconds,updated_at"))
                                      .eq(s("user_id"), userId)
                                      .in(s("movie_id"), ids)
                                      .order(s("updated_at"), QueryBuilder::Descending)
                                      .order(s("movie_id"), QueryBuilder::Descending)
                                      .range(from, from + pageRows - 1)
                                      .list();
        out += rows;
        // With pageRows at 100, answers of 100 and 40 rows end after the second read; exactly 100
        // rows cost one more, empty read.
        if (rows.size() < pageRows)
            co_return out;
    }
}

void HistoryScreenController::reload()
{
    Coro::detach(load(), "history reload");
}

QCoro::Task<> HistoryScreenController::load()
{
    QPointer<HistoryScreenController> self(this);
    // Each call takes a new number. After a wait, a load whose number is no longer current returns
    // without touching the members, leaving the result to the newer one.
    const int generation = ++m_generation;
    const auto userId = AuthService::instance()->signedInUserId();
    if (!userId) {
        m_loading = false;
        m_rows.clear();
        m_cards->setRecords({});
        emit changed();
        co_return;
    }
    m_userId = *userId;
    // Clears the error as soon as a retry starts, without waiting for its result.
    if (m_failed) {
        m_failed = false;
        emit changed();
    }
    try {
        // Page by page: the history rows, and the saved positions of just those rows' titles (one
        // list filter per page), the next page asked for together with this page's positions.
        ContentRecordList history;
        QVariantList positionRows;
        auto page = SupabaseService::getHistoryPage(*userId, 0, SupabaseService::kHistoryPageRows);
        while (true) {
            const ContentRecordList rows = co_await page;
            if (!self || generation != m_generation)
                co_return;
            if (rows.isEmpty())
                break;
            history += rows;
            // The offset is the number of raw rows received so far, not of shown rows, because the
            // server counts the ones shownRows drops too. Only an empty page ends the loop, so a
            // page cut short by the server does not lose the rest.
            page = SupabaseService::getHistoryPage(*userId, int(history.size()), SupabaseService::kHistoryPageRows);
            QStringList ids;
            for (const ContentRecord &row : shownRows(rows))
                ids << positionIdOf(row);
            ids.removeDuplicates();
            // A list filter of at most kTitlesPerRead titles keeps each address short; the reads
            // of one page go out together.
            std::vector<QCoro::Task<QVariantList>> reads;
            // A page with no shown rows leaves ids empty and starts no reads.
            for (qsizetype i = 0; i < ids.size(); i += kTitlesPerRead)
                reads.push_back(positionsOfTitles(*userId, ids.mid(i, kTitlesPerRead), int(rows.size())));
            for (QCoro::Task<QVariantList> &read : reads)
                positionRows += co_await read;
            if (!self || generation != m_generation)
                co_return;
        }
        if (!self || generation != m_generation)
            co_return;
        m_rows = shownRows(history);
        m_positions = positionsOf(positionRows);
        // Cards are made as the list draws them, not all at once.
        QVariantList records;
        records.reserve(m_rows.size());
        for (const ContentRecord &row : std::as_const(m_rows))
            records.append(row);
        // The function keeps its own copy of the positions, so cards made later match the records
        // they were set with, even after m_positions has been replaced.
        m_cards->setRecords(records, [positions = m_positions](const QVariantMap &row) {
            const auto it = positions.constFind(positionIdOf(row));
            return cardOf(row, it == positions.cend() ? std::nullopt : std::optional<int>(*it));
        });
    } catch (...) {
        qCWarning(lcWatch).noquote() << "HistoryScreen - Error loading history:" << errorText(std::current_exception());
        if (!self || generation != m_generation)
            co_return;
        // The rows of the last successful load stay in place, since m_rows is assigned only after
        // every read has succeeded.
        m_failed = true;
    }
    m_loading = false;
    emit changed();
}

void HistoryScreenController::open(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    const ContentRecord &row = m_rows.at(index);
    QVariantMap data = row.value(s("movie_data")).toMap();
    // The details route gets resume_position only when one is saved; data is a copy, so the stored
    // row stays unchanged.
    if (const auto position = positionOf(row))
        data.insert(s("resume_position"), *position);
    Navigator::instance()->pushNamed(s("/movieDetails"), data);
}

void HistoryScreenController::remove(int index)
{
    // The controller and index go in as parameters, which live in the coroutine frame; captures
    // would be lost with the temporary lambda.
    Coro::detach([](HistoryScreenController *c, int i) -> QCoro::Task<> { co_await c->removeAt(i); }(this, index),
                 "history remove");
}

QCoro::Task<bool> HistoryScreenController::removeAt(int index)
{
    if (index < 0 || index >= m_rows.size())
        co_return false;
    QPointer<HistoryScreenController> self(this);
    // The row is copied before the question, because a reload during the dialog can replace m_rows
    // and make the index point to another title.
    const ContentRecord row = m_rows.at(index);
    const QString title = m_cards->card(index).value(s("title")).toString();
    Messenger::Dialog dialog;
    dialog.title = s("Remove from History");
    dialog.icon = s("history");
    dialog.iconColor = Messenger::accent();
    dialog.titleColor = Messenger::accent();
    dialog.text = QStringLiteral("Are you sure you want to remove \"%1\" from your watch history?").arg(title);
    dialog.actions = {s("Cancel"), s("Remove")};
    dialog.actionColors = {QColor(), Messenger::accent()};
    const bool yes = co_await Messenger::instance()->confirm(dialog);
    if (!yes || !self || m_userId.isEmpty())
        co_return false;
    try {
        co_await SupabaseService::client()
            ->from(s("history"))
            .eq(s("user_id"), m_userId)
            .eq(s("movie_id"), row.value(s("movie_id")))
            .remove();
    } catch (...) {
        qCWarning(lcWatch).noquote() << "HistoryScreen - Error removing history row:" << errorText(std::current_exception());
    }
    // Runs after a failed delete as well, so the list again shows what the server holds. The true
    // below means that the user confirmed.
    if (self)
        co_await load();
    co_return true;
}

void HistoryScreenController::browse()
{
    Navigator::instance()->replaceNamed(s("/home"));
}
