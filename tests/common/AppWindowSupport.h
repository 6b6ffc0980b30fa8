#pragma once

// The app's root window for UI tests: the engine as the program makes it, App.qml loaded, the
// window at the given size.
#include "TestSupport.h"
#include "app/MyApp.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtTest>
#include <memory>

namespace TestSupport {

inline QQuickWindow *loadAppWindow(std::unique_ptr<QQmlApplicationEngine> &engine, int width = 1280,
                                   int height = 800)
{
    engine = MyApp::createEngine();
    engine->load(QUrl(QStringLiteral("qrc:/Navri/app/App.qml")));
    if (engine->rootObjects().isEmpty())
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
    if (window)
        window->resize(width, height);
    return window;
}

// Starts the app object as the program does and returns its window, shown at the given size
// (null if it did not start).
inline QQuickWindow *startAppWindow(MyApp &app, int width = 1280, int height = 800)
{
    if (!app.start())
        return nullptr;
    auto *window = qobject_cast<QQuickWindow *>(app.engine()->rootObjects().value(0));
    if (!window)
        return nullptr;
    window->resize(width, height);
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

// Waits until the root stack has finished its transition (a "fade" push or pop takes 500 ms; the
// stack takes no input while it runs).
inline bool waitForStackAtRest(QQuickWindow *window, int timeoutMs = 3000)
{
    QQuickItem *stack = findItem(window->contentItem(), QStringLiteral("rootStack"));
    return stack && waitUntil([&] { return !stack->property("busy").toBool(); }, timeoutMs);
}

// Saves a picture of the window as "<name>_<width>x<height>.png" in NAVRI_SCREENSHOT_DIR, else in
// "screenshots/<area>" under the working folder.
inline bool saveScreenshot(QQuickWindow *window, const QString &area, const QString &name)
{
    QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::currentPath() + QStringLiteral("/screenshots/") + area;
    QDir().mkpath(dir);
    return window->grabWindow().save(
        QStringLiteral("%1/%2_%3x%4.png").arg(dir, name).arg(window->width()).arg(window->height()));
}

} // namespace TestSupport
