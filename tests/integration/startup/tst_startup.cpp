// The start-up sequence as the program registers it, against the in-process stand-in backend.
#include "TestSupport.h"
#include "StandInSupport.h"

#include "app/StartupRegistration.h"
#include "core/backend/BackendClient.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/services/account/AuthService.h"
#include "core/services/device/ConnectivityService.h"
#include "core/services/device/StartupServices.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/Clock.h"
#include "screens/splash/SplashScreenController.h"

#include <DevServer.h>

#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;
using navri::dev::DevServer;
using navri::dev::DevServerOptions;

class StartupTest : public QObject
{
    Q_OBJECT

    DevServer m_server;
    QTemporaryDir m_serverDir;

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        DevServerOptions options;
        options.seed = QStringLiteral("demo");
        options.tokenLifetimeSeconds = 3600;
        QString error;
        QVERIFY2(TestSupport::startStandIn(m_server, m_serverDir, &error, options), qPrintable(error));
    }

    // A stored session that has run out is refreshed while the app starts. A server that takes
    // the request and does not answer must not hold the splash: it goes on after the wait limit,
    // finishes the start (later groups included) and, the session being expired, shows onboarding.
    void unansweredSessionRefreshDoesNotHoldTheStart()
    {
        run(SupabaseService::initialize());
        QVERIFY(run(SupabaseService::signIn(m_server.demoEmail(), m_server.demoPassword())).session.has_value());
        BackendClient::instance()->resetForTesting(); // the next start restores the stored session
        AuthService::instance()->resetForTesting();
        Clock::setNowMs(QDateTime::currentMSecsSinceEpoch() + 2 * 3600 * 1000);

        const int refreshesBefore = m_server.requestCount("/auth/v1/token");
        m_server.addFault("/auth/v1/token", 1, 503, 120000, false, false); // answers in 2 minutes

        registerStartupServices(QString());
        StartupServices::instance().serverWaitLimitMs = 200;
        ConnectivityService::instance()->resetForTesting();

        Navigator *nav = Navigator::instance();
        nav->push("SplashScreen");
        SplashScreenController splash;
        QTest::ignoreMessage(QtWarningMsg, "backend client did not finish within 200 ms; the start goes on without it");
        splash.start();
        QVERIFY(waitUntil([nav] { return nav->currentScreen() == "OnboardingScreen"; }, 20000));
        QCOMPARE(nav->screens(), QStringList{"OnboardingScreen"});
        // The refresh was asked for and is still unanswered; the secondary group ran all the same.
        QCOMPARE(m_server.requestCount("/auth/v1/token"), refreshesBefore + 1);
        QVERIFY(ConnectivityService::instance()->currentStatus() != ConnectivityService::ConnectivityStatus::checking);
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
