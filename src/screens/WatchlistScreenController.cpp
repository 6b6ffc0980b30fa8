/*
 * Shows the signed-in user's watchlist and takes titles off it, singly with undo or several at
 * once. load() fills m_rows and rebuildCards() derives m_cards from it, so a change of m_rows is
 * followed by a rebuild before changed() is emitted. m_selected holds positions in m_rows, while
 * m_removing holds title ids, which stay right when rows move. The long actions are detached
 * coroutines; they keep a QPointer to the screen and test it after a wait before touching members
 * again.
 */
#include "screens/WatchlistScreenController.h"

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
#include "widgets/CardHelper.h"

#include <QDebug>
#include <algorithm>

namespace {

using Literals::s;

QString titleOf(const QVariantMap &data)
{
    const QVariant t = data.value(s("title"));
    return Records::isAbsent(t) || t.toString().isEmpty() ? s("Unknown Title") : t.toString();
}

void showBar(const QString &text, const QColor &color, int ms, const QString &icon, const QString &action = {},
             std::function<void()> onAction = {})
{
    Messenger::SnackBar bar;
    bar.text = text;
    bar.color = color;
    bar.durationMs = ms;
    bar.icon = icon;
    bar.actionLabel = action;
    Messenger::instance()->showSnackBar(bar, std::move(onAction));
}

} // namespace

WatchlistScreenController::WatchlistScreenController(QObject *parent) : QObject(parent)
{
    Coro::detach(load(), "watchlist load");
}

ContentRecordList WatchlistScreenController::shownRows(const ContentRecordList &rows)
{
    ContentRecordList out;
    for (const ContentRecord &row : rows) {
        // Only rows whose movie_data is a map with a vj_id are kept. The other methods can
        // therefore read movie_data as a map without checking its type.
        const QVariant data = row.value(s("movie_data"));
        if (data.metaType().id() != QMetaType::QVariantMap || Records::isAbsent(data.toMap().value(s("vj_id"))))
            continue;
        out.append(row);
    }
    return out;
}

QString WatchlistScreenController::headerFor(int n)
{
    // Only 1 takes the singular: "1 Title Saved", but "0 Titles Saved" and "2 Titles Saved".
    return QStringLiteral("%1 %2 Saved").arg(n).arg(n == 1 ? s("Title") : s("Titles"));
}

int WatchlistScreenController::columnsFor(qreal width)
{
    // The limits are exclusive: a width of exactly 1200 gives 4 columns, 800 gives 3 and 600 gives
    // 2.
    if (width > 1200)
        return 6;
    if (width > 800)
        return 4;
    if (width > 600)
        return 3;
    return 2;
}

QVariantMap WatchlistScreenController::cardOf(const ContentRecord &row)
{
    const QVariantMap data = row.value(s("movie_data")).toMap();
    // The first usable picture wins: poster, then cover, then thumbnail. An empty poster or cover
    // text counts as missing, so the next one gets its turn. Only the poster path is completed to
    // a full address; the other two are used as stored. With none of them the image stays empty.
    QString image;
    const QVariant poster = data.value(s("poster_path"));
    if (!Records::isAbsent(poster) && !poster.toString().isEmpty()) {
        // The configured image base already ends in the image service's "/t/p".
        image = ImageUtils::completeUrl(poster.toString(), s("w500"));
    } else if (const QVariant cover = data.value(s("cover_image_url")); !Records::isAbsent(cover) && !cover.toString().isEmpty()) {
        image = cover.toString();
    } else if (const QVariant thumb = data.value(s("thumbnail_url")); !Records::isAbsent(thumb)) {
        image = thumb.toString();
    }
    return {{s("title"), titleOf(data)},
            {s("imageUrl"), image},
            {s("vjName"), CardHelper::vjNameOf(data)},
            {s("spokenDescription"), CardHelper::spokenDescriptionOf(data)}};
}

QString WatchlistScreenController::idOf(const ContentRecord &row)
{
    // Ids are compared as text, so a numeric 42 and the string "42" name the same title. An absent
    // id gives an empty string.
    const QVariant id = row.value(s("movie_data")).toMap().value(s("id"));
    return Records::isAbsent(id) ? QString() : id.toString();
}

int WatchlistScreenController::indexOfId(const QString &id) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (idOf(m_rows.at(i)) == id)
            return i;
    return -1;
}

// Removes one row and keeps the selection on the same titles by moving later positions down by
// one: with 1, 3 and 5 selected, removing row 3 leaves 1 and 4. The cards are not touched, so the
// caller must run rebuildCards() afterwards.
void WatchlistScreenController::removeRowAt(int index)
{
    m_rows.removeAt(index);
    QSet<int> selected;
    for (int i : std::as_const(m_selected))
        if (i != index)
            selected.insert(i > index ? i - 1 : i);
    m_selected = selected;
}

