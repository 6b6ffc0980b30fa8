#pragma once

// The app's root window for UI tests: the engine as the program makes it, App.qml loaded, the
// window at the given size.
#include "TestSupport.h"
#include "app/MyApp.h"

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

// Waits until the root stack has finished its transition (a "fade" push or pop takes 500 ms; the
// stack takes no input while it runs).
inline bool waitForStackAtRest(QQuickWindow *window, int timeoutMs = 3000)
{
    QQuickItem *stack = findItem(window->contentItem(), QStringLiteral("rootStack"));
    return stack && waitUntil([&] { return !stack->property("busy").toBool(); }, timeoutMs);
}

} // namespace TestSupport
