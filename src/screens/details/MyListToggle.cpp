/*
 * Adds the page's title to the signed-in user's watchlist or removes it, and offers the way back
 * through snack bar actions. The current flag picks the direction; the flag changes only after the
 * backend write has succeeded, so the button shows the last known stored state. Undo and retry run
 * later from a snack bar that can outlive the page, so their actions hold a QPointer and do
 * nothing once the object is gone.
 */
#include "MyListToggle.h"

#include <QPointer>

#include "core/AppException.h"
#include "core/navigation/Messenger.h"
#include "core/services/account/AuthService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/Coro.h"
#include "core/utils/Literals.h"
#include "screens/LogCategories.h"
#include "screens/details/DetailsSnackBars.h"

namespace {

const QString tag = QStringLiteral("UnifiedDetailsScreen -");

using Literals::s;
using namespace DetailsSnackBars;

} // namespace

MyListToggle::MyListToggle(QObject *parent) : QObject(parent) {}

// Emits even when the value is unchanged; the callers use it after a completed write.
void MyListToggle::setInMyList(bool on)
{
    m_inMyList = on;
    emit changed();
}

void MyListToggle::showToggleFailure()
{
    QPointer<MyListToggle> self(this);
    // A failed write leaves the flag as it was, so calling toggle() again repeats the same
    // operation: a failed add is tried as an add, not turned into a remove.
    showWithIcon(s("Failed to update watchlist. Please try again."), darkRed(), s("error"), Messenger::failure(), 4000,
                 s("RETRY"), [self] {
                     if (self)
                         Coro::detach(self->toggle(), "My List retry");
                 });
}

QCoro::Task<> MyListToggle::toggle()
{
    const auto userId = AuthService::instance()->signedInUserId();
    if (!userId) {
        showWithIcon(s("Please log in to manage your watchlist"), darkRed(), s("error"), Messenger::failure());
        co_return;
    }
    QPointer<MyListToggle> self(this);
    // Record and id are copied before the wait, so the write does not depend on the member while
    // the coroutine is suspended.
    const QVariantMap record = m_title;
    const QString id = m_title.value(s("id")).toString();
    bool failed = false;
    try {
        if (m_inMyList) {
            co_await SupabaseService::removeFromWatchlist(*userId, id);
            if (!self)
                co_return;
            setInMyList(false);
            showWithIcon(s("Removed from My List"), darkGrey(), s("bookmark_remove"), Messenger::accent(), 4000,
                         s("UNDO"), [self] {
                             // The undo gets the direction fixed at this point: true after a
                             // removal puts the title back, whatever the flag says when the user
                             // presses it.
                             if (self)
                                 Coro::detach(self->undo(true), "My List undo");
                         }, Messenger::accent());
        } else {
            co_await SupabaseService::addToWatchlist(*userId, record);
            if (!self)
                co_return;
            setInMyList(true);
            showWithIcon(s("Added to My List"), darkGrey(), s("bookmark_add"), Messenger::accent(), 4000, s("UNDO"),
                         [self] {
                             if (self)
                                 Coro::detach(self->undo(false), "My List undo");
                         });
        }
    } catch (...) {
        qCWarning(lcDetails).noquote() << tag << "Watchlist update failed:" << errorText(std::current_exception());
        failed = true;
    }
    // Logging happens in any case, but the retry offer needs the page, because its action calls
    // back into this object.
    if (failed && self)
        showToggleFailure();
}

QCoro::Task<> MyListToggle::undo(bool restore)
{
    const auto userId = AuthService::instance()->signedInUserId();
    // A user who has signed out since the toggle gets no message and no write; the flag stays as
    // it is.
    if (!userId)
        co_return;
    QPointer<MyListToggle> self(this);
    const QVariantMap record = m_title;
    const QString id = m_title.value(s("id")).toString();
    try {
        if (restore) {
            co_await SupabaseService::addToWatchlist(*userId, record);
            if (!self)
                co_return;
            // As in toggle(), the flag follows the write. These bars carry no action, so an undo
            // cannot itself be undone.
            setInMyList(true);
            showWithIcon(s("Restored to My List"), darkGreen(), s("undo"), Messenger::success());
        } else {
            co_await SupabaseService::removeFromWatchlist(*userId, id);
            if (!self)
                co_return;
            setInMyList(false);
            showWithIcon(s("Removed from My List"), darkGreen(), s("undo"), Messenger::success());
        }
    } catch (...) {
        qCWarning(lcDetails).noquote() << tag << "Watchlist undo failed:" << errorText(std::current_exception());
        showWithIcon(s("Failed to undo action."), darkRed(), s("error"), Messenger::failure());
    }
}
