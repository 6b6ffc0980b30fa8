#include "AppWindowSupport.h"
#include "KeyboardSupport.h"
#include "TestSupport.h"
#include "StandInSupport.h"

#include <DevServer.h>

#include "app/MyApp.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/services/account/AuthService.h"
#include "core/services/device/ConnectivityService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/services/watching/ContinueWatchingService.h"
#include "screens/WatchlistScreenController.h"

#include <QAccessible>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

// Each watch screen drawn at 1280x800 over real stand-in data, with a picture to look at; each
// list page opens with the keyboard on its first card, walks by keys and names every control.
class WatchScreensTest : public QObject
{
    Q_OBJECT

    navri::dev::DevServer m_server;
    QTemporaryDir m_serverDir;
    // Set at sign-in; the history and watchlist calls take the user explicitly, while the
    // continue-watching calls here do not.
    QString m_userId;

    // Without NAVRI_SCREENSHOT_DIR the pictures go to the system's temporary directory. An
    // existing picture of the same name is overwritten.
    static void shoot(QQuickWindow *window, const QString &name)
    {
        QTest::qWait(800); // pictures arrive
        const QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        QVERIFY(window->grabWindow().save(dir + "/" + name + ".png"));
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        QAccessible::setActive(true); // as with a screen reader running
        QString error;
        QVERIFY2(TestSupport::startStandIn(m_server, m_serverDir, &error), qPrintable(error));
        run(SupabaseService::initialize());
        run(ConnectivityService::instance()->initialize());
        run(AuthService::instance()->initialize());
        const AuthResponse signedIn = run(AuthService::instance()->signIn(m_server.demoEmail(), m_server.demoPassword()));
        QVERIFY(signedIn.user.has_value());
        m_userId = signedIn.user->id;

        // Films of the demo catalogue, part-watched; one also in the history and the watchlist.
        const QVariantList films = run(SupabaseService::client()->from("movies").select("*, vjs(name)").limit(5).list());
        // The query is capped at five, so this asks for exactly five. The tests need several rows:
        // a second card to move to, and a list with at least a third place.
        QVERIFY(films.size() >= 5);
        // Spreads the saved positions: 600, 1500, 2400, 3300 and 4200 seconds of 5400, or about 11
        // to 78 percent. Each film is thus begun and none is near its end.
        int step = 0;
        for (const QVariant &f : films) {
            const QVariantMap film = f.toMap();
            // The query embeds the related row, so the name sits in a nested map. A film without
            // one gives an empty string, which is handed on below as no value instead of an empty
            // name.
            const QString vj = film.value("vjs").toMap().value("name").toString();
            run(ContinueWatchingService::instance()->updateMovieProgress(
                film.value("id").toString(), film.value("title").toString(), std::nullopt,
                film.value("poster_path").toString(), film.value("cover_image_url").toString(), std::nullopt,
                600 + step * 900, 5400, vj.isEmpty() ? std::nullopt : std::optional<QString>(vj)));
            run(SupabaseService::addToHistory(m_userId, film));
            run(SupabaseService::addToWatchlist(m_userId, film));
            ++step;
        }
    }

