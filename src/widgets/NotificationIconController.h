#pragma once

#include <QObject>
#include <QQmlEngine>

// The bell's unread badge: reads the stored count once when created and again 500 ms after a tap.
class NotificationIconController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool active READ active NOTIFY countChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY countChanged)
    Q_PROPERTY(int badgeMinWidth READ badgeMinWidth NOTIFY countChanged)
    Q_PROPERTY(int badgeFontSize READ badgeFontSize NOTIFY countChanged)

public:
    explicit NotificationIconController(QObject *parent = nullptr);

    int count() const { return m_count; }
    bool active() const { return m_count >= 1; }
    QString badgeText() const { return badgeTextFor(m_count); }
    int badgeMinWidth() const { return m_count >= 100 ? 22 : 18; }
    int badgeFontSize() const { return m_count >= 100 ? 9 : 10; }

    static QString badgeTextFor(int count) { return count >= 1000 ? QStringLiteral("999+") : QString::number(count); }

    Q_INVOKABLE void refresh();
    // After the tap action ran: read the count again in 500 ms.
    Q_INVOKABLE void tapped();

    static int rereadDelayMs;

signals:
    void countChanged();

private:
    int m_count = 0;
};
