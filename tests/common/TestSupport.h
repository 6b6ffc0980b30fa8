#pragma once

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <optional>

// Shared helpers of the test binaries.
namespace TestSupport {

// Points the app's data root at a fresh temporary folder for the whole test binary. Call before
// anything touches the preferences store or the documents folder.
inline QTemporaryDir &useTemporaryDataRoot()
{
    static QTemporaryDir dir;
    qputenv("NAVRI_DATA_DIR", dir.path().toUtf8());
    return dir;
}

// Runs a coroutine to its end on the event loop and returns its value, or rethrows its failure.
// (QCoro's waitFor never returns when the awaited task fails, so the failure is caught inside a
// coroutine of our own and rethrown here.)
template<typename T>
T run(QCoro::Task<T> &&task)
{
    std::optional<T> value;
    std::exception_ptr failure;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
    }());
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*value);
}
inline void run(QCoro::Task<> &&task)
{
    std::exception_ptr failure;
    QCoro::waitFor([&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
    }());
    if (failure)
        std::rethrow_exception(failure);
}

// Spins the event loop until the condition holds or the time runs out.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Finds an item by object name among the visual descendants of an item.
inline QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// Types text into the focused item of a window, one key at a time.
inline void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

} // namespace TestSupport
