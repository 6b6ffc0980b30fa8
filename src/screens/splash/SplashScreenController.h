#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>

// The splash's start-up sequence: initialise every service in three groups, run the update
// check, wait for the auth service, then replace the splash with the main shell or onboarding.
class SplashScreenController : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit SplashScreenController(QObject *parent = nullptr);

    // Begins the sequence without waiting for it (the screen calls it once it is shown).
    Q_INVOKABLE void start();

    // The screen that follows the splash.
    static QString nextScreen(bool hasCurrentUser, bool sessionValid);

    QCoro::Task<> _checkAuthAndNavigate();
    QCoro::Task<> _initializeAllServices();

signals:
    void finished(const QString &screen);

private:
    bool m_started = false;
};
