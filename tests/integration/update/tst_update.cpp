// The start-up update check against the stand-in's update document, the navigator wait, and the
// "Update Required" dialog in the app's window.
#include "TestSupport.h"
#include "StandInSupport.h"

#include "app/MyApp.h"
#include "app/StartupRegistration.h"
#include "core/cache/ProfessionalCacheManager.h"
#include "core/cache/UnifiedCacheManager.h"
#include "core/AppException.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/platform/UrlLauncher.h"
#include "core/services/updates/AppUpdateService.h"
#include "core/services/account/AuthService.h"
#include "core/services/device/StartupServices.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/services/updates/UpdateService.h"
#include "screens/splash/SplashScreenController.h"

#include <DevServer.h>
#include <HttpTypes.h>

#include <QJsonDocument>
#include <QKeySequence>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QCoroTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

// References the statically linked QML plugin so that the linker keeps it in the test program;
// ensureWindow() later loads App.qml from under the qrc:/Navri path.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;
using navri::dev::DevServer;
using navri::dev::DevServerOptions;

namespace {
// JSON written with single quotes, for readable tables.
QByteArray json(const char *text)
{
    // Each single quote is replaced, so {'a':6} becomes {"a":6}. A text value in the tables
    // therefore cannot hold an apostrophe: it would turn into a quote and end the string early.
    return QByteArray(text).replace('\'', '"');
}
} // namespace

// Drives the update service, the update screen and the dialog through one server, one set of
// singletons and one window that is built on first need. Qt Test runs the slots in the order they
// are declared, and some rely on it: defaultDocumentIsUpToDate() needs the server's document
// untouched, and dialogHoldsTheKeyboard() continues with the dialog that dialogOverHome() leaves
// open. Keep that order when adding or moving a test.
class UpdateTest : public QObject
{
    Q_OBJECT

    DevServer m_server;
    QTemporaryDir m_serverDir;
    // Owns the loaded window. It stays empty until ensureWindow() runs and is released in
    // cleanupTestCase().
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Not owned: it points at the engine's first root object. It is null until ensureWindow() has
    // run, and find(), clickItem(), dialogItem() and shoot() use it without checking, so a test
    // calls ensureWindow() before them.
    QQuickWindow *m_window = nullptr;

    AppUpdateService *service() { return AppUpdateService::instance(); }

    // A fresh service whose navigator is always ready.
    void resetService()
    {
        // The reset goes first so that the two settings below are made on the fresh state. A test
        // that needs another readiness check or a running build sets it after this helper.
        service()->resetForTesting();
        service()->setNavigatorReadyForTesting([] { return true; });
        // With 1 ms between tries, even the case that uses up all ten retries ends within
        // milliseconds.
        service()->setNavigatorRetryMs(1);
    }

