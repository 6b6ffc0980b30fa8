#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>

class QQuickWindow;

// The splash's start-up sequence: initialise every service in three groups, run the update
// check, wait for the auth service, then replace the splash with the main shell or onboarding.
class SplashScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // True once the splash has been drawn for the first time (see startWhenShown).
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit SplashScreenController(QObject *parent = nullptr);

    // Begins the sequence without waiting for it.
    Q_INVOKABLE void start();

    // Begins the sequence once `screen` is on screen: right after the first frame its window
    // draws with it, so that frame waits for nothing the sequence does. Without a window to draw
    // in it begins at once; a window that draws nothing (minimised at start) holds it back for
    // showTimeoutMs() at most.
    Q_INVOKABLE void startWhenShown(QQuickItem *screen);
    int showTimeoutMs() const { return m_showTimeoutMs; }
    void setShowTimeoutMs(int ms) { m_showTimeoutMs = ms; }

    bool shown() const { return m_shown; }

    // The screen that follows the splash.
    static QString nextScreen(bool hasCurrentUser, bool sessionValid);

    // True while the splash is the page the navigator shows. A link handled during start-up
    // (a password-reset link) can replace the stack while the splash still lives; from then on
    // the splash must not navigate.
    bool isShownPage() const;

    QCoro::Task<> _checkAuthAndNavigate();
    QCoro::Task<> _initializeAllServices();

signals:
    void finished(const QString &screen);
    void shownChanged();

private:
    void preloadNextScreens();
    void markShown();
    void startAfterFrameOf(QQuickWindow *window);

    // The navigator entry of the splash page this controller belongs to (0: none).
    int m_entryId = 0;
    bool m_started = false;
    bool m_shown = false;
    bool m_waitingForFrame = false;
    bool m_watchingFrames = false;
    int m_showTimeoutMs = 500;
};
