#include "app/LogCategories.h"
#include "app/MyApp.h"
#include "app/StartupRegistration.h"
#include "core/platform/AppConfig.h"
#include "core/platform/AppVersion.h"
#include "core/platform/LaunchArguments.h"
#include "core/platform/MemoryPolicy.h"
#include "player/PlaybackEngine.h"
#include "core/platform/SingleInstance.h"
#include "core/platform/UrlSchemeRegistration.h"
#include "core/services/account/AuthService.h"
#include "core/services/device/ContrastSettings.h"
#include "core/services/account/DeepLinkService.h"
#include "core/services/downloads/DownloadManager.h"
#include "core/services/updates/UpdateService.h"
#include "core/utils/Log.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <cstdio>
#include <vector>

// Registers the statically linked QML module; without this reference the linker may leave the
// plugin out and its types would not be found.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

static void describeOptions(QCommandLineParser &parser, QCommandLineOption &config,
                            QCommandLineOption &version)
{
    parser.setApplicationDescription(QStringLiteral(
        "Navri movies: films and series re-voiced by VJs, on your desktop."));
    parser.addOption(config);
    parser.addOption(version);
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("link"),
                                 QStringLiteral("A zorbex:// link to open (password recovery). Everything after -- is read as "
                                                "a link, never as an option."),
                                 QStringLiteral("[--] [link]"));
}

int main(int argc, char *argv[])
{
    MemoryPolicy::apply();
    QCommandLineOption configOption(QStringLiteral("config"),
                                    QStringLiteral("Read the settings from FILE."), QStringLiteral("FILE"));
    QCommandLineOption versionOption({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Print the version and exit."));

    // Link text never reaches Qt or the option parser: they see the program and the options only.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const LaunchArguments launch = LaunchArguments::split(arguments);
    int optionCount = int(launch.options.size());
    std::vector<char *> options(argv, argv + optionCount);
    options.push_back(nullptr);

    // --version and --help need no window system.
    for (int i = 1; i < optionCount; ++i) {
        const QByteArray a(options[i]);
        if (a == "--version" || a == "-v" || a == "--help" || a == "-h" || a == "-?") {
            QCoreApplication core(optionCount, options.data());
            QCoreApplication::setApplicationName(QStringLiteral("navri"));
            QCommandLineParser parser;
            describeOptions(parser, configOption, versionOption);
            parser.process(core); // --help prints and exits here
            std::printf("%s %s (build %s)\n", qPrintable(AppVersion::productName()),
                        qPrintable(AppVersion::versionName()), qPrintable(AppVersion::buildNumber()));
            return 0;
        }
    }

    QGuiApplication app(optionCount, options.data());
    QGuiApplication::setApplicationName(QStringLiteral("navri"));
    QGuiApplication::setOrganizationName(QStringLiteral("Navri"));
    QGuiApplication::setApplicationDisplayName(AppVersion::productName());
    QGuiApplication::setApplicationVersion(AppVersion::versionName());
    Log::install();

    QCommandLineParser parser;
    describeOptions(parser, configOption, versionOption);
    parser.process(app);

    // Before any other thread runs: the engine's locale, the graphics API, the controls' style.
    PlaybackEngine::initialize();
#ifdef Q_OS_WIN
    // The player draws through OpenGL; Qt Quick would otherwise pick Direct3D on Windows.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
#endif
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // The window's QML compiles on the engine's loader thread from here on, while the rest of the
    // start runs; nothing is shown before start().
    MyApp myApp;
    myApp.prepare();

    // One app per user: a second start hands its link (or just a request to come to the front)
    // to the running one and ends here. The link itself is never logged.
    const QStringList links = parser.positionalArguments() + launch.links;
    const QString startLink = links.isEmpty() ? QString() : links.first();
    SingleInstance singleInstance;
    if (singleInstance.forwardToRunning(startLink))
        return 0;
    if (!singleInstance.listen() && singleInstance.forwardToRunning(startLink))
        return 0;
    UrlSchemeRegistration::ensureRegistered(QCoreApplication::applicationFilePath());

    QString configError;
    const bool configured = AppConfig::instance().load(parser.value(configOption), &configError);

    // Root notifiers, in this order.
    ContrastSettings::instance();
    DownloadManager::instance();
    AuthService::instance();
    UpdateService::instance();

    QObject::connect(&singleInstance, &SingleInstance::activationRequested, &myApp, &MyApp::raiseWindow);
    QObject::connect(&singleInstance, &SingleInstance::linkReceived, &myApp,
                     [](const QString &link) { DeepLinkService::instance()->handleLink(link); });
    if (!configured) {
        qCWarning(lcApp).noquote() << configError;
        if (!myApp.showStartupError(configError))
            return 2;
        return app.exec();
    }
    qCDebug(lcApp).noquote() << "Navri movies" << AppVersion::versionName() << "build" << AppVersion::buildNumber()
                       << "with settings from" << AppConfig::instance().path();

    registerStartupServices(startLink);
    if (!myApp.start())
        return 1;
    return app.exec();
}