    QQuickItem *find(const QString &name) { return findItem(m_window->contentItem(), name); }
    // The app's window, signed in to the demo account, on the home screen.
    void ensureWindow()
    {
        // The window is built once and then shared, so a later test finds it with the screens the
        // earlier one left. Tests that push a screen pop it again before they end.
        if (m_window)
            return;
        // The caches, the backend client and the sign-in are finished before the engine is
        // created, so the QML finds them ready and an account signed in when it loads.
        run(UnifiedCacheManager::initialize());
        run(ProfessionalCacheManager::initialize());
        run(SupabaseService::initialize());
        run(SupabaseService::signIn(m_server.demoEmail(), m_server.demoPassword()));
        m_engine = MyApp::createEngine();
        m_engine->load(QUrl(QStringLiteral("qrc:/Navri/app/App.qml")));
        // load() returns nothing, so a QML file that cannot be loaded shows only as an empty list
        // of root objects.
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(m_window);
        m_window->resize(1280, 800);
        Navigator::instance()->push(QStringLiteral("MainNavigation"), {}, QStringLiteral("none"));
        // The pushed screen is MainNavigation, but the wait is for the HomeScreen item inside it.
        // Tests look that item up by name, so it has to exist before the helper returns.
        QVERIFY(waitUntil([&] { return find(QStringLiteral("HomeScreen")) != nullptr; }));
    }
    void clickItem(QQuickItem *item)
    {
        // The click goes to the window, so the item's centre is mapped to scene coordinates first.
        // An unscaled item of 200 by 40 at scene position (100, 50) is clicked at (200, 70).
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    QQuickItem *dialogItem(const QString &name)
    {
        // The dialog is a plain QObject to this search, not an item in the tree, so it is found by
        // object name and its contentItem is searched from there. Only the dialog's own content
        // can match, not an equally named item on a screen below. The result is null while there
        // is no dialog.
        QObject *popup = m_window->findChild<QObject *>(QStringLiteral("forceUpdateDialog"));
        auto *content = popup ? popup->property("contentItem").value<QQuickItem *>() : nullptr;
        return content ? findItem(content, name) : nullptr;
    }
    bool dialogOpen()
    {
        // A dialog object that exists but is not opened counts as closed, and so does having no
        // window yet, which lets a test ask before ensureWindow().
        QObject *popup = m_window ? m_window->findChild<QObject *>(QStringLiteral("forceUpdateDialog")) : nullptr;
        return popup && popup->property("opened").toBool();
    }
    bool waitForStack()
    {
        // Clicks are aimed at coordinates computed from an item's current place, so tests wait
        // here until the stack has stopped being busy. The result is false when there is no stack
        // or it is still busy after 3 seconds.
        QQuickItem *stack = find(QStringLiteral("rootStack"));
        return stack && waitUntil([&] { return !stack->property("busy").toBool(); }, 3000);
    }
    void shoot(const QString &name)
    {
        QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR");
        // Without the environment variable the pictures go to a "screenshots" folder under the
        // working directory. mkpath() creates missing parents and also succeeds when the folder
        // exists.
        if (dir.isEmpty())
            dir = QDir::currentPath() + QStringLiteral("/screenshots");
        QDir().mkpath(dir);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
        QVERIFY(m_window->grabWindow().save(file));
        qInfo().noquote() << "screenshot" << file;
    }

private slots:
    void initTestCase()
    {
        // The data root is switched before the server and the services start, so nothing they
        // store can land in the real one.
        useTemporaryDataRoot();
        DevServerOptions options;
        options.seed = QStringLiteral("demo");
        QString error;
        QVERIFY2(TestSupport::startStandIn(m_server, m_serverDir, &error, options), qPrintable(error));
    }

    // The stand-in's own document publishes the app's build: a normal start shows no dialog.
    void defaultDocumentIsUpToDate()
    {
        // No test before this one calls setUpdateDocument(), and no running build is set here, so
        // the server's own document meets the app's real build number.
        resetService();
        QObject splash;
        run(service()->checkForUpdates(&splash));
        // A dialog would be shown only after the check has returned, so the event loop gets a
        // moment to run before its absence is asserted.
        QTest::qWait(20);
        QVERIFY(!service()->dialogShown());
    }

    void documentDecidesTheDialog_data()
    {
        // One row is one published document together with the build that reads it. The comparison
        // is strict and on build numbers alone: 5 against 6 opens the dialog, 6 against 6 does
        // not, whatever force_update or latest_version say. A missing or null build number means
        // no update, while one of the wrong type ends the check with a logged error.
        QTest::addColumn<QString>("running");
        QTest::addColumn<QByteArray>("document"); // the published JSON
        QTest::addColumn<int>("status");          // an injected answer status, 0: none
        QTest::addColumn<bool>("brokenJson");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("url");        // "default": the configured download page
        QTest::addColumn<QString>("logged");     // a warning that must appear, as a pattern

        const QByteArray full = json("{'latest_version':'2.0.0','latest_build_number':6,'force_update':false,"
                                     "'update_message':'Build 6 is here','download_url':'https://example.org/get'}");
        QTest::newRow("5 < 6: dialog") << "5" << full << 0 << false << true << "Build 6 is here"
                                       << "https://example.org/get" << "";
        QTest::newRow("6 = 6 with force: none")
            << "6" << json("{'latest_build_number':6,'force_update':true}") << 0 << false << false << ""
            << "" << "";
        QTest::newRow("newer version name, same build: none")
            << "6" << json("{'latest_version':'9.9.9','latest_build_number':6}") << 0 << false << false
            << "" << "" << "";
        QTest::newRow("no build number: none")
            << "5" << json("{'latest_version':'2.0.0','update_message':'x'}") << 0 << false << false << ""
            << "" << "";
        QTest::newRow("null build number: none")
            << "5" << json("{'latest_build_number':null}") << 0 << false << false << "" << "" << "";
        // The last column is a regular expression, so the question mark of "int?" is escaped;
        // unescaped it would make the "t" optional and the pattern would not match the logged
        // text.
        QTest::newRow("build number as text: logged error")
            << "5" << json("{'latest_build_number':'6'}") << 0 << false << false << "" << ""
            << "Update check failed: Exception: \"latest_build_number\": type 'String' is not a subtype of type 'int\\?'";
        QTest::newRow("message of the wrong type: logged error")
            << "5" << json("{'latest_build_number':6,'update_message':7}") << 0 << false << false << ""
            << "" << "Update check failed: .*update_message";
        QTest::newRow("fractional build number: logged error")
            << "5" << json("{'latest_build_number':6.5}") << 0 << false << false << "" << ""
            << "Update check failed: .*latest_build_number";
        // This row and the broken JSON row publish the full document, which opens a dialog for
        // build 5 in the first row. Its absence here can therefore only come from the injected
        // answer.
        QTest::newRow("HTTP 404: none") << "5" << full << 404 << false << false << "" << ""
                                        << "Failed to fetch version info: HTTP 404";
        QTest::newRow("broken JSON: none") << "5" << full << 0 << true << false << "" << ""
                                           << "Error fetching version info";
        QTest::newRow("running build not a number: logged error")
            << "1.2" << full << 0 << false << false << "" << "" << "Update check failed: .*not an integer";
        QTest::newRow("no download_url: default page")
            << "5" << json("{'latest_build_number':6,'update_message':'m'}") << 0 << false << true << "m"
            << "default" << "";
        QTest::newRow("no update_message: default text")
            << "5" << json("{'latest_build_number':6,'download_url':'https://example.org/get'}") << 0
            << false << true << "A new version is available!" << "https://example.org/get" << "";
    }

    void documentDecidesTheDialog()
    {
        QFETCH(QString, running);
        QFETCH(QByteArray, document);
        QFETCH(int, status);
        QFETCH(bool, brokenJson);
        QFETCH(bool, dialog);
        QFETCH(QString, message);
        QFETCH(QString, url);
        QFETCH(QString, logged);

        resetService();
        service()->setRunningBuildForTesting(running);
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(document, &pe);
        // Guards the table itself: a typing mistake in a document would parse to an empty object,
        // and a row that expects no dialog would then pass for the wrong reason.
        QCOMPARE(pe.error, QJsonParseError::NoError);
        m_server.setUpdateDocument(doc.object());
        const QString path = QUrl(m_server.updateUrl()).path();
        // The fault is set for a single request to the document's path, so it is used up by this
        // row's fetch. A row whose running build is not a number sets none, which matters because
        // that check fetches nothing and would leave the fault for the next row.
        if (status || brokenJson)
            m_server.addFault(path, 1, status, 0, false, brokenJson);
        QByteArray cacheControl;
        // The observer writes to a local through a reference, so it is removed right after the
        // check, before any comparison can leave the function. Requests to other paths are passed
        // over.
        m_server.setRequestObserver([&](const navri::dev::HttpRequest &r) {
            if (r.path == path)
                cacheControl = r.header("cache-control");
        });
        // Expected messages are announced before the check runs. Qt Test also fails the row when
        // an announced message does not appear, so this asserts the warning as well as silencing
        // it.
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));

