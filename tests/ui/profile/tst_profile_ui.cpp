// The Profile tab, the profile editor, account management and the profiles list in the real app
// window against the stand-in backend, offscreen: what each shows, the editor's two-step save seen
// again after reopening, the profiles list's add and delete, and sign-out ending on the sign-in
// screen with the stored session gone. Saves pictures at 1280×800 for a person to look at.
#include "KeyboardSupport.h"
#include "TestSupport.h"
#include "StandInSupport.h"

#include <DevServer.h>
#include <HttpTypes.h>

#include "app/MyApp.h"
#include "core/backend/BackendClient.h"
#include "core/cache/UnifiedCacheManager.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/platform/CredentialStore.h"
#include "core/services/account/AuthService.h"
#include "core/services/device/ContrastSettings.h"
#include "core/services/gateway/SupabaseService.h"
#include "screens/AccountManagementScreenController.h"
#include "screens/ProfilesScreenController.h"
#include "screens/profile/AvatarSelectionScreenController.h"
#include "screens/profile/ProfileEditorScreenController.h"
#include "screens/profile/ProfileScreenController.h"

#include <QAccessible>
#include <QQmlApplicationEngine>
#include <QScopeGuard>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

// Runs the app's profile pages in one window against a local development server, with one demo
// user signed in before the window loads. Tests act by mouse, keys or the screen's controller, and
// then compare up to three views of the result: the controller, the item on screen and the row
// read back from the server. They build on one another: the editor renames the user's row, the
// profiles list blanks and then deletes it, the next test needs it gone, and sign-out ends the
// session, so it has to come last.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

// The server, the session, the window and the app's singletons live across all slots, so moving a
// slot changes what the later ones find. The engine is declared after the server and would be
// destroyed before it.
class ProfileUiTest : public QObject
{
    Q_OBJECT

