// The whole app by keyboard alone, through the real window against the stand-in (its own process):
// from the splash through sign-in to home, the second row's third card, its details page, My List
// and Play, back from the player and from the page with the keyboard where it was, Ctrl+F and a
// search result, the Profile tab, the watchlist, and sign-out. No mouse event is sent; after every
// step the keyboard is on something shown, marked by its focus ring.
#include "AppWindowSupport.h"
#include "BenchSupport.h"
#include "KeyboardSupport.h"
#include "TestSupport.h"

#include "app/MyApp.h"
#include "app/StartupRegistration.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/services/account/AuthService.h"
#include "core/services/gateway/SupabaseService.h"
#include "player/PlaybackEngine.h"
#include "screens/WatchlistScreenController.h"
#include "screens/home/HomeScreenController.h"

#include <QPointer>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

class KeyboardJourneyTest : public QObject
{
    Q_OBJECT

    QProcess m_server;
    QTemporaryDir m_serverDir;
    QString m_email;
    QString m_password;
    QQuickWindow *m_window = nullptr;

    Navigator *nav() { return Navigator::instance(); }
    QQuickItem *find(const QString &name) { return findItem(m_window->contentItem(), name); }
    QQuickItem *focused() { return m_window->activeFocusItem(); }
    QString focusedName() { return focused() ? focused()->objectName() : QString(); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(m_window, k, modifiers);
        QTest::qWait(30);
    }
    // The screen comes on top and its transition ends; what is wrong otherwise.
    QString reached(const QString &screen, int timeoutMs = 15000)
    {
        if (!waitUntil([&] { return nav()->currentScreen() == screen; }, timeoutMs))
            return QStringLiteral("not on %1 but on %2").arg(screen, nav()->screens().join(','));
        return waitForStackAtRest(m_window, 10000) ? QString() : QStringLiteral("the stack still moves");
    }
    // The keyboard comes to rest on the item named (a text field shows it by its frame, anything
    // else by its ring); what is wrong otherwise.
    QString keyboardOn(const QString &name, int timeoutMs = 15000)
    {
        if (!waitUntil([&] { return focusedName() == name; }, timeoutMs))
            return QStringLiteral("the keyboard is on ") + describeObject(focused()) + QStringLiteral(", not on ") + name;
        // A screen still loading keeps the keyboard on what it is about to show.
        waitUntil([&] { return focusProblem(m_window).isEmpty(); }, timeoutMs);
        return focusedName() == name ? focusProblem(m_window) : QStringLiteral("the keyboard left ") + name;
    }
    QObject *detailsController()
    {
        QQuickItem *details = find(QStringLiteral("UnifiedDetailsScreen"));
        return details && details->isVisible() ? details->findChild<QObject *>(QStringLiteral("detailsController")) : nullptr;
    }
    QString detailsShown()
    {
        if (QString problem = reached(QStringLiteral("UnifiedDetailsScreen")); !problem.isEmpty())
            return problem;
        return waitUntil([&] { return detailsController() && !detailsController()->property("loading").toBool(); }, 30000)
            ? QString()
            : QStringLiteral("the details page still loads");
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        PlaybackEngine::initialize();
        QVERIFY(BenchSupport::startStandIn(QStringLiteral(NAVRI_DEVSERVER_BIN), {QStringLiteral("demo")},
                                           m_serverDir.path(), m_server, &m_email, &m_password));
    }
    void cleanupTestCase()
    {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }

