#include "TestSupport.h"

#include <DevServer.h>

#include "app/MyApp.h"
#include "core/auth/AuthenticationManager.h"
#include "core/backend/BackendClient.h"
#include "core/cache/AuthCacheManager.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/platform/PreferencesStore.h"
#include "core/platform/UrlLauncher.h"
#include "core/services/account/AuthService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/Clock.h"
#include "screens/auth/SetNewPasswordScreenController.h"
#include "screens/auth/LoginScreenController.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickWindow>
#include <QTcpServer>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

// Sign-in and sign-up against the stand-in backend, through the auth service and through the
// screens as a person uses them.
class AuthFlowTest : public QObject
{
    Q_OBJECT

    navri::dev::DevServer m_server;
    QTemporaryDir m_serverDir;

    QString shotDir() const
    {
        QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = QDir::tempPath() + "/navri-screenshots";
        QDir().mkpath(dir);
        return dir;
    }

    // A session of an account, made past this app's client (a recovery link carries such tokens).
    QJsonObject outsideSession(const QString &path, const QString &email, const QString &password)
    {
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(m_server.baseUrl() + path));
        req.setRawHeader("apikey", m_server.anonKey().toUtf8());
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = nam.post(req, QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson());
        waitUntil([reply] { return reply->isFinished(); });
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        delete reply;
        return answer;
    }

    void signOutIfNeeded()
    {
        if (BackendClient::instance()->auth()->currentSession())
            run(AuthService::instance()->signOut());
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        QString error;
        QVERIFY2(m_server.start({m_serverDir.path(), 0, "demo", 0, 3600}, &error), qPrintable(error));
        const QString ini = m_serverDir.filePath("navri.ini");
        QVERIFY(m_server.writeAppConfig(ini));
        QVERIFY2(AppConfig::instance().loadFile(ini, &error), qPrintable(error));
        run(SupabaseService::initialize());
        run(AuthService::instance()->initialize());
        QVERIFY(AuthService::instance()->isInitialized());
    }

    void init() { signOutIfNeeded(); }

    void signInRemembersCredentialsAndMirrorsState()
    {
        auto *auth = AuthService::instance();
        const AuthResponse result = run(auth->signIn(m_server.demoEmail(), m_server.demoPassword()));
        QVERIFY(result.user.has_value());
        QVERIFY(waitUntil([&] { return auth->hasUser(); }));
        QVERIFY(auth->isSessionValid());
        QCOMPARE(auth->currentEmail(), m_server.demoEmail());
        QVERIFY(waitUntil([] { return PreferencesStore::instance().getBool("is_logged_in") == std::optional<bool>(true); }));
        QCOMPARE(PreferencesStore::instance().getString("user_email").value_or(""), m_server.demoEmail());
        QVERIFY(PreferencesStore::instance().getInt("last_successful_login").has_value());
        const auto cached = run(AuthCacheManager::getCredentials());
        QVERIFY(cached.has_value());
        QCOMPARE(cached->username, m_server.demoEmail());

        bool afterSignOut = false;
        auth->setAfterSignOut([&] { afterSignOut = true; });
        run(auth->signOut());
        auth->setAfterSignOut(nullptr);
        QVERIFY(afterSignOut);
        QVERIFY(waitUntil([&] { return !auth->hasUser(); }));
        QVERIFY(!PreferencesStore::instance().getString("user_id").has_value());
        QVERIFY(!auth->isSessionValid());
    }

    void offlineFallBack_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("fallsBack");
        QTest::newRow("matching cached credentials") << "cached-pass1" << true;
        QTest::newRow("different password") << "other-pass1" << false;
    }
    void offlineFallBack()
    {
        QFETCH(QString, password);
        QFETCH(bool, fallsBack);
        run(AuthCacheManager::saveCredentials("offline@example.com", "cached-pass1"));
        m_server.addFault("/auth/v1/token", 1, 503, 0, false, false);
        bool failed = false;
        AuthResponse result;
        try {
            result = run(AuthService::instance()->signIn("offline@example.com", password));
        } catch (const std::exception &) {
            failed = true;
        }
        QCOMPARE(failed, !fallsBack);
        if (fallsBack) {
            QVERIFY(!result.user.has_value());
            QVERIFY(!result.session.has_value());
        }
    }

    void wrongPasswordIsTheServersError()
    {
        try {
            run(AuthService::instance()->signIn(m_server.demoEmail(), "wrong-password-9"));
            QFAIL("sign-in with a wrong password succeeded");
        } catch (const AppException &e) {
            QVERIFY2(e.text().contains("Invalid login credentials"), qPrintable(e.text()));
        }
    }

    // Every failure to reach the server, whatever Qt calls it, is a network error on the sign-in
    // screen: a closed port, a host name that does not resolve, an answer that never comes.
    void signInOverABrokenNetwork_data()
    {
        QTest::addColumn<QString>("backend"); // "" = the stand-in, answering too late
        quint16 closedPort = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            closedPort = probe.serverPort();
        }
        QTest::newRow("connection refused") << QStringLiteral("http://127.0.0.1:%1").arg(closedPort);
        QTest::newRow("unknown host") << QStringLiteral("http://navri-backend.invalid");
        QTest::newRow("time limit") << QString();
    }
    void signInOverABrokenNetwork()
    {
        QFETCH(QString, backend);
        BackendClient *client = BackendClient::instance();
        if (!backend.isEmpty()) {
            client->resetForTesting();
            run(client->initialize(backend, m_server.anonKey()));
        } else {
            client->setTimeoutMs(300);
            m_server.addFault("/auth/v1/token", 1, 0, 2000, false, false);
        }
        LoginScreenController screen;
        screen.login("nobody.cached@example.com", "some-pass1"); // not in the offline credential cache
        const bool finished = waitUntil([&] { return !screen.busy(); }, 15000);
        const QString shown = screen.errorText();
        client->setTimeoutMs(30000);
        if (!backend.isEmpty()) {
            client->resetForTesting();
            run(client->initialize(m_server.baseUrl(), m_server.anonKey()));
        }
        QVERIFY(finished);
        QCOMPARE(shown, QStringLiteral("Network error. Please check your connection."));
    }

    // Reopening the reset dialog while a send runs keeps that send's flag: no second send starts,
    // and the one outcome arrives once.
    void resetDialogReopenedWhileSending()
    {
        LoginScreenController screen;
        screen.resetDialogOpened();
        m_server.resetRequestCounts();
        m_server.addFault("/auth/v1/recover", 1, 0, 600, false, false); // answered late
        screen.sendResetLink(m_server.demoEmail());
        QVERIFY(screen.resetSending());
        screen.resetDialogOpened(); // closed and opened again
        QVERIFY(screen.resetSending());
        screen.sendResetLink("someone.else@example.com");
        QVERIFY(waitUntil([&] { return !screen.resetSending(); }));
        QVERIFY(screen.resetSent());
        QCOMPARE(screen.resetError(), QString());
        QTest::qWait(100);
        QCOMPARE(m_server.requestCount("/auth/v1/recover"), 1);
        // Once it has ended, opening the dialog starts afresh.
        screen.resetDialogOpened();
        QVERIFY(!screen.resetSent() && !screen.resetSending());
    }

    // With A signed in, B's recovery link is checked and used as B's own: it names B and sets
    // B's password with B's token, while A stays the signed-in user everywhere, with A's local
    // state.
    void recoveryLinkOfAnotherAccount()
    {
        auto *auth = AuthService::instance();
        auto *manager = AuthenticationManager::instance();
        run(manager->initialize());
        const AuthResponse a = run(auth->signUp("recovery-a@example.com", "a-pass1"));
        QVERIFY(a.session);
        const QString aId = a.user->id;
        QVERIFY(waitUntil([&] { return auth->currentUser() && auth->currentUser()->id == aId; }));
        QVERIFY(outsideSession("/auth/v1/signup", "recovery-b@example.com", "b-pass1").contains("access_token"));
        const QJsonObject b = outsideSession("/auth/v1/token?grant_type=password", "recovery-b@example.com", "b-pass1");
        const QString bId = b.value("user").toObject().value("id").toString();
        QVERIFY(!bId.isEmpty());

        bool cleared = false;
        auth->setAfterSignOut([&] { cleared = true; });
        const BackendSession link =
            run(auth->validateResetToken(b.value("access_token").toString(), b.value("refresh_token").toString()));
        QCOMPARE(link.user.id, bId);
        QCOMPARE(link.user.email, QStringLiteral("recovery-b@example.com"));
        run(auth->confirmPasswordReset("b-new-pass2", link.accessToken));
        auth->setAfterSignOut(nullptr);
        QVERIFY(!cleared);
        QCOMPARE(BackendClient::instance()->auth()->currentUser()->id, aId);
        QCOMPARE(auth->currentUser()->id, aId);
        QCOMPARE(PreferencesStore::instance().getString("user_id").value_or(""), aId);
        QVERIFY(manager->currentUser() && manager->currentUser()->id == aId);

        run(auth->signOut());
        QVERIFY(run(auth->signIn("recovery-b@example.com", "b-new-pass2")).user);
        QVERIFY(run(auth->signIn("recovery-a@example.com", "a-pass1")).user);
    }

    // A set-new-password form left open past the link's access token lifetime still resets:
    // the link's refresh token renews the pair first.
    void recoveryLinkRenewedWhenItsTokenRunsOut()
    {
        QVERIFY(outsideSession("/auth/v1/signup", "renewed@example.com", "r-pass1").contains("access_token"));
        const QJsonObject link = outsideSession("/auth/v1/token?grant_type=password", "renewed@example.com", "r-pass1");
        SetNewPasswordScreenController screen;
        screen.setRedirectDelayMs(3600'000);
        screen.setAccessToken(link.value("access_token").toString());
        screen.setRefreshToken(link.value("refresh_token").toString());
        screen.componentComplete();
        QVERIFY(waitUntil([&] { return !screen.validating(); }));
        QVERIFY(screen.linkValid());

        Clock::setNowMs(QDateTime::currentMSecsSinceEpoch() + 2 * 3600'000);
        const int refreshes = m_server.requestCount("/auth/v1/token");
        screen.resetPassword("r-pass2", "r-pass2");
        QVERIFY(waitUntil([&] { return !screen.saving(); }));
        Clock::reset();
        QCOMPARE(screen.errorText(), QString());
        QCOMPARE(screen.successText(), QString("Password reset successfully! Redirecting to login..."));
        QCOMPARE(m_server.requestCount("/auth/v1/token"), refreshes + 1);
        QVERIFY(run(SupabaseService::signIn("renewed@example.com", "r-pass2")).user);
        run(SupabaseService::signOut());
    }

    void signInScreenAsAPersonUsesIt()
    {
        MyApp app;
        QVERIFY(app.start());
        auto *window = qobject_cast<QQuickWindow *>(app.engine()->rootObjects().value(0));
        window->resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        Navigator *nav = Navigator::instance();
        nav->clearAndPushNamed("/login");
        QVERIFY(waitUntil([&] { return findItem(window->contentItem(), "LoginScreen") != nullptr; }));
        QQuickItem *screen = findItem(window->contentItem(), "LoginScreen");
        QTest::qWait(400);

        // The e-mail field has focus; Tab moves to the password, Enter submits.
        QQuickItem *email = findItem(screen, "emailField");
        QVERIFY(waitUntil([&] { return email->hasActiveFocus(); }));
        typeText(window, "  " + m_server.demoEmail() + " ");
        QTest::keyClick(window, Qt::Key_Tab);
        QQuickItem *password = findItem(screen, "passwordField");
        QVERIFY(password->hasActiveFocus());
        typeText(window, "wrong-password-9");
        QCOMPARE(password->property("echoMode").toInt(), 2); // masked
        QTest::keyClick(window, Qt::Key_Return);
        QQuickItem *error = findItem(screen, "errorText");
        QVERIFY(waitUntil([&] { return error->property("text").toString() == "Incorrect email or password."; }));
        QVERIFY(window->grabWindow().save(shotDir() + "/login-error.png"));

        password->setProperty("text", QString());
        password->forceActiveFocus();
        typeText(window, " " + m_server.demoPassword() + " ");
        QTest::keyClick(window, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return nav->currentScreen() == "MainNavigation"; }, 10000));
        QCOMPARE(nav->depth(), 1);
    }

    void forgotPasswordFallsBackToTheDialog()
    {
        MyApp app;
        QVERIFY(app.start());
        auto *window = qobject_cast<QQuickWindow *>(app.engine()->rootObjects().value(0));
        window->resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        Navigator::instance()->clearAndPushNamed("/login");
        QVERIFY(waitUntil([&] { return findItem(window->contentItem(), "LoginScreen") != nullptr; }));
        QQuickItem *screen = findItem(window->contentItem(), "LoginScreen");

        QList<QUrl> opened;
        UrlLauncher::setHandlerForTesting([&](const QUrl &url) { opened << url; return true; });
        QMetaObject::invokeMethod(findItem(screen, "forgotPasswordButton"), "clicked");
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.first().toString().endsWith("/forgot-password"));
        QObject *dialog = screen->findChild<QObject *>("resetDialog");
        QVERIFY(dialog);
        QVERIFY(!dialog->property("visible").toBool()); // a working browser hand-off shows no dialog

        UrlLauncher::setHandlerForTesting([](const QUrl &) { return false; });
        QMetaObject::invokeMethod(findItem(screen, "forgotPasswordButton"), "clicked");
        QVERIFY(waitUntil([&] { return dialog->property("visible").toBool(); }));
        UrlLauncher::setHandlerForTesting(nullptr);
        QTest::qWait(300);
        QVERIFY(window->grabWindow().save(shotDir() + "/login-reset-dialog.png"));
    }

    void signUpCreatesTheAccountAndItsProfile()
    {
        auto *auth = AuthService::instance();
        const QString email = "new.viewer@example.com";
        const AuthResponse result = run(auth->signUp(email, "fresh-pass1"));
        QVERIFY(result.user.has_value());
        const auto profile = run(SupabaseService::getProfile(result.user->id));
        QVERIFY(profile.has_value());
        QCOMPARE(profile->name, QString("new.viewer"));
        try {
            run(auth->signUp(email, "fresh-pass1"));
            QFAIL("a second sign-up with the same e-mail succeeded");
        } catch (const AppException &e) {
            QVERIFY2(e.text().toLower().contains("already registered"), qPrintable(e.text()));
        }
    }

    void signUpScreenPicture()
    {
        MyApp app;
        QVERIFY(app.start());
        auto *window = qobject_cast<QQuickWindow *>(app.engine()->rootObjects().value(0));
        window->resize(1280, 800);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        Navigator::instance()->clearAndPushNamed("/login");
        Navigator::instance()->pushNamed("/signup");
        QVERIFY(waitUntil([&] { return findItem(window->contentItem(), "SignUpScreen") != nullptr; }));
        QTest::qWait(500);
        QVERIFY(window->grabWindow().save(shotDir() + "/signup.png"));
    }
};

QTEST_MAIN(AuthFlowTest)
#include "tst_auth_flow.moc"
