/*
 * One lazily created object serves C++ and QML alike, and its update completes at once unless a
 * test action is set.
 */
#include "UpdateService.h"

UpdateService *UpdateService::instance()
{
    static UpdateService *service = new UpdateService();
    return service;
}

UpdateService *UpdateService::create(QQmlEngine *, QJSEngine *)
{
    UpdateService *s = instance();
    // Without this the QML engine could delete the shared object.
    QJSEngine::setObjectOwnership(s, QJSEngine::CppOwnership);
    return s;
}

UpdateService::UpdateService(QObject *parent) : QObject(parent) {}

QCoro::Task<> UpdateService::update()
{
    if (m_actionForTesting)
        co_await m_actionForTesting();
}

QCoro::QmlTask UpdateService::updateFromQml()
{
    return update();
}
