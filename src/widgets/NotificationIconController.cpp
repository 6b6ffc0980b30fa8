/*
 * Holds the unread count shown by the badge: a coroutine reads it from storage, and listeners hear
 * of it only when it differs.
 */
#include "NotificationIconController.h"

#include "core/services/notifications/NotificationStorageService.h"
#include "core/utils/Coro.h"

#include <QPointer>
#include <QTimer>

int NotificationIconController::rereadDelayMs = 500;

NotificationIconController::NotificationIconController(QObject *parent) : QObject(parent)
{
    refresh();
}

void NotificationIconController::refresh()
{
    // The guarded pointer is a parameter, so it lives in the coroutine's frame, and it reads null
    // if the controller dies during the wait.
    Coro::detach([](QPointer<NotificationIconController> self) -> QCoro::Task<> {
        const int count = co_await NotificationStorageService::instance()->getUnreadCount();
        if (self && self->m_count != count) {
            self->m_count = count;
            emit self->countChanged();
        }
    }(this), "NotificationIconController.refresh");
}

void NotificationIconController::tapped()
{
    QTimer::singleShot(rereadDelayMs, this, [this] { refresh(); });
}
