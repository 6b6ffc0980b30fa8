/*
 * Runs the update behind the "Update Now" button and reports how it ended. updateNow() does
 * nothing while m_updating is set and otherwise starts _handleUpdate(), which sets the flag,
 * awaits UpdateService, shows one of two dialogs and clears the flag. The coroutine runs detached,
 * so it catches a failed update itself and turns it into the second dialog.
 */
#include "UpdateRequiredScreenController.h"

#include "core/AppException.h"
#include "core/navigation/Messenger.h"
#include "core/services/updates/UpdateService.h"
#include "core/utils/Coro.h"
#include "core/utils/LogCategories.h"

#include <QDebug>
#include <QPointer>

UpdateRequiredScreenController::UpdateRequiredScreenController(QObject *parent) : QObject(parent) {}

void UpdateRequiredScreenController::setUpdating(bool value)
{
    if (m_updating == value)
        return;
    m_updating = value;
    emit updatingChanged();
}

void UpdateRequiredScreenController::updateNow()
{
    // _handleUpdate() sets the flag before its first co_await, and a QCoro task runs at once up to
    // that point, so a second press finds it set.
    if (m_updating)
        return;
    Coro::detach(_handleUpdate(), "update now");
}

QCoro::Task<> UpdateRequiredScreenController::_handleUpdate()
{
    QPointer<UpdateRequiredScreenController> self(this);
    setUpdating(true);
    bool ok = true;
    try {
        co_await UpdateService::instance()->update();
    } catch (...) {
        ok = false;
        qCWarning(lcUpdate).noquote() << "Update failed:" << errorText(std::current_exception());
    }
    // The screen may have been destroyed during the wait; setUpdating() below would then touch a
    // dead object.
    if (!self)
        co_return;

    Messenger::Dialog dialog;
    dialog.dismissible = false;
    if (ok) {
        dialog.title = QStringLiteral("Download Started");
        dialog.icon = QStringLiteral("file_download");
        dialog.iconColor = Messenger::success();
        dialog.text = QStringLiteral("The update is downloading. Please install the APK when download completes.");
        dialog.actions = {QStringLiteral("OK")};
    } else {
        dialog.title = QStringLiteral("Update Failed");
        dialog.icon = QStringLiteral("error");
        dialog.iconColor = Messenger::failure();
        dialog.text = QStringLiteral(
            "Failed to download the update. Please check your internet connection and try again.");
        dialog.actions = {QStringLiteral("Try Again")};
    }
    // The dialog closes itself; the screen does not wait for it.
    Coro::detach([](Messenger::Dialog d) -> QCoro::Task<> { co_await Messenger::instance()->showDialog(d); }(dialog),
                 "update result dialog");
    setUpdating(false);
}
