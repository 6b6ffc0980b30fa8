#pragma once

#include <QAbstractItemModelTester>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

// A prerequisite the machine lacks (a keyring, ffmpeg, a session bus): on a developer's machine
// the test is skipped; under CI (CI=true), where the bootstrap installs everything, it fails, so
// that a broken set-up never passes as a run of skips.
#define NAVRI_REQUIRE(present, what)                                                                 \
    do {                                                                                             \
        if (!(present)) {                                                                            \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                                 \
                QFAIL(qPrintable(QStringLiteral("missing under CI: ") + (what)));                   \
            QSKIP(qPrintable(what));                                                                 \
        }                                                                                            \
    } while (false)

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

// Runs Qt's model checker over a model for as long as the model lives: every change it makes is
// checked against the item-model contract, and a breach stops the test binary on the spot.
inline QAbstractItemModelTester *checkModel(QAbstractItemModel *model)
{
    return new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal, model);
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

// Runs the event loop for about `ms` milliseconds. Unlike QTest::qWait, which sleeps between its
// passes over the events, the thread never blocks: timers fire on time and input is handled as it
// comes, so what a stall meter sees is the app's own work. Objects deleted later are deleted.
inline void turnEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the event loop until the condition holds (checked every 10 ms) or the time runs out.
inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        turnEventLoop(10);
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
