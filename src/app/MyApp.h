#pragma once

#include <QObject>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <memory>
#include <vector>

// The application object: registers the password-reset handler, builds the window with the
// root navigator and opens the splash. Its end disposes the deep-link service.
class MyApp : public QObject
{
    Q_OBJECT
public:
    explicit MyApp(QObject *parent = nullptr);
    ~MyApp() override;

    // Starts building the window: the engine, and the root window's and the splash's QML
    // compiled on the engine's loader thread while the caller goes on with its own start; start()
    // then waits only for what is left. start() does this itself when it was not done.
    void prepare();
    // Loads the root window and shows the splash. False when the window could not be built.
    bool start();
    // Shows a window that explains why the app cannot start (for example a missing setting).
    bool showStartupError(const QString &message);

    // Inter for text and Material Icons for icons, from the app's resources, registered now.
    // (After start() the splash registers them once its first frame is shown; see AppFonts.)
    static void loadFonts();

    // An engine that finds the app's QML module, with the fonts registered.
    static std::unique_ptr<QQmlApplicationEngine> createEngine();

    QQmlApplicationEngine *engine() const { return m_engine.get(); }

    // Brings the window to the front (another start of the app asked for it).
    void raiseWindow();

    // What the reset handler does with a recovery link's tokens.
    static void handlePasswordReset(const QString &accessToken, const QString &refreshToken);

private:
    static std::unique_ptr<QQmlApplicationEngine> newEngine();

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // The components prepare() asked for, held until start() has built from them.
    std::vector<std::unique_ptr<QQmlComponent>> m_preloads;
};
