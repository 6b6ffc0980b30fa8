#include "AppWindowSupport.h"
#include "RecoverySupport.h"
#include "StandInSupport.h"

#include <DevServer.h>

#include "app/MyApp.h"
#include "app/StartupRegistration.h"
#include "core/backend/BackendClient.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/platform/PreferencesStore.h"
#include "core/platform/SingleInstance.h"
#include "core/services/account/AuthService.h"
#include "core/services/account/DeepLinkService.h"
#include "core/services/device/ContrastSettings.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/services/watching/ContinueWatchingService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QtQml/QQmlExtensionPlugin>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// The QML module is linked in statically; naming its plugin class here keeps the linker from
// dropping it, so the engine can resolve the module's imports.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

// Password recovery for real against the stand-in: the reset request on its screen, the e-mail
// in the stand-in's mailbox, the website's turn of the e-mailed link into the app's link, a
// second start of the app handing that link over, and the new password in use.
class RecoveryTest : public QObject
{
    Q_OBJECT

    navri::dev::DevServer m_server;
    // The password the reset sets: made per run (a letter first and a digit last pass the checks).
    const QString m_newPassword = QStringLiteral("p") + QString::number(QRandomGenerator::global()->generate(), 36)
                                  + QStringLiteral("9");
    QTemporaryDir m_serverDir;
    std::unique_ptr<MyApp> m_app;
    // Borrowed from the engine's root objects in initTestCase; not to be used once m_app is reset.
    QQuickWindow *m_window = nullptr;
    SingleInstance m_instance;
    // Counts activationRequested signals, so a test compares it with the value it read beforehand.
    int m_raised = 0;

    QString shotDir() const
    {
        // An unset variable and one set to nothing both read as empty, so both fall back to the
        // temporary folder.
        QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = QDir::tempPath() + "/navri-screenshots";
        QDir().mkpath(dir);
        return dir;
    }
    void shot(const QString &name)
    {
        // Gives the scene a moment to draw its latest state. A failed QVERIFY below leaves this
        // helper alone: the calling test carries on, though it is reported as failed.
        QTest::qWait(100);
        QVERIFY(m_window->grabWindow().save(shotDir() + "/" + name + ".png"));
    }
    // An item of the top screen (screens below it hold items of the same names).
    QQuickItem *item(const QString &name)
    {
        // Screens carry their navigator name as objectName, so the current screen is found first
        // and the search then stays beneath it. The result is null until that screen has been
        // built.
        QQuickItem *top = findItem(m_window->contentItem(), Navigator::instance()->currentScreen());
        return top ? (top->objectName() == name ? top : findItem(top, name)) : nullptr;
    }
    QQuickItem *waitForItem(const QString &name, int timeoutMs = 5000)
    {
        // Existing is not enough, since parts such as successBox are present but hidden until
        // their state is reached. The item is looked up afresh on each poll because a screen
        // change can replace it.
        waitUntil([&] { return item(name) != nullptr && item(name)->isVisible(); }, timeoutMs);
        return item(name);
    }
    void type(const QString &field, const QString &text)
    {
        QQuickItem *f = item(field);
        QVERIFY(f);
        // Emptied first because the keystrokes add to what is there: a second call would otherwise
        // leave the old address in front of the new one.
        f->setProperty("text", QString());
        f->forceActiveFocus();
        typeText(m_window, text);
        // Reading the text back catches lost or misdirected keystrokes; the message adds the focus
        // state, the likeliest cause.
        QVERIFY2(f->property("text").toString() == text,
                 qPrintable(f->property("text").toString() + " focus " + QString::number(f->hasActiveFocus())));
    }

