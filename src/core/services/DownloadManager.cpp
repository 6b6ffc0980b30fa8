#include "DownloadManager.h"

DownloadManager *DownloadManager::instance()
{
    static DownloadManager *manager = new DownloadManager();
    return manager;
}

DownloadManager *DownloadManager::create(QQmlEngine *, QJSEngine *)
{
    DownloadManager *m = instance();
    QJSEngine::setObjectOwnership(m, QJSEngine::CppOwnership);
    return m;
}

DownloadManager::DownloadManager(QObject *parent) : QObject(parent) {}

QCoro::Task<> DownloadManager::loadFromPreferences()
{
    co_return;
}
