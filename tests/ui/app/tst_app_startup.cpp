#include "TestSupport.h"

#include "app/MyApp.h"
#include "app/StartupRegistration.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/services/device/StartupServices.h"
#include "core/utils/Coro.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

// Starts the app object as the program does, offscreen, and follows it from the splash to
// onboarding. Pictures of both screens are saved for people to look at.
class AppStartupTest : public QObject
{
    Q_OBJECT

private:
    QString shotDir() const
    {
        QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = QDir::tempPath() + "/navri-screenshots";
        QDir().mkpath(dir);
        return dir;
    }
    void save(QQuickWindow *window, const QString &name)
    {
        const QImage image = window->grabWindow();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(shotDir() + "/" + name));
    }

private slots:
    void initTestCase() { useTemporaryDataRoot(); }

    void reachesOnboardingFromTheSplash()
    {
        auto &config = AppConfig::instance();
        config.set("backend.url", "http://127.0.0.1:9");
        config.set("backend.anonKey", "anon");

        registerStartupServices(QString());
        // Services that take a moment, so the splash is on screen long enough to be seen.
        StartupServices::instance().core.append({"slow service", []() -> QCoro::Task<> {
                                                     co_await Coro::delay(1200);
                                                 }});

        MyApp app;
        QVERIFY(app.start());
        auto *window = qobject_cast<QQuickWindow *>(app.engine()->rootObjects().value(0));
        QVERIFY(window);
        window->resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->title(), QString("Navri movies"));

        Navigator *nav = Navigator::instance();
        QCOMPARE(nav->currentScreen(), QString("SplashScreen"));
        QTest::qWait(900); // let the fade-in run
        // Once decoded, the picture shows through the two veils: the flat colour standing in for
        // them over the bare window is gone.
        QPointer<QQuickItem> flatVeil = findItem(window->contentItem(), "splashFlatVeil");
        QVERIFY(flatVeil);
        QVERIFY(waitUntil([&] { return flatVeil && !flatVeil->isVisible(); }, 5000));
        save(window, "splash.png");

        QVERIFY(waitUntil([&] { return nav->currentScreen() == "OnboardingScreen"; }, 10000));
        QCOMPARE(nav->depth(), 1);
        QTest::qWait(800); // the replace transition and the twinkle
        auto *onboarding = findItem(window->contentItem(), "OnboardingScreen");
        QVERIFY(onboarding);
        auto *content = findItem(onboarding, "onboardingContent");
        QVERIFY(content);
        QCOMPARE(content->width(), 600.0);
        save(window, "onboarding.png");

        // "Get Started" replaces onboarding with sign-in.
        auto *button = findItem(onboarding, "getStartedButton");
        QVERIFY(button);
        QMetaObject::invokeMethod(button, "clicked");
        QCOMPARE(nav->screens(), QStringList{"LoginScreen"});
    }
};

QTEST_MAIN(AppStartupTest)
#include "tst_app_startup.moc"
