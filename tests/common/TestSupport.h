#pragma once

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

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

// Runs a coroutine to its end on the event loop and returns its value (rethrows its failure).
template<typename T>
T run(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(std::move(task));
}
inline void run(QCoro::Task<> &&task)
{
    QCoro::waitFor(std::move(task));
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

} // namespace TestSupport