    // An "open" value with a leading slash is a named route that replaces the whole stack; one
    // without is a screen name pushed over home. "firstCard" must end in a one-digit index,
    // because screens() cuts off its last character to get the prefix the cards share.
    void screens_data()
    {
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("firstCard");
        QTest::newRow("home row") << "/home" << "continueWatchingSection" << "cwCard_0";
        QTest::newRow("grid page") << "/continueWatching" << "ContinueWatchingScreen" << "cwGridCard_0";
        QTest::newRow("list page") << "ContinueWatchingFullScreen" << "ContinueWatchingFullScreen" << "cwRow_0";
        QTest::newRow("history") << "/history" << "HistoryScreen" << "historyCard_0";
        QTest::newRow("watchlist") << "/watchlist" << "WatchlistScreen" << "watchlistCard_0";
    }
    void screens()
    {
        QFETCH(QString, open);
        QFETCH(QString, root);
        QFETCH(QString, firstCard);
        // Each table row gets an app of its own, so neither focus nor page stack carries over from
        // the row before.
        MyApp app;
        QQuickWindow *window = startAppWindow(app);
        QVERIFY(window);
        Navigator *nav = Navigator::instance();
        if (open.startsWith('/')) {
            nav->clearAndPushNamed(open);
        } else {
            nav->clearAndPushNamed("/home");
            nav->push(open);
        }
        QQuickItem *screen = nullptr;
        QVERIFY(waitUntil([&] { return (screen = findItem(window->contentItem(), root)) != nullptr; }, 20000));
        QQuickItem *card = nullptr;
        // The card can exist before it is shown, so visibility is part of the wait.
        QVERIFY(waitUntil([&] { return (card = findItem(screen, firstCard)) != nullptr && card->isVisible(); }, 15000));
        QVERIFY(card->width() > 0 && card->height() > 0);
        // The home row is only looked for, measured and photographed; the keyboard and
        // accessibility checks are for pages whose first card takes the focus on opening.
        if (open != QLatin1String("/home")) {
            // The keyboard starts on the first card; Down and Right move it to other cards,
            // never losing it or its ring; Back leaves.
            QVERIFY2(waitUntil([&] { return window->activeFocusItem() == card; }, 10000), qPrintable(describeObject(window->activeFocusItem())));
            QTest::qWait(300);
            QVERIFY2(focusProblem(window).isEmpty(), qPrintable(focusProblem(window)));
            const AccessibleWalk walk = walkAccessibleTree(screen);
            QVERIFY2(walk.unnamed.isEmpty(), qPrintable(QStringLiteral("no accessible name: ") + walk.unnamed.join(QStringLiteral(", "))));
            // Keeps the check above from passing on a tree that is empty or nearly so.
            QVERIFY(walk.focusable > 5);
            if (open == QLatin1String("/watchlist")) {
                // Each card reads its title, then its kind and VJ.
                const QVariantList cards = screen->property("controller").value<QObject *>()->property("items").toList();
                for (int i = 0; i < cards.size(); ++i) {
                    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(findItem(screen, "watchlistCard_" + QString::number(i)));
                    // Null when the card was not found or has no accessible interface; either one
                    // fails here, before the node is used.
                    QVERIFY(node);
                    const QVariantMap card = cards.at(i).toMap();
                    QCOMPARE(node->text(QAccessible::Name), card.value("title").toString());
                    const QString description = node->text(QAccessible::Description);
                    QVERIFY2(description.startsWith("Movie") || description.startsWith("Series"), qPrintable(description));
                    // A title without a VJ name passes, since every string contains the empty one.
                    QVERIFY2(description.contains(card.value("vjName").toString()), qPrintable(description));
                }
            }
            // These two pages are walked downwards, card by card; in the others the next card lies
            // to the right.
            const bool column = open == QLatin1String("ContinueWatchingFullScreen") || open == QLatin1String("/history");
            QTest::keyClick(window, column ? Qt::Key_Down : Qt::Key_Right);
            QVERIFY(window->activeFocusItem() != card);
            // "historyCard_0" without its last character is "historyCard_", so any card of the
            // same list will do, but a focus that went to a button or out of the list fails.
            QVERIFY(window->activeFocusItem()->objectName().startsWith(firstCard.chopped(1)));
            QVERIFY2(focusProblem(window).isEmpty(), qPrintable(focusProblem(window)));
        }
        // The row's tag becomes the file name: "grid page" is saved as watch_grid_page.png.
        shoot(window, QStringLiteral("watch_") + QString(QTest::currentDataTag()).replace(' ', '_'));
        // Only the pushed page has something beneath it to go back to; the routes replaced the
        // stack.
        if (!open.startsWith('/')) { // pushed over home
            QTest::keyClick(window, Qt::Key_Escape);
            QVERIFY(waitUntil([&] { return nav->currentScreen() == QLatin1String("MainNavigation"); }));
        }
    }

