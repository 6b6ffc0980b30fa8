/*
 * Wraps one coroutine at a time in a running flag and an id, and calls `changed` after setting and
 * after clearing them. Once the action has been awaited, the owner must be checked before any
 * member is used.
 */
#include "PlayButtonLoadingMixin.h"

#include <QDebug>

#include "core/AppException.h"
#include "core/navigation/Messenger.h"
#include "core/utils/LogCategories.h"

PlayButtonLoadingMixin::PlayButtonLoadingMixin(QObject *owner, std::function<void()> changed)
    : m_owner(owner), m_changed(std::move(changed))
{
}

bool PlayButtonLoadingMixin::isVideoLoading(const QString &id) const
{
    return m_running && m_id && *m_id == id;
}

QCoro::Task<> PlayButtonLoadingMixin::playWithLoading(std::function<QCoro::Task<>()> action, QString id)
{
    if (m_running) {
        qCInfo(lcVideo).noquote() << "Play action blocked - already loading";
        co_return;
    }
    // Lives in the coroutine's frame, so it can still be asked when this object has gone together
    // with its owner.
    QPointer<QObject> owner = m_owner;
    m_running = true;
    m_id = id;
    if (m_changed)
        m_changed();

    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString error = errorText(failure);
        qCWarning(lcVideo).noquote() << "Error during play:" << error;
        if (owner)
            Messenger::instance()->showSnackBar(QStringLiteral("Failed to start video: %1").arg(error),
                                                Messenger::failure());
    }
    // Must come before the members below, which may no longer exist.
    if (!owner)
        co_return;
    m_running = false;
    m_id.reset();
    if (m_changed)
        m_changed();
}
