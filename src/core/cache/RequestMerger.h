#pragma once

#include "core/cache/CacheValue.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <exception>
#include <functional>
#include <memory>

// The completion handle of one request in flight: its result or failure, and a signal when it
// is known.
class PendingRequest : public QObject
{
    Q_OBJECT
public:
    bool isDone() const { return m_done; }
    const QVariant &result() const { return m_result; }
    std::exception_ptr error() const { return m_error; }

    void complete(const QVariant &result)
    {
        m_result = result;
        m_done = true;
        emit finished();
    }
    void fail(std::exception_ptr error)
    {
        m_error = std::move(error);
        m_done = true;
        emit finished();
    }

signals:
    void finished();

private:
    bool m_done = false;
    QVariant m_result;
    std::exception_ptr m_error;
};

// A pending-request table: identical requests (same key) that are in flight at the same time
// share one run of the operation, and every caller gets its result or its failure. The key is
// looked up and entered without an await in between, so two calls started in the same turn of
// the event loop always share. A finished request leaves the table before its callers hear of
// it, so a call made after a failure starts afresh.
class RequestMerger
{
public:
    template<typename T>
    QCoro::Task<T> run(QString key, std::function<QCoro::Task<T>()> operation)
    {
        if (const auto it = m_pending.constFind(key); it != m_pending.cend()) {
            const std::shared_ptr<PendingRequest> pending = *it;
            if (!pending->isDone())
                co_await qCoro(pending.get(), &PendingRequest::finished);
            if (pending->error())
                std::rethrow_exception(pending->error());
            co_return CacheValue<T>::fromVariant(pending->result());
        }

        const auto pending = std::make_shared<PendingRequest>();
        m_pending.insert(key, pending);
        std::exception_ptr failure;
        try {
            T result = co_await operation();
            m_pending.remove(key);
            pending->complete(CacheValue<T>::toVariant(result));
            co_return result;
        } catch (...) {
            failure = std::current_exception();
        }
        m_pending.remove(key);
        pending->fail(failure);
        std::rethrow_exception(failure);
    }

    int size() const { return int(m_pending.size()); }
    bool contains(const QString &key) const { return m_pending.contains(key); }

private:
    QHash<QString, std::shared_ptr<PendingRequest>> m_pending;
};
