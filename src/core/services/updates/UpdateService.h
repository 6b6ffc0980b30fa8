#pragma once

#include <QCoroQmlTask>
#include <QObject>
#include <QQmlEngine>
#include <functional>

// The application-wide update notifier. Its one action, used by the update-required screen,
// completes at once (tests may replace it to show the screen's failure path).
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

    void setActionForTesting(std::function<QCoro::Task<>()> action) { m_actionForTesting = std::move(action); }

signals:
    void changed();

private:
    explicit UpdateService(QObject *parent = nullptr);
    std::function<QCoro::Task<>()> m_actionForTesting;
};
