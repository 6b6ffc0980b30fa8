/*
 * Keeps the inbox as a list of JSON texts plus a separately stored unread count, both in the
 * preferences store. Each change to single records reads the whole list, edits the copy, writes it
 * back with _saveNotifications() and then calls _updateUnreadCount(), which recounts from the
 * store and emits changed(). That order matters, since the recount sees only what has been saved.
 * Clearing skips the reading and resets both keys directly.
 */
#include "NotificationStorageService.h"

#include "core/AppException.h"
#include "core/platform/PreferencesStore.h"
#include "core/utils/LogCategories.h"

#include <QDebug>
#include <QJsonDocument>
#include <algorithm>

namespace {
const QString kListKey = QStringLiteral("stored_notifications");
const QString kCountKey = QStringLiteral("unread_notifications_count");

// The messages end in a space and are joined to the error text before streaming, so the log shows
// exactly one space between them.
void logFailure(const char *message, std::exception_ptr error)
{
    qCWarning(lcNotifications).noquote() << QString::fromUtf8(message) + errorText(error);
}
} // namespace

NotificationStorageService *NotificationStorageService::instance()
{
    // Created on the first call and never deleted here, so it stays usable until the process ends.
    static auto *service = new NotificationStorageService();
    return service;
}

NotificationStorageService::NotificationStorageService(QObject *parent) : QObject(parent) {}

// Decodes the stored texts into records, newest first. A missing key gives an empty list.
QList<NotificationModel> NotificationStorageService::readList() const
{
    const QStringList stored = PreferencesStore::instance().getStringList(kListKey).value_or(QStringList());
    QList<NotificationModel> list;
    list.reserve(stored.size());
    // One damaged element is skipped (and logged) rather than costing the whole inbox: the next
    // change writes back the records that could be read.
    for (const QString &text : stored) {
        try {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
            if (!doc.isObject())
                throw AppException(QStringLiteral("FormatException: ") + error.errorString());
            list.append(NotificationModel::fromJson(doc.object()));
        } catch (...) {
            logFailure("Error loading notifications: ", std::current_exception());
        }
    }
    // The sort is stable: records with equal timestamps keep their stored order, so one just put
    // at the front stays ahead of an older entry with the same time.
    std::stable_sort(list.begin(), list.end(), [](const NotificationModel &a, const NotificationModel &b) {
        return a.timestamp() > b.timestamp();
    });
    return list;
}

// Turns a failure of the whole read into an empty list. A single damaged element does not get this
// far, because readList() handles it itself.
QCoro::Task<QList<NotificationModel>> NotificationStorageService::getNotifications()
{
    try {
        co_return readList();
    } catch (...) {
        logFailure("Error loading notifications: ", std::current_exception());
    }
    co_return {};
}

// Replaces the whole stored list. It neither recounts nor signals, so callers follow it with
// _updateUnreadCount().
void NotificationStorageService::_saveNotifications(const QList<NotificationModel> &list)
{
    try {
        QStringList encoded;
        encoded.reserve(list.size());
        for (const NotificationModel &n : list)
            encoded << QString::fromUtf8(QJsonDocument(n.toJson()).toJson(QJsonDocument::Compact));
        PreferencesStore::instance().setStringList(kListKey, encoded);
    } catch (...) {
        logFailure("Error saving notifications: ", std::current_exception());
    }
}

// Counts from the stored list, not from a caller's copy, so it must run after the save. The signal
// sits outside the try block and goes out even when the count could not be written.
void NotificationStorageService::_updateUnreadCount()
{
    try {
        const QList<NotificationModel> list = readList();
        const auto unread = std::count_if(list.cbegin(), list.cend(), [](const auto &n) { return !n.isRead(); });
        PreferencesStore::instance().setInt(kCountKey, unread);
    } catch (...) {
        logFailure("Error updating unread count: ", std::current_exception());
    }
    emit changed();
}

QCoro::Task<> NotificationStorageService::addNotification(NotificationModel notification)
{
    try {
        QList<NotificationModel> list = co_await getNotifications();
        list.prepend(notification);
        // With 100 records stored, the new one makes 101 and the cut drops the last, which is the
        // oldest of those stored. The cut goes by position, so the new record is kept whatever its
        // timestamp.
        if (list.size() > kMaxNotifications)
            list = list.mid(0, kMaxNotifications);
        _saveNotifications(list);
        _updateUnreadCount();
    } catch (...) {
        logFailure("Error adding notification: ", std::current_exception());
    }
}

// Changes the first record with this id. An unknown id returns before anything is written, so
// changed() is not emitted for it.
QCoro::Task<> NotificationStorageService::markAsRead(QString id)
{
    try {
        QList<NotificationModel> list = co_await getNotifications();
        const auto it = std::find_if(list.begin(), list.end(), [&](const auto &n) { return n.id() == id; });
        if (it == list.end())
            co_return;
        *it = it->copyWith(true);
        _saveNotifications(list);
        _updateUnreadCount();
    } catch (...) {
        logFailure("Error marking notification as read: ", std::current_exception());
    }
}

QCoro::Task<> NotificationStorageService::markAllAsRead()
{
    try {
        QList<NotificationModel> list = co_await getNotifications();
        for (auto &n : list)
            n = n.copyWith(true);
        _saveNotifications(list);
        _updateUnreadCount();
    } catch (...) {
        logFailure("Error marking all notifications as read: ", std::current_exception());
    }
}

// Removes each record with this id. Unlike markAsRead(), an unknown id still rewrites the list and
// emits changed().
QCoro::Task<> NotificationStorageService::deleteNotification(QString id)
{
    try {
        QList<NotificationModel> list = co_await getNotifications();
        list.removeIf([&](const NotificationModel &n) { return n.id() == id; });
        _saveNotifications(list);
        _updateUnreadCount();
    } catch (...) {
        logFailure("Error deleting notification: ", std::current_exception());
    }
}

// Removing the key is enough, as readList() takes a missing key for an empty list. The count is
// then known to be 0 and needs no recount.
QCoro::Task<> NotificationStorageService::clearAllNotifications()
{
    try {
        PreferencesStore::instance().remove(kListKey);
        PreferencesStore::instance().setInt(kCountKey, 0);
    } catch (...) {
        logFailure("Error clearing notifications: ", std::current_exception());
    }
    emit changed();
    co_return;
}

// Reads the saved number without decoding the list, so it is only as current as the last
// _updateUnreadCount() or clear. A missing key counts as 0.
QCoro::Task<int> NotificationStorageService::getUnreadCount()
{
    try {
        co_return int(PreferencesStore::instance().getInt(kCountKey).value_or(0));
    } catch (...) {
        logFailure("Error getting unread count: ", std::current_exception());
    }
    co_return 0;
}