        QObject splash;
        run(service()->checkForUpdates(&splash));
        m_server.setRequestObserver({});
        bool numeric = false;
        running.toInt(&numeric);
        if (numeric) // the running build is read first; without a number nothing is fetched
            QCOMPARE(cacheControl, QByteArray("no-cache"));
        if (dialog) {
            // The check returns before the dialog is due, so this branch waits for it instead of
            // asserting at once.
            QVERIFY(waitUntil([&] { return service()->dialogShown(); }));
            QCOMPARE(service()->message(), message);
            QCOMPARE(service()->downloadUrl(),
                     url == QLatin1String("default") ? AppConfig::instance().updateDefaultDownloadUrl() : url);
            // The line above compares the default page with the same configuration the service
            // reads, so an empty setting would pass there. Checking the ending pins the address
            // itself.
            QVERIFY(service()->downloadUrl().endsWith(url == QLatin1String("default") ? "/releases/latest" : "/get"));
        } else {
            // A check that finds no update schedules nothing: the answer is final when it returns.
            QVERIFY(!service()->dialogShown());
        }
    }

    // A splash that is gone by the time the dialog is due gets no dialog.
    void splashGoneBeforeTheFrame()
    {
        resetService();
        service()->setRunningBuildForTesting("5");
        m_server.setUpdateDocument(DevServer::updateDocumentForBuild(6));
        // On the heap because the coroutine below deletes it in the middle of the test.
        auto *splash = new QObject;
        // The service and the splash go in as parameters, which are copied into the coroutine's
        // own frame; captures would live in the lambda object instead. The delete follows the
        // co_await directly, with no return to the event loop in this coroutine, so the splash is
        // gone before a dialog set for a later frame comes up.
        run([](AppUpdateService *s, QObject *sp) -> QCoro::Task<> {
            QCoro::Task<> check = s->checkForUpdates(sp);
            co_await check;
            delete sp; // the splash ends right after the check, before the next frame
        }(service(), splash));
        QTest::qWait(50);
        QVERIFY(!service()->dialogShown());
    }

    // The navigator is tried once at once and at most ten more times.
    void navigatorRetriesAreBounded_data()
    {
        QTest::addColumn<int>("readyOnAttempt"); // 0: never
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("attempts");
        // One immediate try plus ten retries makes 11 attempts at most, so 11 is the last value of
        // readyOnAttempt that still leads to a dialog.
        QTest::newRow("ready at once") << 1 << true << 1;
        QTest::newRow("ready on the 4th try") << 4 << true << 4;
        QTest::newRow("ready on the last try") << 11 << true << 11;
        QTest::newRow("never ready") << 0 << false << 11;
    }
    void navigatorRetriesAreBounded()
    {
        QFETCH(int, readyOnAttempt);
        QFETCH(bool, shown);
        QFETCH(int, attempts);
        resetService();
        int tries = 0;
        // Replaces the always-ready check from resetService(). The counter is raised before it is
        // compared, so it starts at 1 and never equals 0, which is how the "never ready" row
        // works. A match on 4 gives three refusals and then a dialog.
        service()->setNavigatorReadyForTesting([&] { return ++tries == readyOnAttempt; });
        // The spy is attached before the call because a navigator that is ready at once may finish
        // the wait inside it. For the same reason the count is looked at before wait(), which only
        // notices signals that arrive after it starts.
        QSignalSpy finished(service(), &AppUpdateService::navigatorWaitFinished);
        if (!shown)
            QTest::ignoreMessage(QtWarningMsg, "Navigator not ready after 10 attempts, giving up");
        service()->_showForceUpdateDialog("m", "https://example.org/get");
        QVERIFY(finished.count() == 1 || finished.wait(5000));
        QCOMPARE(finished.first().first().toBool(), shown);
        QCOMPARE(service()->navigatorAttempts(), attempts);
        QCOMPARE(service()->dialogShown(), shown);
        // The check refers to locals of this function, so it must be gone before they are.
        service()->setNavigatorReadyForTesting({});
    }

    // A server that takes the request and never answers ends the fetch at the time limit; the
    // start goes on to the next screen.
    void silentServerEndsTheWaitAndTheStartGoesOn()
    {
        resetService();
        service()->setRunningBuildForTesting("5");
        // The client gives up after 200 ms while the server holds its answer for 120 seconds. The
        // 20 second limit further down lies between the two, so a start that waited for the server
        // would fail the test.
        service()->setFetchTimeoutMs(200);
        m_server.setUpdateDocument(DevServer::updateDocumentForBuild(6));
        m_server.addFault(QUrl(m_server.updateUrl()).path(), 1, 0, 120000, false, false);

        registerStartupServices(QString());
        AuthService::instance()->resetForTesting();
        Navigator *nav = Navigator::instance();
        nav->resetForTesting();
        nav->push("SplashScreen");
        SplashScreenController splash;
        QTest::ignoreMessage(QtWarningMsg, "Update configuration request timed out after 200 ms");
        splash.start();
        QVERIFY(waitUntil([nav] { return nav->currentScreen() == "OnboardingScreen"; }, 20000));
        QVERIFY(!service()->dialogShown());
        // Takes out the registered start-up services and the screens pushed here, so that the
        // window tests below begin with an empty navigator.
        StartupServices::instance().clear();
        nav->resetForTesting();
    }

    // "/updateRequired": "Update Now" shows "Updating..." while the update action runs, then the
    // outcome's dialog; the back keys do not leave the screen.
    void updateRequiredScreen_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("iconColor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("action");
        QTest::newRow("success") << false << "Download Started" << "file_download" << Messenger::success()
                                 << "The update is downloading. Please install the APK when download completes."
                                 << "OK";
        QTest::newRow("failure") << true << "Update Failed" << "error" << Messenger::failure()
                                 << "Failed to download the update. Please check your internet connection and try again."
                                 << "Try Again";
    }
    void updateRequiredScreen()
    {
        QFETCH(bool, fails);
        QFETCH(QString, title);
        QFETCH(QString, icon);
        QFETCH(QColor, iconColor);
        QFETCH(QString, text);
        QFETCH(QString, action);
        ensureWindow();
        Navigator *nav = Navigator::instance();
        // The screen is opened by its route name, so the route table is covered too; the waits
        // that follow make sure it exists and has stopped moving before it is clicked.
        QVERIFY(nav->pushNamed(QStringLiteral("/updateRequired")));
        QVERIFY(waitUntil([&] { return find(QStringLiteral("UpdateRequiredScreen")) != nullptr; }));
        QVERIFY(waitForStack());
        QCOMPARE(find("currentVersion")->property("text").toString(), QStringLiteral("Current version: Unknown"));
        QQuickItem *button = find("updateNowButton");
        QQuickItem *label = find("updateNowLabel");
        QCOMPARE(label->property("text").toString(), QStringLiteral("Update Now"));

        // Held until the checks below restart it with no delay.
        QTimer gate;
        // Awaiting a QTimer suspends only while the timer is active, so the gate must be running
        // before the button is clicked. The hour is just longer than the test can last; start(0)
        // later lets the action go on.
        gate.setSingleShot(true);
        gate.start(std::chrono::hours(1));
        // The action is a coroutine that uses its captures after it resumes, so the lambda and the
        // gate have to outlive it. That is why the action is cleared only after the label has gone
        // back to "Update Now".
        UpdateService::instance()->setActionForTesting([&gate, fails]() -> QCoro::Task<> {
            co_await gate;
            if (fails)
                throw AppException(QStringLiteral("no network"));
        });
        // Empties the record first, so the wait on lastDialog() below cannot be met by a dialog
        // from earlier.
        Messenger::instance()->clearHistory();
        if (fails)
            QTest::ignoreMessage(QtWarningMsg, "Update failed: Exception: no network");
        clickItem(button);
        QVERIFY(waitUntil([&] { return label->property("text").toString() == QLatin1String("Updating..."); }));
        QVERIFY(!button->isEnabled());
        QVERIFY(find("updatingSpinner")->isVisible());
        gate.start(0);
        QVERIFY(waitUntil([&] { return Messenger::instance()->lastDialog().has_value(); }));
        const Messenger::Dialog dialog = *Messenger::instance()->lastDialog();
        QCOMPARE(dialog.title, title);
        QCOMPARE(dialog.icon, icon);
        QCOMPARE(dialog.iconColor, iconColor);
        QCOMPARE(dialog.text, text);
        QCOMPARE(dialog.actions, QStringList{action});
        QVERIFY(!dialog.dismissible);
        // The button is ready again while the outcome dialog is still open; it does not wait for
        // the dialog to be closed.
        QVERIFY(waitUntil([&] { return label->property("text").toString() == QLatin1String("Update Now"); }));
        QVERIFY(button->isEnabled());
        UpdateService::instance()->setActionForTesting({});

        // The dialog's one button closes it.
        QQuickItem *ok = nullptr;
        QVERIFY(waitUntil([&] {
            ok = find(QStringLiteral("dialogAction_0")); // popups live in the window's overlay
            return ok != nullptr;
        }));
        QTest::qWait(300); // the opening transition
        clickItem(ok);
        QVERIFY(waitUntil([&] { return Messenger::instance()->openDialogs().isEmpty(); }));

        QTest::keyClick(m_window, Qt::Key_Left, Qt::AltModifier);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTest::qWait(100);
        QCOMPARE(nav->currentScreen(), QStringLiteral("UpdateRequiredScreen"));
        // Takes the screen off again, since the next test uses the same window and expects the
        // home screen in it.
        nav->pop();
        QVERIFY(waitForStack());
    }

    // The dialog over the home screen: Escape, a click outside and the back keys leave it (and
    // the screens under it) as they are; a download page the launcher refuses turns it into the
    // error look with "Retry", which stays after a later successful launch.
    void dialogOverHome()
    {
        resetService();
        service()->setNavigatorReadyForTesting({}); // the real navigator, attached by the window
        ensureWindow();
        Navigator *nav = Navigator::instance();
        QTest::qWait(3000); // the home rows and posters

        service()->_showForceUpdateDialog(QStringLiteral("Navri 2.0 brings offline viewing."),
                                          QStringLiteral("ftp://example.org/navri.exe"));
        QVERIFY(waitUntil([&] { return dialogOpen(); }));
        QTest::qWait(400); // the opening transition
        shoot(QStringLiteral("update_dialog_over_home"));

        // The screens are noted before the three attempts to leave, so an attempt that closed or
        // opened a screen beneath the dialog shows up even if the dialog itself stayed.
        const QStringList before = nav->screens();
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        QTest::keyClick(m_window, Qt::Key_Left, Qt::AltModifier);
        QTest::qWait(300);
        QVERIFY(dialogOpen());
        QCOMPARE(nav->screens(), before);

        QQuickItem *button = dialogItem(QStringLiteral("forceUpdateButton"));
        QVERIFY(button);
        QCOMPARE(button->property("text").toString(), QStringLiteral("Download Update"));
        QCOMPARE(dialogItem("forceUpdateTitleIcon")->property("text").toString(), QStringLiteral("system_update"));
        QVERIFY(!dialogItem("forceUpdateError")->isVisible());

        // Not an http(s) address: refused like a launch the system could not do.
        QList<QUrl> opened;
        // The handler records each address that reaches it and reports success. An empty list
        // after the first click thus proves that the ftp address was turned down before the
        // handler was asked. It refers to a local list and is removed at the end of the test.
        UrlLauncher::setHandlerForTesting([&](const QUrl &u) {
            opened << u;
            return true;
        });
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("UrlLauncher - refused to open"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error launching the update URL"));
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier,
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QVERIFY(waitUntil([&] { return service()->launchFailed(); }));
        QVERIFY(opened.isEmpty());
        QVERIFY(waitUntil([&] { return button->property("text").toString() == QLatin1String("Retry"); }));
        QCOMPARE(dialogItem("forceUpdateTitleIcon")->property("text").toString(), QStringLiteral("error_outline"));
        QCOMPARE(dialogItem("forceUpdateButtonIcon")->property("text").toString(), QStringLiteral("refresh"));
        QQuickItem *error = dialogItem("forceUpdateError");
        QVERIFY(error->isVisible());
        QCOMPARE(error->property("text").toString(),
                 QStringLiteral("Exception: Could not launch URL: ftp://example.org/navri.exe"));
        QTest::qWait(100);
        shoot(QStringLiteral("update_dialog_launch_failed"));

        // A later launch that works leaves the error look in place.
        service()->_showDialogInternal(service()->message(), QStringLiteral("https://example.org/navri.exe"));
        // The same button item is clicked again: the call above gives the open dialog a new
        // address without replacing its items, so the pointer found earlier still holds.
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier,
                          button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QVERIFY(waitUntil([&] { return !opened.isEmpty(); }));
        QCOMPARE(opened, QList<QUrl>{QUrl("https://example.org/navri.exe")});
        QVERIFY(service()->launchFailed());
        QCOMPARE(button->property("text").toString(), QStringLiteral("Retry"));
        QVERIFY(dialogOpen());
        UrlLauncher::setHandlerForTesting({});
    }

    // The dialog holds the keyboard: a screen that takes the focus after it opened (as the one the
    // start goes on to does) gives it straight back, no key or shortcut reaches the screens under
    // it, and Enter and Space press its button.
    void dialogHoldsTheKeyboard()
    {
        // The dialog comes from dialogOverHome(), with its https address and its "Retry" button,
        // so this test cannot run alone.
        QVERIFY(dialogOpen());
        Navigator *nav = Navigator::instance();
        QQuickItem *button = dialogItem(QStringLiteral("forceUpdateButton"));
        QQuickItem *home = find(QStringLiteral("HomeScreen"));
        QVERIFY(button && home);
        QList<QUrl> opened;
        UrlLauncher::setHandlerForTesting([&](const QUrl &u) {
            opened << u;
            return true;
        });

        home->forceActiveFocus();
        // Compared at once, without waiting: the focus has to be back on the button by the time
        // forceActiveFocus() returns, or a key typed in between would reach the screen.
        QCOMPARE(m_window->activeFocusItem(), button);
        const QStringList screens = nav->screens();
        const QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys{
            {Qt::Key_Tab, {}},   {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Slash, {}},
            {Qt::Key_F, Qt::ControlModifier}, {Qt::Key_2, Qt::ControlModifier}, {Qt::Key_A, {}},
            {Qt::Key_Z, {}},     {Qt::Key_Down, {}},                   {Qt::Key_Escape, {}}};
        for (const auto &[key, modifiers] : keys) {
            QTest::keyClick(m_window, key, modifiers);
            // The focus is checked after each key, and the failure text names the key that moved
            // it.
            QVERIFY2(m_window->activeFocusItem() == button, qPrintable(QKeySequence(QKeyCombination(modifiers, key)).toString()));
        }
        QTest::qWait(300);
        QCOMPARE(nav->screens(), screens);
        QCOMPARE(find(QStringLiteral("HomeScreen")), home); // no tab switched, by "/" or a Ctrl key
        // None of the keys so far may press the button. It also makes the next count exact: Return
        // and Space add one address each, which gives 2.
        QVERIFY(opened.isEmpty());

        QTest::keyClick(m_window, Qt::Key_Return);
        QTest::keyClick(m_window, Qt::Key_Space);
        QVERIFY(waitUntil([&] { return opened.size() == 2; }));
        QCOMPARE(nav->screens(), screens);
        UrlLauncher::setHandlerForTesting({});
    }

    void cleanupTestCase()
    {
        // The window goes with its engine, so m_window must not be used after this.
        m_engine.reset();
    }
};

QTEST_MAIN(UpdateTest)
#include "tst_update.moc"