    navri::dev::DevServer m_server;
    QTemporaryDir m_serverDir;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    QQuickItem *find(const QString &name) { return findItem(m_window->contentItem(), name); }
    // Finds the screen's item by name and then the first object of type C beneath it. The result
    // is null until both exist, which is why callers poll it inside waitUntil.
    template<typename C>
    C *controllerOf(const QString &screen)
    {
        QQuickItem *item = find(screen);
        return item ? item->findChild<C *>() : nullptr;
    }
    void click(const QString &name)
    {
        // The item must be visible and its centre must lie inside the window, because the click
        // goes to a scene position; entries further down a page have to be scrolled into view
        // first. A failure here ends this helper and not the calling test.
        QQuickItem *item = find(name);
        QVERIFY2(item && item->isVisible(), qPrintable(name));
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    void shoot(const QString &name)
    {
        // Lets running animations finish before the window is grabbed.
        QTest::qWait(400);
        QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = QDir::currentPath() + QStringLiteral("/screenshots/profile");
        QDir().mkpath(dir);
        // The size becomes part of the name: "profile_tab" in a 1280 by 800 window is saved as
        // profile_tab_1280x800.png.
        const QString file = QStringLiteral("%1/%2_%3x%4.png").arg(dir, name).arg(m_window->width()).arg(m_window->height());
        QVERIFY(m_window->grabWindow().save(file));
        qInfo().noquote() << "screenshot" << file;
    }
    QVariantMap serverRow()
    {
        // Needs a signed-in user, since the row is looked up by that user's id.
        const QString id = BackendClient::instance()->auth()->currentUser()->id;
        const auto row = run(BackendClient::instance()->from("profiles").select("*").eq("id", id).maybeSingle());
        // No row becomes an empty map, so callers test for a missing profile with isEmpty().
        return row ? QVariantMap(*row) : QVariantMap();
    }
    // Expects the Profile tab to be in front, because it starts by clicking an entry there. The
    // pointer belongs to the editor screen just opened, so a later visit needs a new call.
    ProfileEditorScreenController *openEditor()
    {
        click(QStringLiteral("editProfileAction"));
        ProfileEditorScreenController *e = nullptr;
        // The assignment inside the condition keeps the pointer from the latest poll. Waiting for
        // the options to load matters because callers read the genre and VJ chips right away.
        waitUntil([&] { return (e = controllerOf<ProfileEditorScreenController>("ProfileEditorScreen")) && !e->loadingOptions(); },
                  15000);
        waitForStack();
        return e;
    }
    // Call this between a screen change and the next click or picture: while the stack is busy the
    // items may still be moving, and a position worked out from them would be out of date.
    void waitForStack()
    {
        QQuickItem *stack = find(QStringLiteral("rootStack"));
        waitUntil([&] { return stack && !stack->property("busy").toBool(); });
    }
    bool nameFieldShows(const QString &text)
    {
        // Looks at the text field itself, so it shows that the loaded name reached the screen and
        // not just the controller.
        QQuickItem *field = find(QStringLiteral("nameField"));
        return field && field->property("text").toString() == text;
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        QString error;
        // The order matters from here on: the server has to be up before the services are set up
        // against it, and those have to be ready before the sign-in.
        QVERIFY2(TestSupport::startStandIn(m_server, m_serverDir, &error), qPrintable(error));
        run(UnifiedCacheManager::initialize());
        run(SupabaseService::initialize());
        run(AuthService::instance()->initialize());
        run(AuthService::instance()->signIn(m_server.demoEmail(), m_server.demoPassword()));
        QVERIFY(waitUntil([] { return AuthService::instance()->hasUser(); }));
        // Proves that sign-in stored a session. Without this check, finding none after sign-out
        // would prove nothing.
        QVERIFY(run(CredentialStore::read(AuthClient::storageKey())).has_value());

        QAccessible::setActive(true); // as with a screen reader running
        m_engine = MyApp::createEngine();
        m_engine->load(QUrl(QStringLiteral("qrc:/Navri/app/App.qml")));
        QVERIFY(!m_engine->rootObjects().isEmpty());
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
        QVERIFY(m_window);
        m_window->resize(1280, 800);
        Navigator::instance()->push(QStringLiteral("MainNavigation"), {}, QStringLiteral("none"));
        QVERIFY(waitUntil([&] { return find(QStringLiteral("HomeScreen")) != nullptr; }));
    }

    // The window is one of the engine's root objects and goes with it, so m_window must not be
    // used after this.
    void cleanupTestCase() { m_engine.reset(); }

    // The Profile tab shows who is signed in and the four sections.
    void profileTab()
    {
        click(QStringLiteral("tab_Profile"));
        ProfileScreenController *c = nullptr;
        QVERIFY(waitUntil([&] { return (c = controllerOf<ProfileScreenController>("ProfileScreen")) && !c->loading(); }, 15000));
        QVERIFY(c->signedIn());
        QCOMPARE(c->emailText(), m_server.demoEmail());
        const QVariantMap row = serverRow();
        // Accepts either state of the server: with a row the name comes from it, without one it is
        // the part of the e-mail before the @.
        QCOMPARE(c->displayName(), row.isEmpty() ? m_server.demoEmail().section('@', 0, 0) : row.value("name").toString());
        QCOMPARE(find("displayName")->property("text").toString(), c->displayName());
        QVERIFY(find("profileContent")->isVisible());
        QVERIFY(!find("notSignedIn")->isVisible());
        shoot(QStringLiteral("profile_tab"));

        // The list links open their screens by name.
        click(QStringLiteral("historyAction"));
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("HistoryScreen"); }));
        // currentScreen can already name the new screen while the transition still runs, so the
        // pop waits for the stack to come to rest.
        waitForStack();
        Navigator::instance()->pop();
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("MainNavigation"); }));
        waitForStack();
    }

    // By keys: Ctrl+4 opens the tab with the keyboard on "Edit Profile"; Down walks the entries to
    // "Sign Out" and Up back; Enter opens an entry's screen and Back returns to that entry. Every
    // control has a name.
    void profileByKeys()
    {
        // Going to the Home tab first makes sure that Ctrl+4 really changes tabs, as the test
        // before this one ends on Profile.
        QTest::keyClick(m_window, Qt::Key_1, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return find(QStringLiteral("HomeScreen")) != nullptr; }));
        QTest::keyClick(m_window, Qt::Key_4, Qt::ControlModifier);
        // Gives an empty string when nothing has the focus, so a lost focus shows up as a failed
        // comparison and not as a crash.
        auto focused = [&] { return m_window->activeFocusItem() ? m_window->activeFocusItem()->objectName() : QString(); };
        // While the profile loads the keyboard waits on the entry about to show.
        QVERIFY2(waitUntil([&] { return focused() == QLatin1String("editProfileAction") && focusProblem(m_window).isEmpty(); }, 15000),
                 qPrintable(focused() + QStringLiteral(": ") + focusProblem(m_window)));
        const QStringList entries{"editProfileAction", "watchlistAction", "historyAction", "downloadsAction", "signOutAction"};
        // Starts at 1 because the keyboard is already on entry 0.
        for (qsizetype i = 1; i < entries.size(); ++i) {
            QTest::keyClick(m_window, Qt::Key_Down);
            QCOMPARE(focused(), entries.at(i));
            QVERIFY2(focusProblem(m_window).isEmpty(), qPrintable(focusProblem(m_window)));
        }
        QQuickItem *last = m_window->activeFocusItem();
        QTest::qWait(100);
        const QRectF shown = last->mapRectToScene(QRectF(0, 0, last->width(), last->height()));
        // Scene y grows downwards: in a window 800 high the entry's lower edge may be at 736 at
        // most.
        QVERIFY2(shown.bottom() <= m_window->height() - 64, "Sign Out is scrolled into view above the tab bar");
        // The keyboard is on the last of five entries, so the walk back starts at index 3 and ends
        // at 0. The index has to be signed: it drops to -1 to end the loop.
        for (qsizetype i = entries.size() - 2; i >= 0; --i) {
            QTest::keyClick(m_window, Qt::Key_Up);
            QCOMPARE(focused(), entries.at(i));
        }

        const AccessibleWalk walk = walkAccessibleTree(find(QStringLiteral("ProfileScreen")));
        QVERIFY2(walk.unnamed.isEmpty(), qPrintable(QStringLiteral("no accessible name: ") + walk.unnamed.join(QStringLiteral(", "))));
        // A walk that found nothing would also report no unnamed controls. Asking for at least as
        // many focusable controls as there are entries rules that out.
        QVERIFY(walk.focusable >= entries.size());

        // One step down from "Edit Profile" is the watchlist entry, the one that must have the
        // keyboard again after Backspace.
        QTest::keyClick(m_window, Qt::Key_Down);
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("WatchlistScreen"); }));
        waitForStack();
        QTest::keyClick(m_window, Qt::Key_Backspace);
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("MainNavigation"); }));
        waitForStack();
        QCOMPARE(focused(), QStringLiteral("watchlistAction"));
    }

    // Snack bars show above the main shell's tab bar, not over its labels; on a screen without a
    // bottom bar they sit at the window's bottom edge.
    void snackBarsClearTheTabBar()
    {
        QQuickItem *tab = find(QStringLiteral("tab_Profile"));
        QVERIFY(tab);
        const qreal barTop = tab->mapToScene({0, 0}).y();
        // Shows a bar, waits until it is fully opaque, notes the y of its lower edge and hides it
        // again. The long duration keeps it from timing out during the measurement, and hiding it
        // means that the second call measures a new bar.
        auto shownBottom = [&] {
            Messenger::instance()->showSnackBar(QStringLiteral("Saved"), Messenger::neutral(), 60000);
            QQuickItem *bar = nullptr;
            waitUntil([&] { bar = find(QStringLiteral("snackBar")); return bar && bar->opacity() == 1.0; });
            const qreal bottom = bar ? bar->mapToScene({0, bar->height()}).y() : -1;
            Messenger::instance()->hideSnackBar();
            waitUntil([&] { return !bar->isVisible(); });
            return bottom;
        };
        const qreal overShell = shownBottom();
        QVERIFY2(overShell > 0 && overShell <= barTop, qPrintable(QString::number(overShell)));
        shoot(QStringLiteral("snack_bar_over_tabs"));

        QVERIFY(Navigator::instance()->pushNamed(QStringLiteral("/accessibility")));
        waitForStack();
        const qreal overScreen = shownBottom();
        // The same line, the top of the tabs, is the yardstick on both screens: the bar ends above
        // it in the shell and below it here, where there are no tabs to clear.
        QVERIFY2(overScreen > barTop, qPrintable(QString::number(overScreen)));
        Navigator::instance()->pop();
        waitForStack();
    }

    // The editor's save writes the row in two steps and is what the profile tab and a reopened
    // editor show; a new avatar is not part of the row; deselecting every genre writes null;
    // a name of blanks is refused without a write.
    void editorSaveSeenAfterReopening()
    {
        // Kept from before the picker is used, so that the check after the save can tell whether
        // the row's avatar was touched.
        const QVariant avatarBefore = serverRow().value("avatar_url");
        ProfileEditorScreenController *e = openEditor();
        QVERIFY(e);
        QVERIFY(!e->genreChips().isEmpty());
        QVERIFY(!e->vjChips().isEmpty());
        shoot(QStringLiteral("profile_editor"));

        // A new avatar through the picker.
        click(QStringLiteral("changeAvatarButton"));
        AvatarSelectionScreenController *picker = nullptr;
        QVERIFY(waitUntil([&] { return (picker = controllerOf<AvatarSelectionScreenController>("AvatarSelectionScreen")); }));
        waitForStack();
        picker->select(QStringLiteral("avatar_4"));
        run(picker->saveAvatar());
        // The picker's choice has to reach the editor that opened it. The picker also closes by
        // itself after saving; the test pops nothing, yet finds the editor on top a few steps
        // later.
        QVERIFY(waitUntil([&] { return e->avatarId() == QVariant(QStringLiteral("avatar_4")); }));
        waitForStack();

        // Blanks only.
        find(QStringLiteral("nameField"))->forceActiveFocus();
        // Selects the old name so that the typed text replaces it and is not added to it.
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        typeText(m_window, QStringLiteral("   "));
        click(QStringLiteral("saveProfileButton"));
        QVERIFY(waitUntil([&] { return !e->errorText().isEmpty(); }));
        QCOMPARE(e->errorText(), QStringLiteral("Name cannot be empty"));
        QVERIFY(find("errorBox")->isVisible());
        QCOMPARE(Navigator::instance()->currentScreen(), QStringLiteral("ProfileEditorScreen"));
        shoot(QStringLiteral("profile_editor_error"));

        find(QStringLiteral("nameField"))->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        // The blanks around the name are deliberate: the controller keeps the text as typed, while
        // the row read back after the save holds "Renamed Viewer" without them.
        typeText(m_window, QStringLiteral("  Renamed Viewer "));
        QCOMPARE(e->name(), QStringLiteral("  Renamed Viewer "));
        const QString genre = e->genreChips().constFirst().toMap().value("id").toString();
        const QString vj = e->vjChips().constFirst().toMap().value("id").toString();
        // A click toggles a chip, so this selects the genre if it was not chosen before; the check
        // on selectedGenres below confirms that it was not.
        click(QStringLiteral("chip_genre_") + genre);
        click(QStringLiteral("chip_vj_") + vj);
        QVERIFY(e->selectedGenres().contains(genre));
        // Empties the message history so that the last snack bar read below can come from this
        // save alone.
        Messenger::instance()->clearHistory();
        // The screen has two ways to save. This one uses saveAction, while the refused save above
        // and the second save below use saveProfileButton.
        click(QStringLiteral("saveAction"));
        QVERIFY2(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("MainNavigation"); }, 15000),
                 qPrintable(e->errorText()));
        QCOMPARE(Messenger::instance()->lastSnackBar()->text, QStringLiteral("Profile updated successfully!"));
        QCOMPARE(Messenger::instance()->lastSnackBar()->color, Messenger::accent());

        QVariantMap row = serverRow();
        QCOMPARE(row.value("name").toString(), QStringLiteral("Renamed Viewer"));
        QVERIFY(row.value("favorite_genres").toStringList().contains(genre));
        QVERIFY(row.value("favorite_vjs").toStringList().contains(vj));
        // The editor showed avatar_4 when it saved, yet the row still holds the earlier value.
        QCOMPARE(row.value("avatar_url"), avatarBefore);
        ProfileScreenController *c = controllerOf<ProfileScreenController>("ProfileScreen");
        // Nobody reloads the tab by hand here: it has to pick up the new name by itself, which may
        // take a round trip to the server.
        QVERIFY(waitUntil([&] { return c->displayName() == QLatin1String("Renamed Viewer"); }, 15000));
        waitForStack();
        shoot(QStringLiteral("profile_tab_after_save"));

        // Reopened: the saved name and choices; deselect every genre and save again.
        e = openEditor();
        QVERIFY(e);
        QVERIFY(nameFieldShows(QStringLiteral("Renamed Viewer")));
        QVERIFY(e->selectedGenres().contains(genre));
        QVERIFY(find(QStringLiteral("chip_genre_") + genre)->property("selected").toBool());
        // Toggling a chosen genre removes it, so the selection ends up empty whatever was chosen
        // earlier. The VJs are left alone and must survive the save.
        for (const QString &id : e->selectedGenres())
            e->toggleGenre(id);
        click(QStringLiteral("saveProfileButton"));
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("MainNavigation"); }, 15000));
        row = serverRow();
        // A null from the server arrives as the nullptr type. That tells it apart from an empty
        // list and from a column missing in the map, which would give an invalid variant.
        QCOMPARE(row.value("favorite_genres").metaType().id(), QMetaType::Nullptr);
        QVERIFY(row.value("favorite_vjs").toStringList().contains(vj));
        waitForStack();
    }

    // Account management: the e-mail and the links; high contrast and large text together make
    // the title yellow at 28.
    void accountManagement()
    {
        // While it loads, its spinner follows high contrast too.
        ContrastSettings::instance()->setHighContrast(true);
        // Holds up the profile request so that the spinner stays long enough to be examined. It
        // has to be set before the screen is opened, since loading starts with the screen.
        m_server.addFault(QStringLiteral("/rest/v1/profiles"), 1, 0, 1500, false, false);
        QVERIFY(Navigator::instance()->pushNamed(QStringLiteral("/accountManagement")));
        QQuickItem *spinner = nullptr;
        QVERIFY(waitUntil([&] { return (spinner = find(QStringLiteral("loadingSpinner"))) && spinner->isVisible(); }));
        // The colour sits on the control's content item, the part that does the drawing, and not
        // on the control itself.
        QQuickItem *wheel = spinner->property("contentItem").value<QQuickItem *>();
        QVERIFY(wheel);
        QCOMPARE(wheel->property("color").value<QColor>(), QColor(0xFFFFFF00));
        ContrastSettings::instance()->setHighContrast(false);
        QCOMPARE(wheel->property("color").value<QColor>(), QColor(0xFFFF6A00));

        AccountManagementScreenController *c = nullptr;
        QVERIFY(waitUntil([&] { return (c = controllerOf<AccountManagementScreenController>("AccountManagementScreen")) && !c->loading(); }, 15000));
        QCOMPARE(c->emailText(), m_server.demoEmail());
        waitForStack();
        shoot(QStringLiteral("account_management"));

        ContrastSettings::instance()->setHighContrast(true);
        ContrastSettings::instance()->setLargeText(true);
        // Searches inside this screen alone, because "title" is a common name and the shell
        // underneath is still alive.
        QQuickItem *title = find(QStringLiteral("AccountManagementScreen"))->findChild<QQuickItem *>("title");
        QVERIFY(title);
        QCOMPARE(title->property("color").value<QColor>(), QColor(0xFFFFFF00));
        QCOMPARE(title->property("font").value<QFont>().pixelSize(), 28);
        shoot(QStringLiteral("account_management_high_contrast_large"));
        // The settings are shared by the whole app, so leaving them on would change the look of
        // the tests that follow.
        ContrastSettings::instance()->setHighContrast(false);
        ContrastSettings::instance()->setLargeText(false);

        click(QStringLiteral("changePasswordAction"));
        QVERIFY(waitUntil([] { return Navigator::instance()->stack().last().route == QLatin1String("/updatePassword"); }));
        waitForStack();
        // Two screens lie above the shell, the password page and this one, so it takes two pops
        // with a rest between them.
        Navigator::instance()->pop();
        waitForStack();
        Navigator::instance()->pop();
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("MainNavigation"); }));
        waitForStack();
    }

    // The profiles list: the user's row; adding with an empty name writes an empty name; delete
    // removes the row.
    void profilesList()
    {
        QVERIFY(Navigator::instance()->pushNamed(QStringLiteral("/profiles")));
        ProfilesScreenController *c = nullptr;
        QVERIFY(waitUntil([&] { return (c = controllerOf<ProfilesScreenController>("ProfilesScreen")) && !c->loading(); }, 15000));
        QCOMPARE(c->profiles().size(), 1);
        waitForStack();
        shoot(QStringLiteral("profiles_list"));

        click(QStringLiteral("addButton"));
        // A dialog is a popup object and not an item, so the search by item would miss it; it is
        // found as a child object of the screen.
        QObject *dialog = find("ProfilesScreen")->findChild<QObject *>("addDialog");
        QVERIFY(dialog);
        // opened turns true when the enter transition has ended, unlike visible, which is already
        // true while it runs.
        QVERIFY(waitUntil([&] { return dialog->property("opened").toBool(); }));
        shoot(QStringLiteral("profiles_add_dialog"));

        // One write at a time: pressing "Add" again, or Enter in the field, while the write waits
        // on a slow server sends nothing more; the button shows it is busy meanwhile.
        int upserts = 0;
        m_server.setRequestObserver([&](const navri::dev::HttpRequest &r) {
            // The condition counts as 1 or 0, so the counter goes up for a POST to the profiles
            // path and ignores the reads that go to the same path.
            upserts += r.method == "POST" && r.path == QLatin1String("/rest/v1/profiles");
        });
        // The observer refers to the local counter. The guard removes it on each way out, also
        // when a QVERIFY returns early, so the server cannot call it once the counter is gone.
        const auto forget = qScopeGuard([&] { m_server.setRequestObserver({}); });
        m_server.addFault(QStringLiteral("/rest/v1/profiles"), 1, 0, 1500, false, false);
        click(QStringLiteral("addConfirmButton"));
        // Goes on when the first write has reached the server but is not yet answered, the window
        // in which the repeated presses below must have no effect.
        QVERIFY(waitUntil([&] { return c->adding() && upserts == 1; }));
        QQuickItem *confirm = find(QStringLiteral("addConfirmButton"));
        QVERIFY(!confirm->isEnabled());
        QVERIFY(find(QStringLiteral("addBusy"))->isVisible());
        shoot(QStringLiteral("profiles_add_busy"));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, confirm->mapToScene({confirm->width() / 2, confirm->height() / 2}).toPoint());
        QTest::keyClick(m_window, Qt::Key_Return);
        // The third attempt bypasses the button and asks the controller directly, so its own check
        // is tested and not just the disabled button. A write that got through would raise the
        // count to 2.
        run(c->addProfile(QStringLiteral("again")));
        // The row with the user's own id changes from "Renamed Viewer" to an empty name, so adding
        // writes over the existing row. A missing row would give an invalid variant, which does
        // not equal an empty string.
        QVERIFY(waitUntil([&] { return serverRow().value("name") == QVariant(QString()); }, 15000));
        QVERIFY(waitUntil([&] { return !dialog->property("visible").toBool(); }));
        QVERIFY(!c->adding());
        QCOMPARE(upserts, 1);
        QCOMPARE(serverRow().value("role").toString(), QStringLiteral("user"));

        // The list holds one row, so index 0 is the user's own. The next test depends on it being
        // gone.
        run(c->deleteProfile(0));
        QVERIFY(serverRow().isEmpty());

        Navigator::instance()->pop();
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("MainNavigation"); }));
        waitForStack();
    }

    // A user without a profiles row sees the e-mail's local part as the name.
    void withoutProfileRow()
    {
        QVERIFY(serverRow().isEmpty());
        // The controller is used on its own, without a screen, so load() has to be called here by
        // hand.
        ProfileScreenController c;
        run(c.load());
        QVERIFY(!c.hasProfile());
        QCOMPARE(c.displayName(), m_server.demoEmail().section('@', 0, 0));
        QCOMPARE(c.emailText(), m_server.demoEmail());
    }

    // Sign-out asks first, then ends on the sign-in screen alone with the stored session gone;
    // an editor without a session says so.
    void signOutFromProfile()
    {
        Messenger::instance()->clearHistory();
        QQuickItem *flick = find(QStringLiteral("profileFlick"));
        // Scrolls to the very end: content 1000 high in a view 700 high gives a contentY of 300.
        // The sign-out entry is the last one and could otherwise lie outside the clickable area.
        flick->setProperty("contentY", flick->property("contentHeight").toReal() - flick->height());
        QTest::qWait(100);
        click(QStringLiteral("signOutAction"));
        QVERIFY(waitUntil([] { return !Messenger::instance()->openDialogs().isEmpty(); }));
        const auto dialog = Messenger::instance()->lastDialog();
        QCOMPARE(dialog->title, QStringLiteral("Sign Out"));
        QCOMPARE(dialog->icon, QStringLiteral("logout"));
        QCOMPARE(dialog->actions, (QStringList{"Cancel", "Sign Out"}));
        shoot(QStringLiteral("profile_sign_out_dialog"));
        // Actions are numbered from 0, so 1 is "Sign Out" and 0 would have cancelled.
        click(QStringLiteral("dialogAction_1"));

        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("LoginScreen"); }, 15000));
        // A depth of 1 means that Back cannot lead to the pages of the user who has left.
        QCOMPARE(Navigator::instance()->depth(), 1);
        QVERIFY(!AuthService::instance()->hasUser());
        QVERIFY(!BackendClient::instance()->auth()->currentSession());
        // Sign-out has to clear three places: the service's user, the client's session in memory
        // and the stored session, from which a later start could otherwise sign in again.
        QVERIFY(!run(CredentialStore::read(AuthClient::storageKey())).has_value());

        // Signed out, the profile page offers sign-in.
        waitForStack();
        Navigator::instance()->push(QStringLiteral("ProfileScreen"), {}, QStringLiteral("none"));
        // The first find guards the second, as the page may not exist on the early polls.
        QVERIFY(waitUntil([&] { return find("notSignedIn") && find("notSignedIn")->isVisible(); }));
        QVERIFY(!find("profileContent")->isVisible());
        shoot(QStringLiteral("profile_signed_out"));
        waitForStack();
        click(QStringLiteral("signInButton"));
        // The whole stack is compared, so the sign-in screen must replace the profile page and not
        // be pushed on top of it.
        QVERIFY2(waitUntil([] { return Navigator::instance()->screens() == QStringList{"LoginScreen"}; }),
                 qPrintable(Navigator::instance()->screens().join(',')));

        ProfileEditorScreenController editor;
        // A proper name gets past the check for an empty one, so the error that follows can only
        // be about the missing session.
        editor.setName(QStringLiteral("Someone"));
        run(editor.saveProfile());
        QCOMPARE(editor.errorText(), QStringLiteral("Not logged in. Please sign in again."));
        // The busy flag must be down again after a refusal, or the editor would look as if it were
        // still saving.
        QVERIFY(!editor.saving());
    }
};

QTEST_MAIN(ProfileUiTest)
#include "tst_profile_ui.moc"
