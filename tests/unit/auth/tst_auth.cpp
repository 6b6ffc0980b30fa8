/*
 * Checks the auth code that can be tested without a server: the wording shown for errors, the
 * sign-up form's rules, the reading of cached records, and how auth events change the signed-in
 * user. Most tests come in pairs, a _data() function that fills a table and a test that Qt Test
 * runs once per row. The clock, the preferences and the AuthenticationManager are shared by the
 * whole process, so init() puts them back before each run. Cache tests then set the clock, write
 * the records and call the restoring method directly.
 */
#include "TestSupport.h"

#include "core/auth/AuthenticationManager.h"
#include "core/cache/AuthCacheManager.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/account/AuthService.h"
#include "core/utils/Clock.h"
#include "screens/auth/AuthErrorMessages.h"

#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

// Refers to the plugin class of a statically linked QML module, which the linker could otherwise
// leave out because nothing else here names it.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

// The rules of sign-in, sign-up and the session cache that need no server.
class AuthTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTemporaryDataRoot(); }
    // Qt Test calls this before each row of a data-driven test as well, so a clock or record set
    // for one row cannot decide the next. AuthService is not reset here; the test that uses it
    // does that itself.
    void init()
    {
        Clock::reset();
        PreferencesStore::instance().clear();
        AuthenticationManager::instance()->resetForTesting();
    }

    void signInMessages_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("server wording") << "Exception: Invalid login credentials" << "Incorrect email or password.";
        // The text holds both "network" and "email", so the network rule has to be tried before
        // the email rule.
        QTest::newRow("network before email") << "network unreachable for email" << "Network error. Please check your connection.";
        QTest::newRow("socket") << "SocketException: refused" << "Network error. Please check your connection.";
        QTest::newRow("email") << "Unable to validate email address" << "Please enter a valid email address.";
        QTest::newRow("password") << "password too short" << "Password is incorrect or too short.";
        // The capital N keeps this from matching "network", so it ends in the general message.
        // Sign-up differs: its table expects matches whatever the case.
        QTest::newRow("case matters") << "Network down" << "Sign in failed. Please try again.";
        QTest::newRow("not found") << "user not found" << "No account found with that email.";
        QTest::newRow("anything else") << "Exception: boom" << "Sign in failed. Please try again.";
    }
    void signInMessages()
    {
        QFETCH(QString, error);
        QFETCH(QString, message);
        QCOMPARE(AuthErrorMessages::signIn(error), message);
    }

    void signUpMessages_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("message");
        QTest::newRow("already registered, any case") << "User Already Registered" << "Email is already registered.";
        // Both "invalid" and "password" occur here, so the order of the rules decides: the email
        // message must win.
        QTest::newRow("invalid wins over password") << "INVALID password format" << "Please enter a valid email address.";
        QTest::newRow("password") << "Password should be at least 6 characters" << "Password must be at least 6 characters.";
        QTest::newRow("duplicate") << "duplicate key value" << "Email is already registered.";
        QTest::newRow("socket") << "SocketException" << "Network error. Please check your connection.";
        QTest::newRow("anything else") << "boom" << "Sign up failed. Please try again.";
    }
    void signUpMessages()
    {
        QFETCH(QString, error);
        QFETCH(QString, message);
        QCOMPARE(AuthErrorMessages::signUp(error), message);
    }

    void signUpChecks_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        // Two empty passwords are equal and also too short, yet the message about required fields
        // is expected, so that check comes first.
        QTest::newRow("empty field") << "a@b.co" << "" << "" << "All fields are required.";
        // Four characters each and different, so two rules are broken at once; the mismatch is the
        // one reported.
        QTest::newRow("mismatch before length") << "a@b.co" << "abcd" << "abce" << "Passwords do not match.";
        QTest::newRow("five characters") << "a@b.co" << "abc12" << "abc12" << "Password must be at least 6 characters long.";
        // An empty message means the form is accepted. With the row above it fixes the limit: five
        // characters fail, six pass.
        QTest::newRow("six characters pass") << "a@b.co" << "abc123" << "abc123" << "";
    }
    void signUpChecks()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        QCOMPARE(AuthErrorMessages::validateSignUp(email, password, confirmation), message);
    }

    void credentialEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("present");
        QTest::newRow("two parts") << "viewer@example.com|s3cret" << true;
        // A second bar gives three parts, and the entry is refused as a whole rather than split at
        // the first bar.
        QTest::newRow("password with a bar") << "viewer@example.com|s3|cret" << false;
        QTest::newRow("no bar") << "viewer@example.com" << false;
    }
    void credentialEntry()
    {
        QFETCH(QString, entry);
        QFETCH(bool, present);
        const auto parsed = AuthCacheManager::parse(entry);
        QCOMPARE(parsed.has_value(), present);
        // parsed is an optional and may be read only when it holds a value. The QCOMPARE above has
        // already left the test if that differs from the row.
        if (present) {
            QCOMPARE(parsed->username, QString("viewer@example.com"));
            QCOMPARE(parsed->password, QString("s3cret"));
        }
    }

    void restoreFromCache_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<bool>("restored");
        // Records count expiry in seconds while the clock runs in milliseconds. The test sets the
        // clock half a second into this second, so an expiry equal to nowSeconds has passed and
        // nowSeconds + 1 is still 500 ms ahead. Rounding the clock up to the next second would
        // break the second row.
        const qint64 nowSeconds = 1'800'000'000;
        QTest::newRow("expires this second") << QString(R"({"expires_at":%1,"user_id":"u","timestamp":1})").arg(nowSeconds) << false;
        QTest::newRow("expires next second") << QString(R"({"expires_at":%1,"user_id":"u","timestamp":1})").arg(nowSeconds + 1) << true;
        QTest::newRow("no expiry") << QString(R"({"expires_at":null,"user_id":"u","timestamp":1})") << false;
        // The quoted number names a moment 99 seconds ahead, so the refusal is not a matter of the
        // time having passed.
        QTest::newRow("expiry as text") << QString(R"({"expires_at":"%1","user_id":"u"})").arg(nowSeconds + 99) << false;
        QTest::newRow("broken json") << QString("{not json") << false;
    }
    // The session record decides whether anything is restored, and the profile's contents come
    // from the separate cached_user_data entry, which is valid in each row.
    void restoreFromCache()
    {
        QFETCH(QString, record);
        QFETCH(bool, restored);
        Clock::setNowMs(1'800'000'000'500);
        auto &prefs = PreferencesStore::instance();
        prefs.setString("cached_session", record);
        prefs.setString("cached_user_data", R"({"id":"u","name":"Viewer"})");
        auto *manager = AuthenticationManager::instance();
        manager->_tryRestoreFromCache();
        QCOMPARE(manager->userProfile().has_value(), restored);
        if (restored)
            QCOMPARE(manager->userProfile()->value("name").toString(), QString("Viewer"));
        // Restoring brings back a profile at most. currentUser() stays empty even in the
        // successful row, so callers cannot take a restored profile for a signed-in user.
        QVERIFY(!manager->currentUser().has_value());
    }

    void offlineMode_data()
    {
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<bool>("restored");
        // Milliseconds, in 64 bits because 31 days are 2,678,400,000 ms, more than a 32-bit int
        // holds. The two rows are 743 and 744 hours, so the limit is met once the 31st day is
        // complete.
        const qint64 hour = 3600'000, day = 24 * hour;
        QTest::newRow("30 days 23 hours") << 30 * day + 23 * hour << true;
        QTest::newRow("31 days") << 31 * day << false;
    }
    void offlineMode()
    {
        QFETCH(qint64, ageMs);
        QFETCH(bool, restored);
        const qint64 now = 1'800'000'000'000;
        Clock::setNowMs(now);
        auto &prefs = PreferencesStore::instance();
        prefs.setInt("last_successful_login", now - ageMs);
        prefs.setString("cached_user_data", R"({"id":"u","name":"Viewer"})");
        // _tryOfflineMode() is a task, so it has to be run to its end before the profile is looked
        // at.
        run(AuthenticationManager::instance()->_tryOfflineMode());
        QCOMPARE(AuthenticationManager::instance()->userProfile().has_value(), restored);
    }

    // Only sign-in, sign-out and refresh events move the signed-in user. Above all a recovery
    // link's PASSWORD_RECOVERY (another account's session) must not make that account current,
    // mark it signed in or clear the signed-in user's local state; every event still notifies.
    void eventsThatLeaveTheUser_data()
    {
        QTest::addColumn<AuthEvent>("event");
        QTest::newRow("INITIAL_SESSION") << AuthEvent::InitialSession;
        QTest::newRow("PASSWORD_RECOVERY") << AuthEvent::PasswordRecovery;
        QTest::newRow("USER_UPDATED") << AuthEvent::UserUpdated;
    }
    void eventsThatLeaveTheUser()
    {
        QFETCH(AuthEvent, event);
        const auto session = [](const QString &id) {
            BackendSession s;
            s.accessToken = "t-" + id;
            s.refreshToken = "r-" + id;
            s.expiresAt = 4'000'000'000;
            s.user = BackendUser{id, id + "@example.com", {}};
            return s;
        };
        auto *auth = AuthService::instance();
        auto *manager = AuthenticationManager::instance();
        // AuthService keeps its state between rows, so it is cleared before "a" signs in.
        auth->resetForTesting();
        int cleared = 0;
        auth->setAfterSignOut([&cleared] { ++cleared; });
        auth->_handleAuthStateChange(AuthEvent::SignedIn, session("a"));
        manager->_handleAuthStateChange(AuthEvent::SignedIn, session("a"));

        // Created after the sign-in of "a", so the one notification expected below belongs to the
        // tested event alone.
        QSignalSpy notified(auth, &AuthService::changed);
        auth->_handleAuthStateChange(event, session("b"));
        manager->_handleAuthStateChange(event, session("b"));
        // The hook refers to the local counter while the service outlives this function. It is
        // removed before the first QCOMPARE because a failing one returns at once.
        auth->setAfterSignOut(nullptr);
        QCOMPARE(notified.size(), 1);
        QCOMPARE(auth->currentEmail(), QString("a@example.com"));
        QCOMPARE(manager->currentUser()->id, QString("a"));
        QCOMPARE(PreferencesStore::instance().getString("user_id").value_or(""), QString("a"));
        QCOMPARE(cleared, 0);
    }
};

// Supplies main(). The .moc file included after it is needed because the Q_OBJECT class is
// declared in a .cpp file.
QTEST_MAIN(AuthTest)
#include "tst_auth.moc"
