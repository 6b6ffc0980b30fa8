// The rules of the profile, account and profile-editor screens that need no window: the shown
// name, the save failure messages, the chips, the account screen's look and the editor's start.
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

#include "TestSupport.h"
#include "core/services/account/AvatarService.h"
#include "screens/AccountManagementScreenController.h"
#include "screens/ProfilesScreenController.h"
#include "screens/profile/ProfileEditorScreenController.h"
#include "screens/profile/ProfileScreenController.h"

// Calls the screen controllers' rules directly and compares what they return, so neither a QML
// engine nor a window is needed. Most checks go through static functions that take their whole
// input as arguments, with data tables supplying the cases. The profile editor's start is
// different: it needs a controller object and the avatar saved beforehand, because the editor
// combines the profile it is given with the stored choice.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

class TestProfileScreens : public QObject
{
    Q_OBJECT

private slots:
    // The editor case saves an avatar, so the data root is switched before any case runs.
    void initTestCase() { TestSupport::useTemporaryDataRoot(); }

    void displayName_data()
    {
        // QVariant columns can tell an absent value from an empty text, which the rules treat
        // differently.
        QTest::addColumn<QVariant>("profileName"); // invalid = no profile
        QTest::addColumn<QVariant>("email");       // invalid = no e-mail
        QTest::addColumn<QString>("expected");
        QTest::newRow("profile name wins") << QVariant("Amara") << QVariant("a@b.c") << "Amara";
        // The e-mail address is a fallback for a missing profile only, not for an empty name.
        QTest::newRow("empty profile name stays empty") << QVariant("") << QVariant("a@b.c") << "";
        QTest::newRow("no profile: local part") << QVariant() << QVariant("jo.doe@mail.example") << "jo.doe";
        // The text is cut at the first at sign, so "x@y@z" gives "x" and not "x@y".
        QTest::newRow("first at sign") << QVariant() << QVariant("x@y@z") << "x";
        QTest::newRow("nothing") << QVariant() << QVariant() << "User";
    }
    void displayName()
    {
        QFETCH(QVariant, profileName);
        QFETCH(QVariant, email);
        QFETCH(QString, expected);
        std::optional<Profile> profile;
        // An invalid variant leaves the optional empty, while an empty text still creates a
        // profile.
        if (profileName.isValid()) {
            profile = Profile();
            profile->name = profileName.toString();
        }
        const std::optional<QString> mail = email.isValid() ? std::optional<QString>(email.toString()) : std::nullopt;
        QCOMPARE(ProfileScreenController::displayNameFor(profile, mail), expected);
    }

