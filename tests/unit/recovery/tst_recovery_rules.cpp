/*
 * Checks rules that turn a text into a verdict: entered e-mail addresses and passwords into
 * messages, failure texts into what a screen shows, links into a pair of tokens, and a command
 * line into options and links. Most cases are data rows given to plain functions. The link cases
 * go through the one shared DeepLinkService, so each installs its own handler before passing a
 * link and takes it off again afterwards. The registration and command-line cases belong together:
 * the registered command puts a double dash before the link, and the splitter relies on it.
 */
#include "TestSupport.h"

#include "core/platform/LaunchArguments.h"
#include "core/platform/UrlSchemeRegistration.h"
#include "core/services/account/DeepLinkService.h"
#include "screens/auth/PasswordResetRules.h"

#include <QtTest>

using namespace PasswordResetRules;

// The password screens' checks and messages, the recovery link rules, the Windows scheme
// registration's values and how a command line that carries a link is read.
class RecoveryRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void emailCheck_data()
    {
        QTest::addColumn<QString>("email");
        // An empty message means that the address is accepted.
        QTest::addColumn<QString>("message");
        const QString invalid = "Please enter a valid email address";
        QTest::newRow("empty") << "" << "Email is required";
        QTest::newRow("plain") << "a.b-c@mail.example.com" << "";
        // The last part of the domain may have four letters, as in info, but not five, as in local
        // below.
        QTest::newRow("four-letter domain") << "me@example.info" << "";
        QTest::newRow("five-letter domain") << "me@example.local" << invalid;
        // The text is checked as typed; blanks at either end are not trimmed away but make the
        // address invalid.
        QTest::newRow("trailing blank") << "me@example.com " << invalid;
        QTest::newRow("leading blank") << " me@example.com" << invalid;
        QTest::newRow("no at") << "example.com" << invalid;
        QTest::newRow("plus is not allowed") << "me+x@example.com" << invalid;
        QTest::newRow("upper case letters") << "Me@Example.COM" << "";
        // Letters are the ASCII ones only, so the ö is refused although it is a letter in Unicode.
        QTest::newRow("non-ASCII letter") << "jörg@example.com" << invalid;
    }
    void emailCheck()
    {
        QFETCH(QString, email);
        QFETCH(QString, message);
        QCOMPARE(validateEmail(email), message);
    }

    void passwordChecks_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("passwordMessage");
        QTest::addColumn<QString>("confirmationMessage");
        // The order of the three flags must stay the same as in the list built by passwordChecks.
        QTest::addColumn<QList<bool>>("checklist"); // length, letters and digits, match

        // Two empty fields are equal texts but do not count as a match, so the checklist starts
        // with nothing ticked.
        QTest::newRow("both empty") << "" << "" << "Password is required" << "Please confirm your password"
                                    << QList<bool>{false, false, false};
        // The checklist judges each rule on its own: the length fails while the other two are met.
        // The message names only the failed rule.
        QTest::newRow("five letters and digits") << "abc12" << "abc12" << "Password must be at least 6 characters" << ""
                                                 << QList<bool>{false, true, true};
        QTest::newRow("six letters, no digit") << "abcdef" << "abcdef"
                                               << "Password must contain at least one letter and one number" << ""
                                               << QList<bool>{true, false, true};
        QTest::newRow("digits only") << "123456" << "123456"
                                     << "Password must contain at least one letter and one number" << ""
                                     << QList<bool>{true, false, true};
        // Five é and a digit make six characters, so the length is met, but no ASCII letter is
        // among them.
        QTest::newRow("non-ASCII letter does not count") << "ééééé1" << "ééééé1"
                                                         << "Password must contain at least one letter and one number"
                                                         << "" << QList<bool>{true, false, true};
        QTest::newRow("six with letter and digit") << "abcde1" << "abcde1" << "" << "" << QList<bool>{true, true, true};
        QTest::newRow("mismatch") << "abcde1" << "abcde2" << "" << "Passwords do not match"
                                  << QList<bool>{true, true, false};
        // The blanks count towards the length: two before, three characters and one after make
        // six.
        QTest::newRow("checked untrimmed") << "  ab1 " << "  ab1 " << "" << "" << QList<bool>{true, true, true};
        // An empty confirmation asks for input; it is not reported as a mismatch.
        QTest::newRow("confirmation missing") << "abcde1" << "" << "" << "Please confirm your password"
                                              << QList<bool>{true, true, false};
    }
    void passwordChecks()
    {
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, passwordMessage);
        QFETCH(QString, confirmationMessage);
        QFETCH(QList<bool>, checklist);
        QCOMPARE(validateNewPassword(password), passwordMessage);
        // The confirmation comes first here, whereas passwordsMatch below takes the password
        // first. Both are QStrings, so the compiler would not notice a swap.
        QCOMPARE(validateConfirmation(confirmation, password), confirmationMessage);
        QCOMPARE((QList<bool>{hasMinimumLength(password), hasLetterAndDigit(password),
                              passwordsMatch(password, confirmation)}),
                 checklist);
    }

    void failureMessages_data()
    {
        // Names the function under test, because the three screens word the same failure
        // differently.
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");

        QTest::newRow("request: invalid email") << "request" << "Exception: Invalid email address"
                                                << "Please enter a valid email address";
        QTest::newRow("request: user not found") << "request" << "User not found" << "No account found with this email address";
        QTest::newRow("request: rate limit") << "request" << "Too many requests, slow down"
                                             << "Too many reset attempts. Please wait before trying again";
        // The match is case-sensitive: the lower-case form of the previous row's words falls
        // through to the general message.
        QTest::newRow("request: case matters") << "request" << "too many requests"
                                               << "Failed to send reset link. Please try again";

        // Shared by the rows for an invalid and for an expired link, which this screen does not
        // tell apart.
        const QString expired = "Reset link has expired or is invalid. Please request a new password reset.";
        QTest::newRow("set: short") << "set" << "Password should be at least 6 characters."
                                    << "Password must be at least 6 characters long";
        // The text contains both weak and expired; the weak rule is tried first.
        QTest::newRow("set: weak wins over expired") << "set" << "weak password; session expired"
                                                     << "Password is too weak. Please choose a stronger password";
        QTest::newRow("set: invalid") << "set" << "invalid JWT" << expired;
        // Contains token as well as expired, so the expired rule must come before the token rule
        // tested next.
        QTest::newRow("set: expired") << "set" << "token is expired" << expired;
        QTest::newRow("set: token") << "set" << "no token" << "Invalid reset token. Please request a new password reset.";
        // Only the lower-case word is recognised, so this text gets the general message.
        QTest::newRow("set: capital Invalid does not match") << "set" << "Invalid thing"
                                                             << "Failed to reset password. Please try again";
        QTest::newRow("set: other") << "set" << "Network is down" << "Failed to reset password. Please try again";

        QTest::newRow("update: weak") << "update" << "Password is weak" << "Password is too weak. Please choose a stronger password";
        // This screen has separate messages for invalid and expired, and invalid is tried first
        // when a text has both.
        QTest::newRow("update: invalid before expired") << "update" << "invalid and expired"
                                                        << "Invalid reset link. Please request a new password reset";
        QTest::newRow("update: expired") << "update" << "session expired"
                                         << "Reset link has expired. Please request a new password reset";
        // The set screen has a message for a token failure, but this one does not, so the general
        // message appears.
        QTest::newRow("update: token alone is not mapped") << "update" << "token missing"
                                                           << "Failed to update password. Please try again";
    }
    void failureMessages()
    {
        QFETCH(QString, screen);
        QFETCH(QString, failure);
        QFETCH(QString, message);
        // Any name other than request and set leads to the update rules.
        const QString shown = screen == "request" ? resetRequestFailure(failure)
            : screen == "set"                     ? setNewPasswordFailure(failure)
                                                  : updatePasswordFailure(failure);
        QCOMPARE(shown, message);
    }

    void links_data()
    {
        QTest::addColumn<QString>("link");
        // The access token comes first, then the refresh token. An empty list means that the
        // handler must not be called at all.
        QTest::addColumn<QStringList>("tokens"); // empty: dropped

        // The query is split before its values are decoded: %26 becomes an ampersand inside the
        // token and does not start a new parameter.
        QTest::newRow("recovery") << "zorbex://reset-password?type=recovery&access_token=a%26b&refresh_token=r"
                                  << QStringList{"a&b", "r"};
        // A refresh token that is present but empty is passed on as an empty text, and the order
        // of the parameters does not matter.
        QTest::newRow("empty refresh token") << "zorbex://reset-password?access_token=a&refresh_token=&type=recovery"
                                             << QStringList{"a", ""};
        // Tokens after the # are not part of the query and are not read.
        QTest::newRow("fragment") << "zorbex://reset-password?type=recovery#access_token=a&refresh_token=r"
                                  << QStringList{};
        // The type is required; tokens alone do not make a recovery link.
        QTest::newRow("no type") << "zorbex://reset-password?access_token=a&refresh_token=r" << QStringList{};
        // Without the two slashes reset-password is the URL's path and the host is empty, so the
        // link is not recognised.
        QTest::newRow("path instead of host") << "zorbex:reset-password?type=recovery&access_token=a&refresh_token=r"
                                              << QStringList{};
        // The type is compared exactly, including its case.
        QTest::newRow("upper-case type") << "zorbex://reset-password?type=RECOVERY&access_token=a&refresh_token=r"
                                         << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
        // A blank in the host makes the URL invalid.
        QTest::newRow("unparseable") << "zorbex://reset password?type=recovery&access_token=a&refresh_token=r"
                                     << QStringList{};
        // The token alone has the maximum length, so the text before it takes the whole link over
        // the limit. Using the constant keeps the row right if the limit changes.
        QTest::newRow("over-long") << "zorbex://reset-password?type=recovery&refresh_token=r&access_token="
                                          + QString(DeepLinkService::kMaxLinkLength, 'x')
                                   << QStringList{};
    }
    void links()
    {
        QFETCH(QString, link);
        QFETCH(QStringList, tokens);
        QStringList calls;
        // Each call appends two entries, so a second call for the same link would show up as four.
        DeepLinkService::instance()->setPasswordResetHandler(
            [&](const QString &access, const QString &refresh) { calls << access << refresh; });
        // The handler runs inside this call, so the list can be compared right after it.
        DeepLinkService::instance()->handleLink(link);
        QCOMPARE(calls, tokens);
        DeepLinkService::instance()->setPasswordResetHandler(nullptr);
    }

    // Nothing the service logs carries a token or the link.
    void linkLogsHoldNoTokens()
    {
        // The message handler is a plain function pointer, so its lambda may not capture anything;
        // a static list can be used without a capture. It is cleared because it would keep its
        // lines if the function ran twice.
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { lines << text; });
        // A handler that does nothing, so the first link is accepted and takes the full path.
        DeepLinkService::instance()->setPasswordResetHandler([](const QString &, const QString &) {});
        // One link for each way through the service: accepted, another type, another host, and
        // text that does not parse as a URL.
        for (const QString &link : {QString("zorbex://reset-password?type=recovery&access_token=SECRETA&refresh_token=SECRETR"),
                                    QString("zorbex://reset-password?type=signup&access_token=SECRETA&refresh_token=SECRETR"),
                                    QString("zorbex://SECRETA?x=SECRETR"), QString("zorbex://reset password SECRETA")})
            DeepLinkService::instance()->handleLink(link);
        // Put back before the first check, so that a failure is reported through the normal
        // handler and not swallowed by the list.
        qInstallMessageHandler(previous);
        DeepLinkService::instance()->setPasswordResetHandler(nullptr);
        // Without any line the loop below would pass without having checked anything.
        QVERIFY(!lines.isEmpty());
        for (const QString &line : std::as_const(lines))
            QVERIFY2(!line.contains("SECRETR") && !line.contains("access_token"), qPrintable(line));
    }

    void windowsRegistrationValues()
    {
        // The path is given with forward slashes and contains a blank, so the values must show it
        // with backslashes and inside quotes.
        const auto values = UrlSchemeRegistration::values("C:/Program Files/Navri/navri.exe");
        const QString root = "Software\\Classes\\zorbex";
        // Each value holds a key, a name and its data; an empty name stands for the key's default
        // value. The command ends with a double dash and the quoted %1, so whatever Windows puts
        // in place of %1 comes after the dash. The lists are compared in order.
        const QList<UrlSchemeRegistration::Value> expected = {
            {root, "", "URL:Navri link"},
            {root, "URL Protocol", ""},
            {root + "\\DefaultIcon", "", "\"C:\\Program Files\\Navri\\navri.exe\",0"},
            {root + "\\shell\\open\\command", "", "\"C:\\Program Files\\Navri\\navri.exe\" -- \"%1\""},
        };
        QCOMPARE(values, expected);
    }

    // A link is text from outside; split at its quotes it must not turn into options, for Qt
    // (-platformpluginpath loads code) or for the app (--config).
    void commandLineLinksNeverBecomeOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The options keep the program name as their first entry, because argument parsers expect
        // it there.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("links");
        const QString link = "zorbex://reset-password?type=recovery&access_token=a&refresh_token=r";
        QTest::newRow("no arguments") << QStringList{"navri"} << QStringList{"navri"} << QStringList{};
        QTest::newRow("options only") << QStringList{"navri", "--config", "my.ini", "-platform", "xcb"}
                                      << QStringList{"navri", "--config", "my.ini", "-platform", "xcb"} << QStringList{};
        // The double dash itself appears in neither list; it only marks where the links begin.
        QTest::newRow("as registered") << QStringList{"navri", "--", link} << QStringList{"navri"} << QStringList{link};
        // Options before the double dash keep working, so a start with a chosen settings file can
        // carry a link too.
        QTest::newRow("options, then the link") << QStringList{"navri", "--config", "my.ini", "--", link}
                                                << QStringList{"navri", "--config", "my.ini"} << QStringList{link};
        // The pieces that follow a split link look like options but must all stay on the links
        // side, in their order.
        QTest::newRow("a quote splits the link after --")
            << QStringList{"navri", "--", "zorbex://x?a=", "--config", "\\\\host\\evil.ini", "-platformpluginpath", "\\\\host\\p"}
            << QStringList{"navri"}
            << QStringList{"zorbex://x?a=", "--config", "\\\\host\\evil.ini", "-platformpluginpath", "\\\\host\\p"};
        // After the double dash the look of an argument no longer matters, not even when no link
        // is among them.
        QTest::newRow("anything after -- is a link") << QStringList{"navri", "--", "--help", "-platform", "evil"}
                                                     << QStringList{"navri"} << QStringList{"--help", "-platform", "evil"};
        // Without a double dash the first argument that begins with the scheme starts the links,
        // and everything after it goes with them.
        QTest::newRow("registered without --") << QStringList{"navri", "zorbex://x?a=", "--config", "evil.ini", "--version"}
                                               << QStringList{"navri"}
                                               << QStringList{"zorbex://x?a=", "--config", "evil.ini", "--version"};
        // The scheme is recognised in any mix of capitals, and a colon is enough without slashes.
        QTest::newRow("scheme in capitals") << QStringList{"navri", "ZorBex:x", "-platform", "evil"} << QStringList{"navri"}
                                            << QStringList{"ZorBex:x", "-platform", "evil"};
        // The link ends the options even where a value was expected, so --config is left without
        // one.
        QTest::newRow("a link is never an option's value") << QStringList{"navri", "--config", link, "--help"}
                                                            << QStringList{"navri", "--config"} << QStringList{link, "--help"};
        // Only the first double dash separates; a later one is kept as an ordinary entry of the
        // links.
        QTest::newRow("a second --") << QStringList{"navri", "--", "--", link} << QStringList{"navri"}
                                     << QStringList{"--", link};
        // The scheme must match as a whole and at the start: zorbexx is a longer name, and in the
        // last argument zorbex is only the host.
        QTest::newRow("other schemes are not links") << QStringList{"navri", "zorbexx:y", "http://zorbex:z"}
                                                     << QStringList{"navri", "zorbexx:y", "http://zorbex:z"} << QStringList{};
    }
    void commandLineLinksNeverBecomeOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, options);
        QFETCH(QStringList, links);
        // Works on a plain list of texts and needs no application object, so every command line
        // can be tried in one process.
        const LaunchArguments split = LaunchArguments::split(arguments);
        QCOMPARE(split.options, options);
        QCOMPARE(split.links, links);
    }
};

// No window or picture is involved, so the guiless form is enough; it creates a QCoreApplication
// and needs no display.
QTEST_GUILESS_MAIN(RecoveryRulesTest)
#include "tst_recovery_rules.moc"