    void signInWatchSearchAndSignOutByKeysAlone()
    {
        registerStartupServices(QString());
        MyApp app;
        m_window = startAppWindow(app);
        QVERIFY(m_window);
        m_window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window));

        // Splash, then (no one signed in) onboarding with "Get Started" taking the keyboard.
        REQUIRE(reached(QStringLiteral("OnboardingScreen"), 30000));
        REQUIRE(keyboardOn(QStringLiteral("getStartedButton")));
        key(Qt::Key_Return);
        REQUIRE(reached(QStringLiteral("LoginScreen")));
        REQUIRE(keyboardOn(QStringLiteral("emailField")));
        // The fields are named for what they ask.
        for (const auto &[field, name] : {std::pair{"emailField", "Email"}, std::pair{"passwordField", "Password"}}) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(find(QString::fromLatin1(field)));
            QVERIFY2(iface, field);
            QCOMPARE(iface->text(QAccessible::Name), QString::fromLatin1(name));
        }
        typeText(m_window, m_email);
        key(Qt::Key_Return); // on to the password
        REQUIRE(keyboardOn(QStringLiteral("passwordField")));
        typeText(m_window, m_password);
        key(Qt::Key_Return);
        REQUIRE(reached(QStringLiteral("MainNavigation"), 30000));
        QVERIFY(AuthService::instance()->hasUser());
        // The tabs read as page tabs, Home the selected one.
        for (const QString tab : {QStringLiteral("Home"), QStringLiteral("Search"), QStringLiteral("Downloads"), QStringLiteral("Profile")}) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(find(QStringLiteral("tab_") + tab));
            QVERIFY2(iface, qPrintable(tab));
            QCOMPARE(iface->role(), QAccessible::PageTab);
            QCOMPARE(bool(iface->state().selected), tab == QLatin1String("Home"));
        }

        // Home: Down into the second row, Right twice to its third card.
        HomeScreenController *home = nullptr;
        QVERIFY(waitUntil([&] {
            QQuickItem *screen = find(QStringLiteral("HomeScreen"));
            return screen && (home = screen->findChild<HomeScreenController *>()) != nullptr;
        }));
        QStringList rows;
        QVERIFY(waitUntil([&] {
            rows = home->rowTitles();
            return rows.size() > 1 && findItem(find(QStringLiteral("cards_") + rows.at(1)), QStringLiteral("card_2"));
        }, 30000));
        const QString secondRow = QStringLiteral("cards_") + rows.at(1);
        auto rowOf = [](QQuickItem *card) { return card->parentItem()->parentItem()->objectName(); };
        for (int press = 0; press < 6 && !(focusedName() == QLatin1String("card_0") && rowOf(focused()) == secondRow); ++press)
            key(Qt::Key_Down);
        QCOMPARE(rowOf(focused()), secondRow);
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        REQUIRE(keyboardOn(QStringLiteral("card_2")));
        QPointer<QQuickItem> card = focused();
        QCOMPARE(rowOf(card), secondRow);
        const QString title = card->property("cardTitle").toString();

        // Its details page opens on Play; My List (Down, Enter), then Play (Up, Enter).
        key(Qt::Key_Return);
        REQUIRE(detailsShown());
        QCOMPARE(nav()->stack().last().props.value("content").toMap().value("title").toString(), title);
        REQUIRE(keyboardOn(QStringLiteral("playButton")));
        QPointer<QQuickItem> play = focused();
        key(Qt::Key_Down);
        REQUIRE(keyboardOn(QStringLiteral("myListButton")));
        QVERIFY(!detailsController()->property("inMyList").toBool());
        key(Qt::Key_Return);
        QVERIFY(waitUntil([&] { return detailsController()->property("inMyList").toBool(); }, 15000));
        REQUIRE(keyboardOn(QStringLiteral("myListButton")));
        key(Qt::Key_Up);
        REQUIRE(keyboardOn(QStringLiteral("playButton")));
        key(Qt::Key_Return);
        REQUIRE(reached(QStringLiteral("VideoPlayerPage"), 30000));

        // Escape leaves the player for the details page, the keyboard back on Play; Escape again
        // goes home, the keyboard back on the card.
        QTest::qWait(500);
        key(Qt::Key_Escape);
        REQUIRE(detailsShown());
        QVERIFY(play);
        REQUIRE(keyboardOn(QStringLiteral("playButton")));
        QCOMPARE(focused(), play.data());
        key(Qt::Key_Escape);
        REQUIRE(reached(QStringLiteral("MainNavigation")));
        QVERIFY(card);
        QCOMPARE(focused(), card.data());
        QVERIFY2(focusProblem(m_window).isEmpty(), qPrintable(focusProblem(m_window)));

        // Ctrl+F: the search field; a few letters, Down to the first result, Enter opens it.
        key(Qt::Key_F, Qt::ControlModifier);
        REQUIRE(keyboardOn(QStringLiteral("searchInput")));
        typeText(m_window, QStringLiteral("the"));
        QQuickItem *firstResult = nullptr;
        QVERIFY(waitUntil([&] { return (firstResult = find(QStringLiteral("results_card_0"))) && firstResult->isVisible(); }, 20000));
        const QString resultTitle = firstResult->property("cardTitle").toString();
        key(Qt::Key_Down);
        QVERIFY(firstResult->property("marked").toBool());
        key(Qt::Key_Return);
        REQUIRE(detailsShown());
        QCOMPARE(nav()->stack().last().props.value("content").toMap().value("title").toString(), resultTitle);
        REQUIRE(keyboardOn(QStringLiteral("playButton")));
        key(Qt::Key_Backspace);
        REQUIRE(reached(QStringLiteral("MainNavigation")));
        REQUIRE(keyboardOn(QStringLiteral("searchInput")));

        // The Profile tab (Ctrl+4) opens on "Edit Profile"; Down to the watchlist, which opens on
        // its first card: the title just added.
        key(Qt::Key_4, Qt::ControlModifier);
        REQUIRE(keyboardOn(QStringLiteral("editProfileAction")));
        key(Qt::Key_Down);
        REQUIRE(keyboardOn(QStringLiteral("watchlistAction")));
        key(Qt::Key_Return);
        REQUIRE(reached(QStringLiteral("WatchlistScreen")));
        auto *watchlist = find(QStringLiteral("WatchlistScreen"))->findChild<WatchlistScreenController *>();
        QVERIFY(waitUntil([&] { return !watchlist->loading() && watchlist->count() > 0; }, 15000));
        REQUIRE(keyboardOn(QStringLiteral("watchlistCard_0")));
        QStringList saved;
        for (const QVariant &item : watchlist->items())
            saved << item.toMap().value("title").toString();
        QVERIFY2(saved.contains(title), qPrintable(saved.join(',')));
        key(Qt::Key_Left, Qt::AltModifier);
        REQUIRE(reached(QStringLiteral("MainNavigation")));
        REQUIRE(keyboardOn(QStringLiteral("watchlistAction")));

        // Down to "Sign Out"; the dialog opens on "Cancel", Right to "Sign Out", Enter.
        for (int press = 0; press < 5 && focusedName() != QLatin1String("signOutAction"); ++press)
            key(Qt::Key_Down);
        REQUIRE(keyboardOn(QStringLiteral("signOutAction")));
        key(Qt::Key_Return);
        QVERIFY(waitUntil([] { return !Messenger::instance()->openDialogs().isEmpty(); }));
        QCOMPARE(Messenger::instance()->lastDialog()->title, QStringLiteral("Sign Out"));
        REQUIRE(keyboardOn(QStringLiteral("dialogAction_0")));
        key(Qt::Key_Right);
        REQUIRE(keyboardOn(QStringLiteral("dialogAction_1")));
        key(Qt::Key_Return);
        REQUIRE(reached(QStringLiteral("LoginScreen")));
        QCOMPARE(nav()->depth(), 1);
        QVERIFY(!AuthService::instance()->hasUser());
        REQUIRE(keyboardOn(QStringLiteral("emailField")));
    }
};

QTEST_MAIN(KeyboardJourneyTest)
#include "tst_keyboard_journey.moc"