void WatchlistScreenController::rebuildCards()
{
    // Rebuilt whole and in row order, so that card i belongs to row i; the view's indexes are used
    // directly on m_rows.
    m_cards.clear();
    m_cards.reserve(m_rows.size());
    for (const ContentRecord &row : std::as_const(m_rows))
        m_cards.append(cardOf(row));
}

QVariantList WatchlistScreenController::selectedList() const
{
    // The order is that of a QSet, which is unspecified; do not rely on ascending positions.
    QVariantList out;
    for (int i : m_selected)
        out.append(i);
    return out;
}

QVariantList WatchlistScreenController::removingList() const
{
    // Worked out from the ids at each call, so the busy marks follow their titles when a refresh
    // or another removal shifts the rows.
    QVariantList out;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_removing.contains(idOf(m_rows.at(i))))
            out.append(i);
    return out;
}

QString WatchlistScreenController::title() const
{
    return m_selectionMode ? QStringLiteral("%1 selected").arg(m_selected.size()) : s("My Watchlist");
}

QCoro::Task<> WatchlistScreenController::load()
{
    QPointer<WatchlistScreenController> self(this);
    const auto user = AuthService::instance()->signedInUser();
    if (!user) {
        // Without a user the load ends here, leaving the rows and the failure flag as they were.
        m_loading = false;
        emit changed();
        co_return;
    }
    // Kept for removals and undo, which use this id and do not ask AuthService again.
    m_userId = user->id;
    try {
        const ContentRecordList rows = co_await SupabaseService::getWatchlist(m_userId);
        if (!self)
            co_return;
        m_rows = shownRows(rows);
        m_failed = false;
        // The selection is made of positions, which mean nothing in the new rows. Selection mode
        // itself stays on.
        m_selected.clear();
        // Removals under way keep their cards busy: they still end by taking their title away.
        rebuildCards();
    } catch (...) {
        qCWarning(lcWatch).noquote() << "WatchlistScreen - Error loading watchlist:" << errorText(std::current_exception());
        if (!self)
            co_return;
        // The rows and cards of an earlier load are left in place; only the flag changes.
        m_failed = true;
    }
    m_loading = false;
    emit changed();
}

void WatchlistScreenController::refresh()
{
    Coro::detach(load(), "watchlist refresh");
}

void WatchlistScreenController::open(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    if (m_selectionMode) {
        toggle(index);
        return;
    }
    Navigator::instance()->pushNamed(s("/movieDetails"), m_rows.at(index).value(s("movie_data")).toMap());
}

void WatchlistScreenController::remove(int index)
{
    // A title whose removal is already running does not open a second dialog.
    if (index < 0 || index >= m_rows.size() || m_removing.contains(idOf(m_rows.at(index))))
        return;
    Coro::detach(removeOne(m_rows.at(index).value(s("movie_data")).toMap(), index), "watchlist remove");
}

