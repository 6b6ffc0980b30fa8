/*
 * Answers each call without doing any work: the two coroutines log a line and finish, and the
 * support query is constantly false.
 */
#include "ShorebirdUpdateService.h"

#include <QDebug>

QCoro::Task<> ShorebirdUpdateService::initialize()
{
    qDebug().noquote() << "ShorebirdUpdateService - Shorebird is not configured; nothing to initialize";
    co_return;
}

bool ShorebirdUpdateService::isShorebirdSupported()
{
    return false;
}

QCoro::Task<> ShorebirdUpdateService::checkForUpdates()
{
    qDebug().noquote() << "ShorebirdUpdateService - Shorebird is not configured; no code-push check";
    co_return;
}
