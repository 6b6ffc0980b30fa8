/*
 * Serves a page of continue-watching items with details, removal and a way back to the home page.
 * Details are chosen by item kind, and removal runs as a detached coroutine that asks first, then
 * calls ContinueWatchingService and reports the outcome in a snack bar. Nothing here reloads the
 * list after a removal, because the page follows the store.
 */
#include "screens/ContinueWatchingScreenController.h"

#include "core/AppException.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/services/watching/ContinueWatchingService.h"
#include "core/utils/Coro.h"

ContinueWatchingScreenController::ContinueWatchingScreenController(QObject *parent)
    : ContinueWatchingListController(-1, true, parent)
{
}

void ContinueWatchingScreenController::viewDetails(int index)
{
    const auto item = itemAt(index);
    if (!item)
        return;
    // An episode without a usable series id falls through to the movie details route below. With
    // one, the series title is sent, or the episode's own title when the series title is unset.
    if (item->type == QLatin1String("episode") && item->seriesId && !item->seriesId->isEmpty()) {
        // Episodes open their series' page (the series row is read there by its id).
        QVariantMap series{{QStringLiteral("id"), *item->seriesId},
                           {QStringLiteral("title"), item->seriesTitle.value_or(item->title)}};
        Navigator::instance()->push(QStringLiteral("UnifiedDetailsScreen"),
                                    {{QStringLiteral("content"), series}, {QStringLiteral("mediaType"), QStringLiteral("series")}});
        return;
    }
    Navigator::instance()->pushNamed(QStringLiteral("/movieDetails"), item->toJson().toVariantMap());
}

void ContinueWatchingScreenController::remove(int index)
{
    const auto item = itemAt(index);
    if (!item)
        return;
    // The id is passed on instead of the index, since an id still names the same item if the rows
    // move. The wrapper also drops removeAsked's bool result.
    Coro::detach([](ContinueWatchingScreenController *c, QString id) -> QCoro::Task<> { co_await c->removeAsked(id); }(
                     this, item->id),
                 "continue watching remove");
}

QCoro::Task<bool> ContinueWatchingScreenController::removeAsked(QString id)
{
    QPointer<ContinueWatchingScreenController> self(this);
    // A copy of the item is kept across the question, because the list can change while the dialog
    // is open. The first item with this id wins; if there is none, no question is asked.
    std::optional<ContinueWatchingItem> found;
    for (const ContinueWatchingItem &item : itemList())
        if (item.id == id) {
            found = item;
            break;
        }
    if (!found)
        co_return false;
    Messenger::Dialog dialog;
    dialog.title = QStringLiteral("Remove from Continue Watching");
    dialog.text = QStringLiteral("Are you sure you want to remove this item from your continue watching list? This "
                                 "will clear your watch progress.");
    dialog.icon = QStringLiteral("delete_outline");
    dialog.iconColor = Messenger::failure();
    dialog.actions = {QStringLiteral("Cancel"), QStringLiteral("Remove")};
    dialog.actionColors = {QColor(), Messenger::failure()};
    const bool yes = co_await Messenger::instance()->confirm(dialog);
    if (!yes)
        co_return false;
    try {
        // Only the copied item and shared services are used from here on, so the removal can
        // finish without the page.
        co_await ContinueWatchingService::instance()->removeItem(found->id, found->type);
        Messenger::SnackBar bar;
        bar.text = QStringLiteral("Removed from continue watching");
        bar.color = Messenger::success();
        bar.durationMs = 2000;
        bar.icon = QStringLiteral("check_circle");
        Messenger::instance()->showSnackBar(bar);
    } catch (...) {
        Messenger::instance()->showSnackBar(QStringLiteral("Error removing item: ") + errorText(std::current_exception()),
                                            Messenger::failure(), 3000);
    }
    // True means that the user confirmed; a failed removal also ends here, after its error
    // message.
    co_return true;
}

void ContinueWatchingScreenController::browse()
{
    Navigator::instance()->replaceNamed(QStringLiteral("/home"));
}
