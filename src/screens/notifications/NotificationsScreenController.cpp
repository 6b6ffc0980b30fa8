/*
 * Holds the notification list in memory and rereads it from storage after a change instead of
 * editing it in place. The void entry points start detached coroutines, and the deleting ones ask
 * for confirmation before touching storage. A change then runs in a fixed order: storage call,
 * load(), snack bar. Because the controller may be destroyed while a coroutine is suspended, the
 * coroutines keep a QPointer and test it before using members again. The changed() signal covers
 * both the list and the loading flags.
 */
#include "NotificationsScreenController.h"

#include "core/navigation/Messenger.h"
#include "core/services/notifications/NotificationStorageService.h"
#include "core/utils/Clock.h"
#include "core/utils/Coro.h"

#include <QPointer>

NotificationsScreenController::NotificationsScreenController(QObject *parent) : QObject(parent)
{
    Coro::detach(load(), "NotificationsScreen.load");
}

QVariantList NotificationsScreenController::notifications() const
{
    QVariantList out;
    out.reserve(m_list.size());
    for (const NotificationModel &n : m_list)
        out << n.toVariant();
    return out;
}

bool NotificationsScreenController::hasUnread() const
{
    // An empty list yields false.
    return std::any_of(m_list.cbegin(), m_list.cend(), [](const auto &n) { return !n.isRead(); });
}

// Units come from integer division, so ages round down: 90 minutes is 5400000 ms, fails the
// 60-minute test and gives "1h ago".
QString NotificationsScreenController::formatRelative(const QDateTime &timestamp, const QDateTime &now)
{
    const qint64 ms = timestamp.msecsTo(now);
    const qint64 minutes = ms / 60000;
    // Testing the raw milliseconds also catches a timestamp later than now, whose difference is
    // negative, and an invalid one, for which msecsTo returns 0.
    if (ms < 60000)
        return QStringLiteral("Just now");
    if (minutes < 60)
        return QStringLiteral("%1m ago").arg(minutes);
    const qint64 hours = ms / 3600000;
    if (hours < 24)
        return QStringLiteral("%1h ago").arg(hours);
    const qint64 days = ms / 86400000;
    if (days < 7)
        return QStringLiteral("%1d ago").arg(days);
    // From seven full days on, the local calendar date is shown, day first and without zero
    // padding.
    const QDate d = timestamp.toLocalTime().date();
    return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

QString NotificationsScreenController::relativeTime(const QVariant &timestamp) const
{
    return formatRelative(timestamp.toDateTime(), Clock::now());
}

QCoro::Task<> NotificationsScreenController::load()
{
    QPointer<NotificationsScreenController> self(this);
    // While m_loading is set, nothing is announced here; once a load has completed and cleared it,
    // later loads raise m_reloading instead, so the two states stay distinct.
    if (!m_loading) {
        m_reloading = true;
        emit changed();
    }
    QList<NotificationModel> list = co_await NotificationStorageService::instance()->getNotifications();
    if (!self)
        co_return;
    // The list and both flags are updated before the signal, so a handler reading them sees one
    // consistent state.
    m_list = std::move(list);
    m_loading = false;
    m_reloading = false;
    emit changed();
}

void NotificationsScreenController::reload()
{
    Coro::detach(load(), "NotificationsScreen.reload");
}

void NotificationsScreenController::tapCard(const QString &id)
{
    const auto it = std::find_if(m_list.cbegin(), m_list.cend(), [&](const auto &n) { return n.id() == id; });
    // An unknown id or an already read notification ends here, without a storage write or a
    // reload.
    if (it == m_list.cend() || it->isRead())
        return;
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary lambda object and dangle after the
    // first suspension.
    Coro::detach([](QPointer<NotificationsScreenController> self, QString id) -> QCoro::Task<> {
        co_await NotificationStorageService::instance()->markAsRead(id);
        if (self)
            co_await self->load();
    }(this, id), "NotificationsScreen.tapCard");
}

// The result tells whether the delete was carried out, not whether the screen still exists:
// declining gives false, and so does losing the controller while the dialog is open.
QCoro::Task<bool> NotificationsScreenController::deleteWithConfirmation(QString id)
{
    QPointer<NotificationsScreenController> self(this);
    const bool yes = co_await Messenger::instance()->confirm(
        QStringLiteral("Delete Notification"), QStringLiteral("Are you sure you want to delete this notification?"),
        QStringLiteral("Delete"), QStringLiteral("Cancel"));
    if (!yes || !self)
        co_return false;
    co_await NotificationStorageService::instance()->deleteNotification(id);
    // Storage has already been called by now, so the answer is true even with no screen left to
    // refresh.
    if (!self)
        co_return true;
    co_await load();
    // load() suspends too, so the pointer needs a fresh test after it.
    if (self)
        Messenger::instance()->showSnackBar(QStringLiteral("Notification deleted"), Messenger::neutral(), 2000);
    co_return true;
}

void NotificationsScreenController::requestDelete(const QString &id)
{
    Coro::detach([](QPointer<NotificationsScreenController> self, QString id) -> QCoro::Task<> {
        if (self) {
            const bool deleted = co_await self->deleteWithConfirmation(id);
            // After a successful delete load() has already emitted changed(), so the extra signal
            // is needed just for the refused case.
            if (self && !deleted)
                emit self->changed(); // the swiped card returns to its place
        }
    }(this, id), "NotificationsScreen.delete");
}

QCoro::Task<> NotificationsScreenController::markAll()
{
    QPointer<NotificationsScreenController> self(this);
    co_await NotificationStorageService::instance()->markAllAsRead();
    if (!self)
        co_return;
    co_await load();
    if (self)
        Messenger::instance()->showSnackBar(QStringLiteral("All notifications marked as read"), Messenger::neutral(),
                                            2000);
}

void NotificationsScreenController::markAllAsRead()
{
    Coro::detach(markAll(), "NotificationsScreen.markAll");
}

// Follows the same result rule as deleteWithConfirmation: false if nothing was cleared, true once
// the storage call has finished.
QCoro::Task<bool> NotificationsScreenController::clearAllWithConfirmation()
{
    QPointer<NotificationsScreenController> self(this);
    const bool yes = co_await Messenger::instance()->confirm(
        QStringLiteral("Clear All Notifications"),
        QStringLiteral("Are you sure you want to delete all notifications? This action cannot be undone."),
        QStringLiteral("Clear All"), QStringLiteral("Cancel"));
    if (!yes || !self)
        co_return false;
    co_await NotificationStorageService::instance()->clearAllNotifications();
    if (!self)
        co_return true;
    co_await load();
    if (self)
        Messenger::instance()->showSnackBar(QStringLiteral("All notifications cleared"), Messenger::neutral(), 2000);
    co_return true;
}

void NotificationsScreenController::requestClearAll()
{
    Coro::detach([](QPointer<NotificationsScreenController> self) -> QCoro::Task<> {
        if (self)
            co_await self->clearAllWithConfirmation();
    }(this), "NotificationsScreen.clearAll");
}