// The arguments are taken by value because the coroutine outlives the call. The position serves
// only undo and retry; the row to delete is looked up by id after the server call.
QCoro::Task<> WatchlistScreenController::removeOne(QVariantMap movieData, int position)
{
    QPointer<WatchlistScreenController> self(this);
    const QString title = titleOf(movieData);
    Messenger::Dialog dialog;
    dialog.title = s("Remove from Watchlist");
    dialog.text = QStringLiteral("Are you sure you want to remove \"%1\" from your watchlist?").arg(title);
    dialog.actions = {s("Cancel"), s("Remove")};
    dialog.actionColors = {QColor(), Messenger::failure()};
    const bool yes = co_await Messenger::instance()->confirm(dialog);
    const QString id = movieData.value(s("id")).toString();
    // Checked again because the wait for the answer is long enough for another removal of the same
    // title to have started.
    if (!yes || !self || m_removing.contains(id))
        co_return;
    m_removing.insert(id);
    emit changed();
    bool ok = false;
    try {
        // Thrown inside the try so that a missing user ends in the same failure message as a
        // failed request.
        if (m_userId.isEmpty())
            throw AppException(s("No signed-in user"));
        co_await SupabaseService::removeFromWatchlist(m_userId, id);
        ok = true;
    } catch (...) {
        qCWarning(lcWatch).noquote() << "WatchlistScreen - Error removing:" << errorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Cleared on success and on failure alike; otherwise the card would stay busy and remove()
    // would keep refusing it.
    m_removing.remove(id);
    if (ok) {
        // The card with this title, wherever it stands now (a refresh may already have dropped it).
        if (const int index = indexOfId(id); index >= 0)
            removeRowAt(index);
        rebuildCards();
        emit changed();
        // The action may be pressed after the screen is gone, so it holds the QPointer and its own
        // copies of the title data and position.
        showBar(QStringLiteral("\"%1\" removed from watchlist").arg(title), Messenger::neutral(), 4000,
                s("check_circle"), s("UNDO"), [self, movieData, position] {
                    if (self)
                        Coro::detach(self->undo(movieData, position), "watchlist undo");
                });
    } else {
        emit changed();
        // Retry runs the whole of removeOne() again, including the confirmation dialog.
        showBar(s("Failed to remove from watchlist. Please try again."), Messenger::failure(), 4000, s("error"),
                s("RETRY"), [self, movieData, position] {
                    if (self)
                        Coro::detach(self->removeOne(movieData, position), "watchlist retry");
                });
    }
}

QCoro::Task<> WatchlistScreenController::undo(QVariantMap movieData, int position)
{
    QPointer<WatchlistScreenController> self(this);
    try {
        // The server comes first: the card returns only once the title is stored again, so a
        // failure here leaves the list unchanged.
        co_await SupabaseService::addToWatchlist(m_userId, movieData);
    } catch (...) {
        qCWarning(lcWatch).noquote() << "WatchlistScreen - Error restoring:" << errorText(std::current_exception());
        if (self)
            showBar(s("Failed to restore item. Please add it back manually."), Messenger::failure(), 4000, s("error"));
        co_return;
    }
    if (!self)
        co_return;
    // Shown once, even when a refresh has brought the title back meanwhile.
    if (indexOfId(movieData.value(s("id")).toString()) < 0) {
        // Only movie_data is filled in, the one field of a row that this code reads.
        const QVariantMap row{{s("movie_data"), movieData}};
        // The list may have become shorter since the removal. A title that stood at position 5
        // goes to the end, position 3, when only three rows are left.
        m_rows.insert(std::min<qsizetype>(position, m_rows.size()), row);
        rebuildCards();
        emit changed();
    }
    showBar(QStringLiteral("\"%1\" restored to watchlist").arg(titleOf(movieData)), Messenger::success(), 3000, s("undo"));
}

void WatchlistScreenController::enterSelection(int index)
{
    m_selectionMode = true;
    // An index outside the rows, such as -1, enters selection mode with nothing added.
    if (index >= 0 && index < m_rows.size())
        m_selected.insert(index);
    emit changed();
}

void WatchlistScreenController::leaveSelection()
{
    m_selectionMode = false;
    m_selected.clear();
    emit changed();
}

void WatchlistScreenController::toggle(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    // QSet::remove() tells whether the position was there, so one call both tests and deselects
    // it.
    if (!m_selected.remove(index))
        m_selected.insert(index);
    emit changed();
}

void WatchlistScreenController::toggleAll()
{
    if (allSelected()) {
        m_selected.clear();
    } else {
        // Positions already selected are no problem, as a set ignores duplicates.
        for (int i = 0; i < m_rows.size(); ++i)
            m_selected.insert(i);
    }
    emit changed();
}

void WatchlistScreenController::removeSelected()
{
    if (m_selected.isEmpty())
        return;
    Coro::detach(removeSelection(), "watchlist bulk remove");
}

QCoro::Task<> WatchlistScreenController::removeSelection()
{
    QPointer<WatchlistScreenController> self(this);
    const int k = int(m_selected.size());
    if (k == 0)
        co_return;
    Messenger::Dialog dialog;
    dialog.title = s("Remove Items");
    dialog.text = QStringLiteral("Are you sure you want to remove %1 %2 from your watchlist?").arg(k).arg(itemsNoun(k));
    dialog.actions = {s("Cancel"), s("Remove All")};
    dialog.actionColors = {QColor(), Messenger::failure()};
    const bool yes = co_await Messenger::instance()->confirm(dialog);
    if (!yes || !self)
        co_return;
    QList<int> positions(m_selected.cbegin(), m_selected.cend());
    std::sort(positions.begin(), positions.end(), std::greater<int>());
    // The titles, highest position first; the rows may move while the deletions run.
    QStringList ids;
    for (int position : std::as_const(positions))
        if (position < m_rows.size())
            ids << idOf(m_rows.at(position));
    // With this copy and the id list the loop below needs no member, so the deletions run on even
    // if the screen is closed meanwhile.
    const QString userId = m_userId;
    try {
        // One request at a time; the first that fails ends the loop and the remaining ids are not
        // tried.
        for (const QString &id : std::as_const(ids))
            co_await SupabaseService::removeFromWatchlist(userId, id);
    } catch (...) {
        qCWarning(lcWatch).noquote() << "WatchlistScreen - Error in bulk removal:" << errorText(std::current_exception());
        if (self)
            showBar(s("Failed to remove some items. Please try again."), Messenger::failure(), 4000, s("error"));
        co_return;
    }
    if (!self)
        co_return;
    // Rows are found by id because the list may have changed during the requests. Plain removeAt()
    // is enough here, without the shifting of removeRowAt(), as the whole selection is cleared
    // next.
    for (const QString &id : std::as_const(ids))
        if (const int index = indexOfId(id); index >= 0)
            m_rows.removeAt(index);
    m_selected.clear();
    m_selectionMode = false;
    rebuildCards();
    emit changed();
    showBar(QStringLiteral("%1 %2 removed from watchlist").arg(k).arg(itemsNoun(k)), Messenger::neutral(), 4000,
            s("check_circle"));
}

void WatchlistScreenController::browse()
{
    Navigator::instance()->replaceNamed(s("/home"));
}
