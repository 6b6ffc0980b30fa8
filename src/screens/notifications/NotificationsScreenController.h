#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

#include "models/NotificationModel.h"

// The inbox: loads the stored notifications, marks them read, deletes after a confirmation,
// marks all read and clears all.
class NotificationsScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList notifications READ notifications NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(bool hasUnread READ hasUnread NOTIFY changed)
    Q_PROPERTY(bool reloading READ reloading NOTIFY changed)

public:
    explicit NotificationsScreenController(QObject *parent = nullptr);

    QVariantList notifications() const;
    bool loading() const { return m_loading; }
    bool reloading() const { return m_reloading; }
    bool isEmpty() const { return m_list.isEmpty(); }
    bool hasUnread() const;

    // "Just now", "{m}m ago", "{h}h ago", "{d}d ago", else "{day}/{month}/{year}".
    static QString formatRelative(const QDateTime &timestamp, const QDateTime &now);
    Q_INVOKABLE QString relativeTime(const QVariant &timestamp) const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void tapCard(const QString &id);
    Q_INVOKABLE void requestDelete(const QString &id);
    Q_INVOKABLE void markAllAsRead();
    Q_INVOKABLE void requestClearAll();

    // Awaitable forms (tests).
    QCoro::Task<> load();
    QCoro::Task<bool> deleteWithConfirmation(QString id);
    QCoro::Task<> markAll();
    QCoro::Task<bool> clearAllWithConfirmation();

signals:
    void changed();

private:
    QList<NotificationModel> m_list;
    bool m_loading = true;
    bool m_reloading = false;
};
