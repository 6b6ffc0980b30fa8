#include "MyApp.h"

#include "AppFonts.h"
#include "CaretRest.h"

#include "app/LogCategories.h"
#include "app/ServiceHooks.h"
#include "core/images/PersistentCachedImageProvider.h"
#include "core/navigation/Navigator.h"
#include "core/services/account/DeepLinkService.h"
#include "screens/splash/SmokePainter.h"
#include "widgets/AccessiblePress.h"

#include <QDebug>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickWindow>
#include <cstdio>

MyApp::MyApp(QObject *parent) : QObject(parent)
{
    DeepLinkService::instance()->setPasswordResetHandler(&MyApp::handlePasswordReset);
}

MyApp::~MyApp()
{
    DeepLinkService::instance()->dispose();
}

void MyApp::handlePasswordReset(const QString &accessToken, const QString &refreshToken)
{
    qCDebug(lcApp).noquote() << "Password reset deep link received";
    Navigator *navigator = Navigator::instance();
    if (!navigator->isAttached()) {
        qCDebug(lcApp).noquote() << "Navigator context not available";
        return;
    }
    navigator->clearAndPushNamed(QStringLiteral("/setNewPassword"),
                                 QVariantMap{{QStringLiteral("accessToken"), accessToken},
                                             {QStringLiteral("refreshToken"), refreshToken}});
}

void MyApp::loadFonts()
{
    AppFonts::instance()->load();
}

std::unique_ptr<QQmlApplicationEngine> MyApp::newEngine()
{
    // The window the engine shows is where the services' notes and the player go.
    connectServicesToWindow();
    AccessiblePress::install();
    auto engine = std::make_unique<QQmlApplicationEngine>();
    // The QML module is compiled into the binary under qrc:/Navri.
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->addImageProvider(PersistentCachedImageProvider::providerId(), new PersistentCachedImageProvider());
    return engine;
}

std::unique_ptr<QQmlApplicationEngine> MyApp::createEngine()
{
    loadFonts();
    return newEngine();
}

void MyApp::prepare()
{
    if (m_engine)
        return;
    // Inter is named as the font now; its files are registered once the splash's first frame
    // (which has no text) is on screen.
    AppFonts::useAppFont();
    CaretRest::install();
    m_engine = newEngine();
    for (const QString &url : {QStringLiteral("qrc:/Navri/app/App.qml"), Navigator::screenUrl(QStringLiteral("SplashScreen"))})
        m_preloads.push_back(std::make_unique<QQmlComponent>(m_engine.get(), QUrl(url), QQmlComponent::Asynchronous));
    // The font database (fontconfig's configuration and caches) is read here and now, while the
    // loader thread registers the Qt Quick types: the controls' style looks the window's font up
    // when its module loads, and would otherwise read the database there, holding up the window.
    (void)QFontDatabase::families();
}

bool MyApp::start()
{
    prepare();
    // The splash's first smoke picture, for the window as it opens, is painted on a worker while
    // this thread waits for what the loader thread has not finished yet (started only now, it
    // does not compete with the start's own work above).
    SmokePainter::preparePicture(QSizeF(1280, 800));
    m_engine->load(QUrl(QStringLiteral("qrc:/Navri/app/App.qml")));
    if (m_engine->rootObjects().isEmpty())
        return false;
    Navigator::instance()->push(QStringLiteral("SplashScreen"), {}, QStringLiteral("none"));
    m_preloads.clear();

    // Start-up benchmark: report the first drawn frame and leave. Reported from the thread that
    // drew it (the render thread, with a threaded render loop), the moment it is on screen.
    auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    if (window && qEnvironmentVariableIsSet("NAVRI_EXIT_AFTER_FIRST_FRAME")) {
        connect(window, &QQuickWindow::frameSwapped, this, [] {
            std::printf("first-frame\n");
            std::fflush(stdout);
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }, Qt::ConnectionType(Qt::DirectConnection | Qt::SingleShotConnection));
    }
    return true;
}

void MyApp::raiseWindow()
{
    if (!m_engine || m_engine->rootObjects().isEmpty())
        return;
    auto *window = qobject_cast<QWindow *>(m_engine->rootObjects().constFirst());
    if (!window)
        return;
    window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

bool MyApp::showStartupError(const QString &message)
{
    m_preloads.clear();
    if (m_engine)
        loadFonts();
    else
        m_engine = createEngine();
    m_engine->setInitialProperties({{QStringLiteral("message"), message}});
    m_engine->load(QUrl(QStringLiteral("qrc:/Navri/app/StartupErrorWindow.qml")));
    return !m_engine->rootObjects().isEmpty();
}