    // A second start of the app, as the desktop starts it for a link; its exit code and output.
    std::pair<int, QByteArray> secondStart(const QStringList &args)
    {
        QProcess p;
        // Merged so that the returned output also holds the error stream, where log lines go; the
        // token check below depends on seeing both.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(NAVRI_APP_BIN), args);
        // The running app is this process: keep its event loop turning while the other waits.
        waitUntil([&] { return p.state() == QProcess::NotRunning; }, 20000);
        // A crash becomes -1, which cannot pass for the 0 the callers expect.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        QString error;
        QVERIFY2(TestSupport::startStandIn(m_server, m_serverDir, &error), qPrintable(error));
        registerStartupServices(QString()); // the program's wiring (a sign-out clears continue watching)
        run(SupabaseService::initialize());
        run(AuthService::instance()->initialize());

        // A socket file left by a crashed run: bound, never listened on, never removed.
        const QByteArray stale = (QDir::tempPath() + "/" + SingleInstance::serverName()).toUtf8();
        ::unlink(stale.constData());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        qstrncpy(addr.sun_path, stale.constData(), sizeof(addr.sun_path));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
        ::close(fd);
        QVERIFY(QFile::exists(QString::fromUtf8(stale)));

        // This process is the running app, wired as the program wires it.
        QVERIFY(m_instance.listen());
        connect(&m_instance, &SingleInstance::activationRequested, this, [this] { ++m_raised; });
        connect(&m_instance, &SingleInstance::linkReceived, this,
                [](const QString &link) { DeepLinkService::instance()->handleLink(link); });
        m_app = std::make_unique<MyApp>();
        QVERIFY(m_app->start());
        DeepLinkService::instance()->initialize();
        m_window = qobject_cast<QQuickWindow *>(m_app->engine()->rootObjects().value(0));
        m_window->resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    // With no arguments the second process has nothing to hand over but the request to come
    // forward; it must then exit with 0.
    void secondStartWithoutLinkRaisesTheRunningApp()
    {
        const int before = m_raised;
        const auto [code, output] = secondStart({});
        QCOMPARE(code, 0);
        // The signal is delivered by this process's event loop, possibly after the other process
        // has ended, so the count is waited for.
        QVERIFY(waitUntil([&] { return m_raised == before + 1; }));
        QVERIFY2(!output.contains("Navri movies"), output.constData()); // it never got as far as starting
    }

    void resetRequestScreen()
    {
        Navigator *nav = Navigator::instance();
        nav->clearAndPushNamed("/login");
        nav->pushNamed("/resetPassword");
        QVERIFY(waitForItem("ResetPasswordScreen"));
        QVERIFY(waitForStackAtRest(m_window));
        shot("reset-request");

        type("emailField", m_server.demoEmail() + " ");
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return item("emailError")->property("text").toString() == "Please enter a valid email address"; }));
        shot("reset-request-invalid");

        type("emailField", m_server.demoEmail());
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(waitForItem("sendAgainLink", 10000));
        QCOMPARE(item("title")->property("text").toString(), QString("Check Your Email"));
        shot("reset-request-sent");

        // "Send again" shows the form without sending anything: the send that follows from the
        // form is the only request to the recovery endpoint (one sent by "Send again" would have
        // reached the stand-in before it).
        const int sent = m_server.requestCount("/auth/v1/recover");
        const QJsonArray before = mailbox(m_server.baseUrl(), m_server.demoEmail());
        QMetaObject::invokeMethod(item("sendAgainLink"), "clicked");
        QVERIFY(waitForItem("sendButton"));
        QVERIFY(!item("successBox")->isVisible());
        type("emailField", m_server.demoEmail());
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(waitForItem("sendAgainLink", 10000));
        QCOMPARE(m_server.requestCount("/auth/v1/recover"), sent + 1);
        QCOMPARE(mailbox(m_server.baseUrl(), m_server.demoEmail()).size(), before.size() + 1);
    }

    // High contrast turns the accent roles yellow with black button text; large text raises
    // the title from 32 to 36 and the header icon from 80 to 100.
    void resetRequestWithAccessibilitySettings()
    {
        ContrastSettings::instance()->setHighContrast(true);
        ContrastSettings::instance()->setLargeText(true);
        Navigator::instance()->clearAndPushNamed("/resetPassword");
        QVERIFY(waitForItem("ResetPasswordScreen"));
        QVERIFY(waitForStackAtRest(m_window));
        QCOMPARE(item("title")->property("font").value<QFont>().pixelSize(), 36);
        QCOMPARE(item("headerIcon")->property("font").value<QFont>().pixelSize(), 100);
        QCOMPARE(item("headerIcon")->property("color").value<QColor>(), QColor("#FFFF00"));
        shot("reset-request-accessible");
        // The settings object is shared by the whole process; left on, it would change the later
        // tests' screens and pictures.
        ContrastSettings::instance()->setHighContrast(false);
        ContrastSettings::instance()->setLargeText(false);
        // The screen is still the one pushed above, so the title going from 36 back to 32 shows
        // that open screens follow the setting.
        QCOMPARE(item("title")->property("font").value<QFont>().pixelSize(), 32);
    }

    // With A signed in, B's recovery link signs nobody in and touches nothing of A's: Cancel
    // leaves A signed in, with A's continue-watching list, also after a restart.
    void cancelledRecoveryLinkOfAnotherAccountKeepsTheSignedInOne()
    {
        auto *auth = AuthService::instance();
        const QString a = "keeper.a@example.com", b = "linked.b@example.com";
        run(auth->signUp(b, "bPass123"));
        run(auth->signUp(a, "aPass123"));
        run(auth->signIn(a, "aPass123"));
        QVERIFY(waitUntil([&] { return auth->currentEmail() == a; }));
        const QString aId = auth->currentUser()->id;
        run(ContinueWatchingService::instance()->updateMovieProgress("cw-a", "A's film", {}, {}, {}, {}, 120, 1000, {}));
        run(auth->resetPassword(b));
        const QString link = appLinkFromMail(m_server.baseUrl(), b);
        QVERIFY(!link.isEmpty());

        const auto stillA = [&] {
            QCOMPARE(auth->currentEmail(), a);
            QCOMPARE(BackendClient::instance()->auth()->currentUser()->id, aId);
            QCOMPARE(PreferencesStore::instance().getString("user_id").value_or(""), aId);
            QVERIFY(PreferencesStore::instance().getBool("is_logged_in").value_or(false));
            const auto items = run(ContinueWatchingService::instance()->getContinueWatchingItems());
            QVERIFY(items.size() == 1 && items.first().id == "cw-a");
        };

        Navigator *nav = Navigator::instance();
        DeepLinkService::instance()->handleLink(link);
        QVERIFY(waitUntil([&] { return nav->screens() == QStringList{"SetNewPasswordScreen"}; }));
        QVERIFY(waitForItem("formState", 10000));
        const QString notice = item("accountNotice")->property("text").toString();
        QVERIFY2(notice.contains(b) && notice.contains(a), qPrintable(notice));
        stillA();
        if (QTest::currentTestFailed())
            return;

        QMetaObject::invokeMethod(item("cancelButton"), "clicked");
        QVERIFY(waitUntil([&] { return nav->screens() == QStringList{"LoginScreen"}; }));
        stillA();
        if (QTest::currentTestFailed())
            return;

        // A restart reads the session and the lists back from their stores.
        BackendClient::instance()->resetForTesting();
        auth->resetForTesting();
        ContinueWatchingService::instance()->resetForTesting();
        run(SupabaseService::initialize());
        run(auth->initialize());
        QVERIFY(auth->isSessionValid());
        stillA();
        if (QTest::currentTestFailed())
            return;
        // B's password is as it was.
        run(auth->signOut());
        QVERIFY(run(auth->signIn(b, "bPass123")).user.has_value());
        run(auth->signOut());
    }

    void recoveryLinkFromASecondStartChangesThePassword()
    {
        // Someone else is signed in when the link arrives.
        const QString other = "other.viewer@example.com";
        run(AuthService::instance()->signUp(other, "otherPass1"));
        run(AuthService::instance()->signIn(other, "otherPass1"));
        QCOMPARE(AuthService::instance()->currentEmail(), other);

        const QString link = appLinkFromMail(m_server.baseUrl(), m_server.demoEmail());
        QVERIFY(!link.isEmpty());
        const QString accessToken = QUrlQuery(QUrl(link)).queryItemValue("access_token");

        Navigator *nav = Navigator::instance();
        const auto [code, output] = secondStart({link});
        QCOMPARE(code, 0);
        QVERIFY2(!output.contains(accessToken.toUtf8()) && !output.contains("refresh_token"), output.constData());

        QVERIFY(waitUntil([&] { return nav->screens() == QStringList{"SetNewPasswordScreen"}; }));
        QVERIFY(waitForItem("formState", 10000));
        QVERIFY(waitForStackAtRest(m_window));
        const QString notice = item("accountNotice")->property("text").toString();
        QVERIFY2(notice.contains(m_server.demoEmail()) && notice.contains(other), qPrintable(notice));
        QCOMPARE(AuthService::instance()->currentEmail(), other);

        // The checks first, then the save.
        type("newPasswordField", "abcdef");
        type("confirmationField", "abcdef");
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(waitUntil([&] {
            return item("newPasswordError")->property("text").toString() == "Password must contain at least one letter and one number";
        }));
        shot("set-new-password-check");

        const QString newPassword = m_newPassword;
        type("newPasswordField", newPassword);
        type("confirmationField", newPassword);
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(waitForItem("successBox", 10000));
        QCOMPARE(item("successBoxText")->property("text").toString(),
                 QString("Password reset successfully! Redirecting to login..."));
        shot("set-new-password-done");
        QVERIFY(waitUntil([&] { return nav->screens() == QStringList{"LoginScreen"}; }, 4000));
        QCOMPARE(AuthService::instance()->currentEmail(), other); // the link changed a password, nothing else

        run(AuthService::instance()->signOut());
        const AuthResponse good = run(AuthService::instance()->signIn(m_server.demoEmail(), newPassword));
        QVERIFY(good.user.has_value());
        run(AuthService::instance()->signOut());
        bool oldRefused = false;
        try {
            const AuthResponse old = run(AuthService::instance()->signIn(m_server.demoEmail(), m_server.demoPassword()));
            oldRefused = !old.user.has_value();
        } catch (...) {
            oldRefused = true;
        }
        QVERIFY(oldRefused);

        // The e-mailed link works once: a second use leads to the site's error, not to the app.
        QVERIFY(appLinkFromMail(m_server.baseUrl(), m_server.demoEmail()).isEmpty());
    }

    void badLinksShowTheInvalidState_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("text");
        QTest::newRow("tokens the server refuses")
            << "zorbex://reset-password?type=recovery&access_token=not.a.token&refresh_token=gone"
            << "Reset link has expired or is invalid. Please request a new password reset.";
        // The parameter is present but empty, and the expected text is the same as for tokens the
        // server turns down.
        QTest::newRow("empty refresh token") << "zorbex://reset-password?type=recovery&access_token=a&refresh_token="
                                             << "Reset link has expired or is invalid. Please request a new password reset.";
    }
    void badLinksShowTheInvalidState()
    {
        QFETCH(QString, link);
        QFETCH(QString, text);
        Navigator *nav = Navigator::instance();
        // Starting from the login screen means that SetNewPasswordScreen can only come from this
        // row's link, not from the row before.
        nav->clearAndPushNamed("/login");
        const auto [code, output] = secondStart({link});
        QCOMPARE(code, 0);
        QVERIFY(waitUntil([&] { return nav->screens() == QStringList{"SetNewPasswordScreen"}; }));
        QVERIFY(waitForItem("errorState", 10000));
        QCOMPARE(item("invalidLinkText")->property("text").toString(), text);
        QVERIFY(waitForStackAtRest(m_window));
        if (QTest::currentDataTag() == QLatin1String("tokens the server refuses"))
            shot("set-new-password-invalid");
        QMetaObject::invokeMethod(item("requestNewLinkButton"), "clicked");
        QVERIFY(waitUntil([&] { return nav->screens() == QStringList{"ResetPasswordScreen"}; }));
    }

    // The link text of a start is never read as options, neither by Qt (-platform) nor by the
    // app (--help, --config): the running app gets the link, and the start ends there.
    void commandLineSplitFromALinkOnlyHandsTheLinkOver()
    {
        Navigator *nav = Navigator::instance();
        nav->clearAndPushNamed("/login");
        const QString link = "zorbex://reset-password?type=recovery&access_token=a&refresh_token=";
        const auto [code, output] = secondStart({"--", link, "--config", "/nonexistent/evil.ini", "-platform", "evil",
                                                 "-platformpluginpath", "/nonexistent", "--help"});
        QVERIFY2(code == 0 && !output.contains("Usage:"), output.constData());
        QVERIFY(waitUntil([&] { return nav->screens() == QStringList{"SetNewPasswordScreen"}; }));
        QVERIFY(waitForItem("errorState", 10000));
    }

    void routeWithoutTokensSaysTheLinkIsInvalid()
    {
        Navigator *nav = Navigator::instance();
        // Goes straight to the route with an access token but no refresh token, which gets a
        // different text from the two rows above.
        nav->clearAndPushNamed("/setNewPassword", QVariantMap{{"accessToken", "a"}});
        QVERIFY(waitForItem("errorState"));
        QCOMPARE(item("invalidLinkText")->property("text").toString(),
                 QString("Invalid reset link. Please request a new password reset."));
    }

    void updatePasswordScreen()
    {
        // Works only after the recovery test has set m_newPassword, so this function cannot be run
        // on its own.
        run(AuthService::instance()->signIn(m_server.demoEmail(), m_newPassword));
        Navigator *nav = Navigator::instance();
        // Gives the screen something to return to: after the save the stack must be back at
        // MainNavigation.
        nav->clearAndPushNamed("/home");
        nav->pushNamed("/updatePassword");
        QVERIFY(waitForItem("UpdatePasswordScreen"));
        QVERIFY(waitForStackAtRest(m_window));
        QCOMPARE(item("title")->property("text").toString(), QString("Update Password"));
        QVERIFY(item("cancelButton")->isVisible());
        shot("update-password");

        type("newPasswordField", "again3times");
        type("confirmationField", "again3times");
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(waitForItem("successBox", 10000));
        QCOMPARE(item("successBoxText")->property("text").toString(), QString("Password updated successfully!"));
        QVERIFY(waitUntil([&] { return nav->screens() == QStringList{"MainNavigation"}; }, 4000));
        run(AuthService::instance()->signOut());
        QVERIFY(run(AuthService::instance()->signIn(m_server.demoEmail(), "again3times")).user.has_value());

        // With a token: the reset wording and no way back.
        nav->clearAndPushNamed("/updatePassword", QVariantMap{{"accessToken", "t"}});
        // The title is tested for null because the old screen may be gone before the new one is
        // built.
        QVERIFY(waitUntil([&] { return item("title") && item("title")->property("text").toString() == "Set New Password"; }));
        QVERIFY(!item("cancelButton")->isVisible());
        QVERIFY(!item("backButton")->isVisible());
    }

    void cleanupTestCase()
    {
        // Takes the window and its engine down while the server they talk to is still running.
        m_app.reset();
    }
};

QTEST_MAIN(RecoveryTest)
#include "tst_recovery.moc"
