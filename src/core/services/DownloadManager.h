#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>

// Progress registry of downloads, shared with every screen. On this platform new downloads are
// refused; the registry keeps what earlier runs recorded.
class DownloadManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static DownloadManager *instance();
    static DownloadManager *create(QQmlEngine *, QJSEngine *);

    QCoro::Task<> loadFromPreferences();

signals:
    void changed();

private:
    explicit DownloadManager(QObject *parent = nullptr);
};
