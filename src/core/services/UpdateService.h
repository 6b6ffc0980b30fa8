#pragma once

#include <QCoroQmlTask>
#include <QObject>
#include <QQmlEngine>

// The application-wide update notifier. Its one action, used by the update-required screen,
// completes at once.
class UpdateService : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static UpdateService *instance();
    static UpdateService *create(QQmlEngine *, QJSEngine *);

    QCoro::Task<> update();
    Q_INVOKABLE QCoro::QmlTask updateFromQml();

signals:
    void changed();

private:
    explicit UpdateService(QObject *parent = nullptr);
};
