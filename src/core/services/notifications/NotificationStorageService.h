#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>

#include "models/NotificationModel.h"

// The local inbox in the preferences store: "stored_notifications" (one JSON text per record,
// newest first) and "unread_notifications_count". At most 100 records. Every operation catches
// its own failure, logs one line and returns normally.
class NotificationStorageService : public QObject
{
    Q_OBJECT
public:
    static NotificationStorageService *instance();

    static constexpr int kMaxNotifications = 100;

    QCoro::Task<QList<NotificationModel>> getNotifications();
    QCoro::Task<> addNotification(NotificationModel notification);
    QCoro::Task<> markAsRead(QString id);
    QCoro::Task<> markAllAsRead();
    QCoro::Task<> deleteNotification(QString id);
    QCoro::Task<> clearAllNotifications();
    QCoro::Task<int> getUnreadCount();

signals:
    // Emitted after every change (the bell re-reads only when it is told to; this is for views
    // that want to follow).
    void changed();

private:
    explicit NotificationStorageService(QObject *parent = nullptr);
    QList<NotificationModel> readList() const; // throws
    void _saveNotifications(const QList<NotificationModel> &list);
    void _updateUnreadCount();
};