    // Back to a list that was rebuilt meanwhile (the continue-watching list follows the store, so
    // a position saved by the player renews every row, and the title watched last moves to the
    // top): the keyboard lands on the new row of the title it left, not on whatever took its place.
    void focusComesBackToARebuiltList()
    {
        MyApp app;
        QQuickWindow *window = startAppWindow(app);
        QVERIFY(window);
        Navigator *nav = Navigator::instance();
        nav->clearAndPushNamed("/home");
        nav->push("ContinueWatchingFullScreen");
        QQuickItem *screen = nullptr;
        QVERIFY(waitUntil([&] { return (screen = findItem(window->contentItem(), "ContinueWatchingFullScreen")) != nullptr; }, 20000));
        QVERIFY(waitUntil([&] { return window->activeFocusItem() && window->activeFocusItem()->objectName() == QLatin1String("cwRow_0"); }, 15000));
        QVERIFY(waitForStackAtRest(window));
        QTest::keyClick(window, Qt::Key_Down);
        // Turns null when the row is destroyed, which is how the test later knows that the list
        // was really rebuilt and not just updated in place.
        QPointer<QQuickItem> left = window->activeFocusItem();
        QCOMPARE(left->objectName(), QStringLiteral("cwRow_1"));
        // Holds the id, not the title text. Row names such as cwRow_1 only give a position, so the
        // id is what recognises the same film after the list has changed.
        const QString leftTitle = left->property("modelData").toMap().value("id").toString();
        QVERIFY(!leftTitle.isEmpty());

        // Covers the list with another page, so that the rebuild happens while the list does not
        // have the keyboard.
        nav->pushNamed("/vjs");
        QVERIFY(waitForStackAtRest(window));
        // A film watched a little further meanwhile, one of neither of the first two rows: it
        // moves to the top of the list, and the row left moves down by one.
        auto *cw = screen->property("controller").value<QObject *>();
        QStringList firstTwo;
        for (const QVariant &item : cw->property("items").toList().mid(0, 2))
            firstTwo << item.toMap().value("id").toString();
        // Takes the first film that is in neither of the top two rows; the isEmpty() test keeps
        // later ones from replacing it.
        QVariantMap film;
        for (const QVariant &f : run(SupabaseService::client()->from("movies").select("*").limit(10).list()))
            if (film.isEmpty() && !firstTwo.contains(f.toMap().value("id").toString()))
                film = f.toMap();
        QVERIFY(!film.isEmpty());
        run(ContinueWatchingService::instance()->updateMovieProgress(
            film.value("id").toString(), film.value("title").toString(), std::nullopt, film.value("poster_path").toString(),
            film.value("cover_image_url").toString(), std::nullopt, 4000, 5400, std::nullopt));
        // The controller is held as a plain QObject here, so the call goes by name; the result
        // says whether such a method could be invoked.
        QVERIFY(QMetaObject::invokeMethod(cw, "reload"));
        QVERIFY(waitUntil([&] { return !left && !cw->property("loading").toBool(); }, 15000)); // every row made anew
        QCOMPARE(cw->property("items").toList().value(0).toMap().value("id").toString(), film.value("id").toString());
        // With A and B on top and B the row left, the order is now film, A, B: B went from index 1
        // to index 2.
        QCOMPARE(cw->property("items").toList().value(2).toMap().value("id").toString(), leftTitle);
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return nav->currentScreen() == QLatin1String("ContinueWatchingFullScreen"); }));
        QVERIFY(waitForStackAtRest(window));
        QCOMPARE(window->activeFocusItem()->property("modelData").toMap().value("id").toString(), leftTitle);
        // cwRow_1 now belongs to the film that used to be first, so focus restored by position
        // would have landed there.
        QVERIFY(window->activeFocusItem()->objectName() != QLatin1String("cwRow_1"));
        QVERIFY2(focusProblem(window).isEmpty(), qPrintable(focusProblem(window)));
    }

    // A title saved with the details page's My List button shows on the watchlist; removed there,
    // it is gone from the backend, and its details page opened afresh offers "add" again.
    void watchlistRoundTripFromDetails()
    {
        QVariantMap film;
        QStringList saved;
        // Watchlist rows carry the film's id as movie_id, while the catalogue query below has it
        // as id.
        for (const QVariant &row : run(SupabaseService::getWatchlist(m_userId)))
            saved << row.toMap().value("movie_id").toString();
        // The title must not be saved yet, or the button would start out in its other state. There
        // is no break, so the last match of the thirty is the one used.
        for (const QVariant &f : run(SupabaseService::client()->from("movies").select("*, vjs(name)").limit(30).list())) {
            const QVariantMap m = f.toMap();
            if (!m.value("vj_id").isNull() && !saved.contains(m.value("id").toString()))
                film = m;
        }
        QVERIFY(!film.isEmpty());
        const QString filmId = film.value("id").toString();

        MyApp app;
        QQuickWindow *window = startAppWindow(app);
        QVERIFY(window);
        Navigator *nav = Navigator::instance();
        nav->clearAndPushNamed("/home");

        // Pushes the film's details page and returns its controller, waiting up to 15 seconds for
        // the loading to finish. Hidden pages are passed over; if no visible one turns up, the
        // result is null, which the callers check.
        auto openDetails = [&]() -> QObject * {
            nav->pushNamed("/movieDetails", film);
            QObject *controller = nullptr;
            waitUntil([&] {
                QQuickItem *details = findItem(window->contentItem(), "UnifiedDetailsScreen");
                controller = details && details->isVisible() ? details->findChild<QObject *>("detailsController") : nullptr;
                return controller && !controller->property("loading").toBool();
            }, 15000);
            return controller;
        };
        auto clickItem = [&](QQuickItem *item) {
            QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        };

        QObject *details = openDetails();
        QVERIFY(details);
        QVERIFY(!details->property("inMyList").toBool());
        QQuickItem *myList = findItem(window->contentItem(), "myListButton");
        QVERIFY(myList);
        QTest::qWait(300);
        clickItem(myList);
        QVERIFY(waitUntil([&] { return details->property("inMyList").toBool(); }, 10000));
        QCOMPARE(Messenger::instance()->lastSnackBar()->text, QStringLiteral("Added to My List"));

        // Pushed over the details page, so the stack is now home, details, watchlist; the two pops
        // near the end undo this.
        nav->pushNamed("/watchlist");
        QQuickItem *screen = nullptr;
        QVERIFY(waitUntil([&] { return (screen = findItem(window->contentItem(), "WatchlistScreen")) != nullptr; }, 10000));
        auto *wl = screen->findChild<WatchlistScreenController *>();
        QVERIFY(wl);
        QVERIFY(waitUntil([&] { return !wl->loading(); }, 10000));
        // Cards are named by position, so the saved title is first looked up in the controller's
        // items; -1 stays if it is not there.
        int index = -1;
        for (int i = 0; i < wl->count(); ++i)
            if (wl->items().at(i).toMap().value("title").toString() == film.value("title").toString())
                index = i;
        QVERIFY2(index >= 0, "the saved title is not on the watchlist");
        const int before = wl->count();
        QQuickItem *card = nullptr;
        QVERIFY(waitUntil([&] { return (card = findItem(screen, QStringLiteral("watchlistCard_%1").arg(index))) != nullptr; }));
        auto *grid = findItem(screen, "watchlistGrid");
        // Scrolls the card to 40 pixels below the top so that its remove button can be clicked: a
        // card at 500 gives 460, one at 20 gives 0 and not a negative offset.
        if (grid && grid->property("contentY").isValid())
            grid->setProperty("contentY", qMax<qreal>(0, card->y() - 40));
        QTest::qWait(300);
        QQuickItem *remove = findItem(card, "removeButton");
        QVERIFY(remove && remove->isVisible());
        clickItem(remove);
        // The button does not remove at once but asks first, and the dialog is answered through
        // Messenger instead of by a click.
        QVERIFY(waitUntil([] { return !Messenger::instance()->openDialogs().isEmpty(); }));
        QCOMPARE(Messenger::instance()->lastDialog()->title, QStringLiteral("Remove from Watchlist"));
        // Answer 1 is the one that carries out the removal, as the drop in the count below shows.
        Messenger::instance()->answerDialog(Messenger::instance()->openDialogs().last(), 1);
        QVERIFY(waitUntil([&] { return wl->count() == before - 1; }, 10000));
        // The count above is the controller's own, so the backend is asked again to prove that the
        // entry is gone there too.
        for (const QVariant &row : run(SupabaseService::getWatchlist(m_userId)))
            QVERIFY(row.toMap().value("movie_id").toString() != filmId);

        nav->pop();
        nav->pop();
        // The old details page has to be destroyed first; otherwise openDetails() could find it
        // again and report its earlier state instead of a fresh load.
        QVERIFY(waitUntil([&] { return findItem(window->contentItem(), "UnifiedDetailsScreen") == nullptr; }));
        details = openDetails();
        QVERIFY(details);
        QVERIFY(!details->property("inMyList").toBool());
        myList = findItem(window->contentItem(), "myListButton");
        QVERIFY(myList);
        QStringList texts; // the button's glyph and label
        // A std::function because the lambda calls itself, which one held in an auto variable
        // could not do by name. It goes through the visual children, so nested texts are found as
        // well.
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            // Items without a text property give an invalid variant and are skipped.
            if (const QVariant text = item->property("text"); text.isValid())
                texts << text.toString();
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(myList);
        // The glyph is itself a text: "add" while the title is not saved. The absence of "check"
        // shows that the saved state did not linger.
        QVERIFY2(texts.contains("add") && texts.contains("My List") && !texts.contains("check"), qPrintable(texts.join(',')));
    }
};

QTEST_MAIN(WatchScreensTest)
#include "tst_watch_screens.moc"
