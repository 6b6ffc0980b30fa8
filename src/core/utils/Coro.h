#pragma once

#include <QCoroTask>
#include <QCoroTimer>
#include <QDebug>
#include <QPointer>
#include <chrono>
#include <functional>
#include <vector>

#include "core/AppException.h"
#include "core/utils/LogCategories.h"

namespace Coro {

// Yields to the event loop for the given time.
inline QCoro::Task<> delay(int ms)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

// A group "started together": every operation is begun in order without waiting (QCoro tasks
// start eagerly), then the group is awaited as a whole. The first failure, in start order, is
// rethrown after every member has finished, so none is left running behind the caller's back.
inline QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks)
{
    std::exception_ptr first;
    for (auto &task : tasks) {
        try {
            co_await task;
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

inline QCoro::Task<> startAll(const std::vector<std::function<QCoro::Task<>()>> &ops)
{
    std::vector<QCoro::Task<>> tasks;
    tasks.reserve(ops.size());
    for (const auto &op : ops)
        tasks.push_back(op());
    co_await awaitAll(std::move(tasks));
}

// Runs a task without waiting for it; a failure that reaches here is logged, never lost silently.
inline void detach(QCoro::Task<> task, const char *what = "background task")
{
    [](QCoro::Task<> t, const char *label) -> QCoro::Task<> {
        try {
            co_await t;
        } catch (...) {
            qCWarning(lcAsync).noquote() << "Uncaught error in" << label << ":"
                                 << errorText(std::current_exception());
        }
    }(std::move(task), what);
}

} // namespace Coro
