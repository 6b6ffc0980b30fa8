/*
 * Handles taps on rows of the continue-watching list: resuming or opening an item, removing one,
 * or clearing them all. Rows are found by index through the base class's itemAt, and an index
 * without an item is ignored. The invokable remove and clearAll start detached coroutines, which
 * change the store through ContinueWatchingService and then call load, since the rows shown here
 * change only by a reload.
 */
#include "screens/ContinueWatchingFullScreenController.h"

#include "core/AppException.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/services/watching/ContinueWatchingService.h"
#include "core/utils/Coro.h"
#include "core/utils/LogCategories.h"

#include <QDebug>

ContinueWatchingFullScreenController::ContinueWatchingFullScreenController(QObject *parent)
    : ContinueWatchingListController(-1, false, parent)
{
}

void ContinueWatchingFullScreenController::open(int index)
{
    const auto item = itemAt(index);
    if (!item)
        return;
    if (item->type == QLatin1String("movie") || item->type == QLatin1String("episode")) {
        play(index);
        return;
    }
    Navigator::instance()->push(QStringLiteral("UnifiedDetailsScreen"),
                                {{QStringLiteral("content"),
                                  QVariantMap{{QStringLiteral("id"), item->id}, {QStringLiteral("title"), item->title}}},
                                 {QStringLiteral("mediaType"), item->type}});
}

void ContinueWatchingFullScreenController::remove(int index)
{
    Coro::detach(removeAt(index), "continue watching remove");
}

QCoro::Task<> ContinueWatchingFullScreenController::removeAt(int index)
{
    const auto item = itemAt(index);
    if (!item)
        co_return;
    QPointer<ContinueWatchingFullScreenController> self(this);
    try {
        co_await ContinueWatchingService::instance()->removeItem(item->id, item->type);
        if (!self)
            co_return;
        // Reloading comes before the message, so the row is gone by the time the user reads that
        // it was removed. An exception from either step skips the message and is only logged.
        co_await load();
        if (!self)
            co_return;
        Messenger::instance()->showSnackBar(QStringLiteral("Removed from Continue Watching"), Messenger::hint(), 2000);
    } catch (...) {
        qCWarning(lcWatch).noquote() << "Error removing continue watching item:" << errorText(std::current_exception());
    }
}

void ContinueWatchingFullScreenController::clearAll()
{
    // The lambda captures nothing and takes the controller as a parameter: parameters are copied
    // into the coroutine frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    Coro::detach([](ContinueWatchingFullScreenController *c) -> QCoro::Task<> { co_await c->clearAllAsked(); }(this),
                 "continue watching clear all");
}

QCoro::Task<bool> ContinueWatchingFullScreenController::clearAllAsked()
{
    QPointer<ContinueWatchingFullScreenController> self(this);
    Messenger::Dialog dialog;
    dialog.title = QStringLiteral("Clear All");
    dialog.text = QStringLiteral("Remove all items from Continue Watching?");
    dialog.actions = {QStringLiteral("Cancel"), QStringLiteral("Clear All")};
    dialog.actionColors = {QColor(), Messenger::accent()};
    const bool yes = co_await Messenger::instance()->confirm(dialog);
    // A "no" and a page closed during the question both end here, before anything is cleared.
    if (!yes || !self)
        co_return false;
    co_await ContinueWatchingService::instance()->clearAll();
    // The clearing goes through the service and needs no controller; only the reload does.
    if (self)
        co_await load();
    co_return true;
}
