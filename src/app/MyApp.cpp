#include "MyApp.h"

#include "core/navigation/Navigator.h"
#include "core/services/DeepLinkService.h"
#include "core/widgets/PersistentCachedImageProvider.h"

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
    qDebug().noquote() << "Password reset deep link received";
    Navigator *navigator = Navigator::instance();
    if (!navigator->isAttached()) {
        qDebug().noquote() << "Navigator context not available";
        return;
    }
    navigator->clearAndPushNamed(QStringLiteral("/setNewPassword"),
                                 QVariantMap{{QStringLiteral("accessToken"), accessToken},
                                             {QStringLiteral("refreshToken"), refreshToken}});
}

void MyApp::loadFonts()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    for (const char *file : {":/fonts/Inter-Regular.otf", ":/fonts/Inter-Medium.otf", ":/fonts/Inter-SemiBold.otf",
                             ":/fonts/Inter-Bold.otf", ":/fonts/MaterialIcons-Regular.ttf"})
        QFontDatabase::addApplicationFont(QString::fromLatin1(file));
    if (QFontDatabase::families().contains(QStringLiteral("Inter"))) {
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(14);
        QGuiApplication::setFont(font);
    }
}

std::unique_ptr<QQmlApplicationEngine> MyApp::createEngine()
{
    loadFonts();
    auto engine = std::make_unique<QQmlApplicationEngine>();
    // The QML module is compiled into the binary under qrc:/Navri.
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->addImageProvider(PersistentCachedImageProvider::providerId(), new PersistentCachedImageProvider());
    return engine;
}

bool MyApp::start()
{
    m_engine = createEngine();
    m_engine->load(QUrl(QStringLiteral("qrc:/Navri/app/App.qml")));
    if (m_engine->rootObjects().isEmpty())
        return false;
    Navigator::instance()->push(QStringLiteral("SplashScreen"), {}, QStringLiteral("none"));

    // Start-up benchmark: report the first drawn frame and leave.
    if (qEnvironmentVariableIsSet("NAVRI_EXIT_AFTER_FIRST_FRAME")) {
        if (auto *window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst())) {
            connect(window, &QQuickWindow::frameSwapped, this, [] {
                std::printf("first-frame\n");
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
    }
    return true;
}

bool MyApp::showStartupError(const QString &message)
{
    m_engine = createEngine();
    m_engine->setInitialProperties({{QStringLiteral("message"), message}});
    m_engine->load(QUrl(QStringLiteral("qrc:/Navri/app/StartupErrorWindow.qml")));
    return !m_engine->rootObjects().isEmpty();
}