    void saveFailureMessage_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing table")
            << R"(Exception: relation "profiles" does not exist)"
            << R"(Database table "profiles" does not exist. Please set up the database schema.)";
        // This text mentions a column as well as a relation. The table rule has to be tried first,
        // or the message would blame the column.
        QTest::newRow("table before column") << R"(column x of relation "profiles" does not exist)"
                                             << R"(Database table "profiles" does not exist. Please set up the database schema.)";
        QTest::newRow("rls") << "Exception: permission denied for table profiles"
                             << "Permission denied. Please check Row Level Security policies.";
        QTest::newRow("column") << R"(Exception: column "favorite_vjs" does not exist)"
                                << "Database column missing. Please check table structure.";
        // The word column is not enough without "does not exist". The general message repeats the
        // whole failure text, so no detail is lost.
        QTest::newRow("column alone is generic") << "Exception: column too long"
                                                 << "Database error: Exception: column too long";
        QTest::newRow("other") << "Exception: Network is unreachable" << "Database error: Exception: Network is unreachable";
    }
    void saveFailureMessage()
    {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QCOMPARE(ProfileEditorScreenController::saveFailureMessage(failure), message);
    }

    // Chips follow the options' order; a selected id without an option stays selected; toggling
    // removes or appends at the end.
    void chips()
    {
        // The ids are numbers and texts mixed, as the options may hold either. The second option
        // has no name and the third a null one; both must be labelled "Unknown".
        const QVariantList options{QVariantMap{{"id", 3}, {"name", "Drama"}}, QVariantMap{{"id", "7"}},
                                   QVariantMap{{"id", 9}, {"name", QVariant::fromValue(nullptr)}}};
        // The selected "42" matches no option and adds no chip, so there are three chips for three
        // options.
        const QVariantList chips = ProfileEditorScreenController::chips(options, {"7", "42"});
        QCOMPARE(chips.size(), 3);
        QCOMPARE(chips[0].toMap().value("label").toString(), QStringLiteral("Drama"));
        QCOMPARE(chips[0].toMap().value("selected").toBool(), false);
        QCOMPARE(chips[1].toMap().value("label").toString(), QStringLiteral("Unknown"));
        QCOMPARE(chips[1].toMap().value("selected").toBool(), true);
        QCOMPARE(chips[2].toMap().value("label").toString(), QStringLiteral("Unknown"));

        // Removing "7" leaves the unknown "42" in place, so a choice that has no chip is not lost
        // by toggling another.
        QCOMPARE(ProfileEditorScreenController::toggled({"42", "7"}, "7"), QStringList{"42"});
        QCOMPARE(ProfileEditorScreenController::toggled({"42"}, "3"), (QStringList{"42", "3"}));
    }

    void accountLook_data()
    {
        QTest::addColumn<bool>("highContrast");
        QTest::addColumn<bool>("largeText");
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("actionTitle");
        QTest::addColumn<int>("actionSubtitle");
        QTest::addColumn<int>("infoLabel");
        QTest::addColumn<int>("infoValue");
        QTest::addColumn<QString>("accentRole");
        QTest::addColumn<QString>("valueRole");
        // Compared with this row, large text adds 4 to the title, section and action title sizes
        // and 2 to the other three.
        QTest::newRow("normal") << false << false << 24 << 18 << 16 << 14 << 14 << 16 << "accent" << "textPrimary";
        // High contrast changes the two colour roles and none of the sizes, so in the last row the
        // two settings simply add up.
        QTest::newRow("high contrast") << true << false << 24 << 18 << 16 << 14 << 14 << 16 << "highContrastAccent"
                                       << "highContrastAccent";
        QTest::newRow("large text") << false << true << 28 << 22 << 20 << 16 << 16 << 18 << "accent" << "textPrimary";
        QTest::newRow("both") << true << true << 28 << 22 << 20 << 16 << 16 << 18 << "highContrastAccent"
                              << "highContrastAccent";
    }
    void accountLook()
    {
        QFETCH(bool, highContrast);
        QFETCH(bool, largeText);
        const QVariantMap look = AccountManagementScreenController::lookFor(highContrast, largeText);
        // QTEST compares with the data column of the given name, which is why the expected sizes
        // are not fetched above.
        QTEST(look.value("titleSize").toInt(), "title");
        QTEST(look.value("sectionTitleSize").toInt(), "section");
        QTEST(look.value("actionTitleSize").toInt(), "actionTitle");
        QTEST(look.value("actionSubtitleSize").toInt(), "actionSubtitle");
        QTEST(look.value("infoLabelSize").toInt(), "infoLabel");
        QTEST(look.value("infoValueSize").toInt(), "infoValue");
        QTEST(look.value("accentRole").toString(), "accentRole");
        QTEST(look.value("valueRole").toString(), "valueRole");
        QCOMPARE(look.value("destructiveRole").toString(), QStringLiteral("failure")); // red in every mode
    }

    // Opened with a profile: its name, copies of its favourites and the stored avatar; with none:
    // everything empty.
    void editorStart()
    {
        // The stored id differs from the profile's avatar_url, so the checks below can tell which
        // source each value came from.
        AvatarService::instance()->saveAvatarId(QStringLiteral("avatar_2"));
        ProfileEditorScreenController e;
        // Genre "99" is kept without asking whether such a genre exists, and null favourites
        // become an empty list.
        e.setProfile(QVariantMap{{"id", "u1"}, {"name", "Kato"}, {"avatar_url", "avatar_3"},
                                 {"favorite_genres", QStringList{"5", "99"}}, {"favorite_vjs", QVariant::fromValue(nullptr)}});
        QCOMPARE(e.name(), QStringLiteral("Kato"));
        QCOMPARE(e.selectedGenres(), (QStringList{"5", "99"}));
        QVERIFY(e.selectedVjs().isEmpty());
        QCOMPARE(e.avatarId(), QVariant(QStringLiteral("avatar_2")));
        QCOMPARE(e.avatarUrl(), QVariant(QStringLiteral("avatar_3")));

        // A fresh controller, so nothing is left over from the first. The store still holds
        // avatar_2, yet the avatar id must stay invalid: without a profile the stored choice is
        // not shown.
        ProfileEditorScreenController none;
        none.setProfile(QVariant());
        QVERIFY(none.name().isEmpty());
        QVERIFY(none.selectedGenres().isEmpty() && none.selectedVjs().isEmpty());
        QVERIFY(!none.avatarId().isValid());
        QVERIFY(!none.avatarUrl().isValid());
    }

    void profilesPicture_data()
    {
        QTest::addColumn<QVariant>("avatarUrl");
        QTest::addColumn<QString>("picture");
        QTest::newRow("web address") << QVariant("https://img.example/a.png") << "https://img.example/a.png";
        // An avatar id is not a picture address, so no picture is given for it.
        QTest::newRow("avatar id") << QVariant("avatar_3") << "";
        QTest::newRow("none") << QVariant() << "";
    }
    void profilesPicture()
    {
        QFETCH(QVariant, avatarUrl);
        Profile p;
        // Left unset for the last row, which makes "no address" different from an empty one.
        if (avatarUrl.isValid())
            p.avatarUrl = avatarUrl.toString();
        QTEST(ProfilesScreenController::pictureUrl(p), "picture");
    }
};

QTEST_MAIN(TestProfileScreens)
#include "tst_profile_screens.moc"
