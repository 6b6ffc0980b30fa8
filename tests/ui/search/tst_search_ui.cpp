// The Search tab of the real main shell against the stand-in's demo catalogue, offscreen: reach
// it with Ctrl+F, type, filter by a chip, open a result from the keyboard and come back with the
// text kept; the empty state and the error box. Saves pictures at 1280×800 for a person to look at.
#include "AppWindowSupport.h"
#include "KeyboardSupport.h"
#include "TestSupport.h"

#include <QPointer>

#include "app/MyApp.h"
#include "core/cache/ProfessionalCacheManager.h"
#include "core/cache/UnifiedCacheManager.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/services/device/ContrastSettings.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/images/PersistentCachedImageProvider.h"
#include "screens/SearchScreenController.h"

#include <QAccessible>
#include <QColor>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

// The QML module is linked in statically, so this reference makes the linker keep its plugin;
// App.qml is loaded from the module's resources in initTestCase.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

// All slots share one server, one signed-in session and one window, and they run in the order they
// are declared. Each one starts from what the one before left behind: opens() leaves the Search
// tab open, typeFilterOpen() leaves "the" typed and a genre chosen, and resultsByKeys() starts by
// clearing that genre.
class SearchUiTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_serverDir;
    // Runs for the whole test case. It is declared after m_serverDir, so it is destroyed first and
    // the server's data directory is removed after it.
    QProcess m_process;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Borrowed from the engine, whose root object it is; it is gone once cleanupTestCase() resets
    // m_engine.
    QQuickWindow *m_window = nullptr;
    QNetworkAccessManager m_net;

    // Searches afresh from the window's content item on every call, so a screen that was replaced
    // is not reached through an old pointer. Gives null when there is no such item, which the
    // waits below rely on.
    QQuickItem *find(const QString &name) { return findItem(m_window->contentItem(), name); }
    // The controller is a child object of the screen item. Null means that no search screen was
    // found, so the tests also use this to tell whether the screen is there at all.
    SearchScreenController *search()
    {
        QQuickItem *screen = find(QStringLiteral("SearchScreen"));
        return screen ? screen->findChild<SearchScreenController *>() : nullptr;
    }
    // Needs the search screen to be up, as the field is used without a null check.
    QString fieldText() { return find(QStringLiteral("searchInput"))->property("text").toString(); }
    // An item that does not exist and one that is hidden, itself or through a parent, both count
    // as not shown, so the negative checks hold whichever way the screen leaves a section out.
    bool shown(const QString &name)
    {
        QQuickItem *item = find(name);
        return item && item->isVisible();
    }
    // Waits until the screen can be photographed: first until the controller has neither a load
    // nor a debounce running, then until the count of image fetches has stood still for over 600
    // ms. Sampled every 100 ms, a last fetch seen at 300 ms ends the loop at roughly one second.
    // After ten seconds it goes on regardless, so a slow picture does not fail the test.
    void settle(SearchScreenController *c)
    {
        QVERIFY(waitUntil([&] { return !c->loading() && !c->debouncePending(); }, 15000));
        QElapsedTimer quiet;
        int last = -1;
        QElapsedTimer total;
        total.start();
        while (total.elapsed() < 10000) {
            QTest::qWait(100);
            const int now = PersistentCachedImageProvider::networkFetches();
            if (now != last) {
                last = now;
                quiet.restart();
            } else if (quiet.elapsed() > 600) {
                break;
            }
        }
        QTest::qWait(300);
    }
    // Adds the window size to the name: "search_start" in a window of 1280 by 800 is saved as
    // search_start_1280x800.png. Without NAVRI_SCREENSHOT_DIR the pictures go below the current
    // directory.
    void shoot(const QString &name)
    {
        QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = QDir::currentPath() + QStringLiteral("/screenshots/search");
        QDir().mkpath(dir);
        const QString file = QStringLiteral("%1/%2_%3x%4.png").arg(dir, name).arg(m_window->width()).arg(m_window->height());
        QVERIFY(m_window->grabWindow().save(file));
        qInfo().noquote() << "screenshot" << file;
    }
    void addFault(const QByteArray &json)
    {
        QNetworkRequest request(QUrl(AppConfig::instance().backendUrl() + QStringLiteral("/_dev/faults")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply *reply = m_net.post(request, json);
        QVERIFY(waitUntil([&] { return reply->isFinished(); }));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        reply->deleteLater();
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        const QString ini = m_serverDir.filePath(QStringLiteral("navri.ini"));
        // With both channels merged, the account line is found whether the server prints it to
        // standard output or to standard error.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(NAVRI_DEVSERVER_BIN),
                        {QStringLiteral("--data-dir"), m_serverDir.filePath(QStringLiteral("data")),
                         QStringLiteral("--seed"), QStringLiteral("demo"), QStringLiteral("--write-app-config"), ini});
        QVERIFY(m_process.waitForStarted());
        QString output;
        // Output arrives in pieces, so it is gathered across polls; the marker could otherwise be
        // split between two reads and missed.
        QVERIFY(waitUntil([&] {
            output += QString::fromUtf8(m_process.readAll());
            return output.contains(QStringLiteral("Demo account: "));
        }, 60000));
        // Takes the rest of the line after the marker, so "Demo account: a / b" gives "a / b". The
        // sign-in below splits that at the first " / "; the second part runs to the end, so a
        // password containing " / " stays whole.
        const QString account = output.section(QStringLiteral("Demo account: "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
        QString error;
        QVERIFY2(AppConfig::instance().loadFile(ini, &error), qPrintable(error));
        run(UnifiedCacheManager::initialize());
        run(ProfessionalCacheManager::initialize());
        run(SupabaseService::initialize());
        run(SupabaseService::signIn(account.section(QStringLiteral(" / "), 0, 0), account.section(QStringLiteral(" / "), 1)));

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

    void cleanupTestCase()
    {
        // The engine goes first, taking the window and its screens with it, so that no screen is
        // left running when the server stops.
        m_engine.reset();
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    // Ctrl+F from the home tab opens Search with the field focused; the opening state.
    void opens()
    {
        QTest::keyClick(m_window, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return search() != nullptr; }));
        SearchScreenController *c = search();
        // The two lists can fill at different times, so both are awaited. The checks that results
        // are not shown come after this, since on a screen still being built they would pass
        // without proving anything.
        QVERIFY(waitUntil([&] { return c->trending()->count() > 0 && c->recommended()->count() > 0; }, 15000));
        QVERIFY(waitUntil([&] { return m_window->activeFocusItem() == find(QStringLiteral("searchInput")); }));
        QVERIFY(shown(QStringLiteral("trendingSection")));
        QVERIFY(shown(QStringLiteral("recommendedSection")));
        QVERIFY(!shown(QStringLiteral("resultsSection")));
        QVERIFY(!shown(QStringLiteral("noResults")));
        // Before any search the summary has a single part and no filter parts.
        QCOMPARE(c->summaryParts(), QStringList{QStringLiteral("Results: 0")});
        settle(c);
        shoot(QStringLiteral("search_start"));
    }

    // Type, narrow by a genre chip, walk the results with the keyboard and open one; Back shows
    // the screen with its text.
    void typeFilterOpen()
    {
        // Not awaited, because opens() left the Search tab showing.
        SearchScreenController *c = search();
        typeText(m_window, QStringLiteral("the"));
        QVERIFY(waitUntil([&] { return c->showResults(); }, 15000));
        QVERIFY(!shown(QStringLiteral("trendingSection")));
        // The count without a filter, kept as the upper bound for the filtered list further down.
        const int all = c->results()->count();
        QVERIFY(all > 0);

        QQuickItem *chip = nullptr;
        // Not every genre need have a chip item at this moment, so the first genre whose chip can
        // be found is used.
        for (const QVariant &g : c->genres()) {
            chip = find(QStringLiteral("chip_genre_") + g.toMap().value("name").toString());
            if (chip)
                break;
        }
        QVERIFY(chip);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, chip->mapToScene(QPointF(chip->width() / 2, 18)).toPoint());
        // Turns null if the chip is destroyed while the filter is applied, which is what the check
        // after the wait looks for.
        QPointer<QQuickItem> pressed(chip);
        QVERIFY(waitUntil([&] { return !c->selectedGenre().isEmpty() && !c->loading(); }, 15000));
        // Choosing rebuilds no chip: one rebuilt between press and release would lose the click.
        QVERIFY(pressed);
        QVERIFY(pressed->property("selected").toBool());
        // Equal counts are allowed, as every match may belong to the chosen genre.
        QVERIFY(c->results()->count() <= all);
        // value(1) gives an empty string when there is no second part, so a missing genre fails
        // the check instead of reading past the end.
        QVERIFY(c->summaryParts().value(1).startsWith(QStringLiteral("Genre: ")));
        settle(c);
        shoot(QStringLiteral("search_results"));

        QTest::keyClick(m_window, Qt::Key_Down);
        QTest::keyClick(m_window, Qt::Key_Down);
        // The first Down goes from no result (-1) to 0 and the second to 1, unless the list ends
        // sooner: five results give 1, a single one gives 0.
        QCOMPARE(c->currentResult(), qMin(1, c->results()->count() - 1));
        const QString expected = c->results()->get(c->currentResult()).value("title").toString();
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("UnifiedDetailsScreen"); }));
        QCOMPARE(Navigator::instance()->stack().last().props.value("content").toMap().value("title").toString(), expected);
        QTest::qWait(500);
        Navigator::instance()->pop();
        QVERIFY(waitUntil([&] { return shown(QStringLiteral("SearchScreen")); }));
        QCOMPARE(fieldText(), QStringLiteral("the"));
        // The same controller means that the screen stayed alive beneath the details page and was
        // not built again, which is how the text survived.
        QCOMPARE(search(), c);
    }

    // The results row by keys, as the other rows: Down in the field walks it with the ring on the
    // card Enter opens; in the row itself Left/Right move (and so does what Enter in the field
    // opens), Enter opens, Back returns to that card. Every control of the screen has a name.
    void resultsByKeys()
    {
        SearchScreenController *c = search();
        c->chooseFilter(QStringLiteral("genre"), QString()); // every genre again
        // At least three results are needed, because the walk below goes as far as card 2.
        QVERIFY(waitUntil([&] { return !c->loading() && c->showResults() && c->results()->count() > 2; }, 15000));
        QQuickItem *input = find(QStringLiteral("searchInput"));
        input->forceActiveFocus();
        // Steps back until no result is current (-1), so that the first Down lands on card 0
        // wherever typeFilterOpen() had stopped.
        while (c->currentResult() >= 0)
            c->moveResult(-1);
        // Names the card that carries the focus ring. The ring's target may lie inside a card, so
        // the parents are climbed until a results_card_ name turns up. Anything else comes back as
        // text too, such as "2 rings", so a failed comparison says what was on screen.
        auto ringOn = [&]() -> QString {
            const QList<QQuickItem *> rings = shownFocusRings(m_window);
            if (rings.size() != 1)
                return QStringLiteral("%1 rings").arg(rings.size());
            QQuickItem *target = rings.constFirst()->property("target").value<QQuickItem *>();
            for (QQuickItem *it = target; it; it = it->parentItem())
                if (it->objectName().startsWith(QLatin1String("results_card_")))
                    return it->objectName();
            return describeObject(target);
        };
        QTest::keyClick(m_window, Qt::Key_Down);
        QCOMPARE(c->currentResult(), 0);
        // Keyboard focus stays in the field while the ring marks the card, so typing can go on
        // during the walk.
        QCOMPARE(m_window->activeFocusItem(), input);
        QCOMPARE(ringOn(), QStringLiteral("results_card_0"));

        // Tab reaches the row on the card walked to.
        for (int i = 0; i < 60 && !m_window->activeFocusItem()->objectName().startsWith(QLatin1String("results_card_")); ++i)
            QTest::keyClick(m_window, Qt::Key_Tab);
        // The Tab loop stops after 60 presses, so a row that cannot be reached fails here instead
        // of hanging the test.
        QCOMPARE(m_window->activeFocusItem()->objectName(), QStringLiteral("results_card_0"));
        QVERIFY2(focusProblem(m_window).isEmpty(), qPrintable(focusProblem(m_window)));
        QTest::keyClick(m_window, Qt::Key_Right);
        QTest::keyClick(m_window, Qt::Key_Right);
        QCOMPARE(m_window->activeFocusItem()->objectName(), QStringLiteral("results_card_2"));
        QCOMPARE(ringOn(), QStringLiteral("results_card_2"));
        // Moving inside the row must carry the controller's current result along: 0, two Rights to
        // 2, then one Left back to 1.
        QCOMPARE(c->currentResult(), 2);
        QTest::keyClick(m_window, Qt::Key_Left);
        // Kept to prove two things after coming back: that this very card item still exists, and
        // that it has the focus again.
        QPointer<QQuickItem> card = m_window->activeFocusItem();
        QCOMPARE(card->objectName(), QStringLiteral("results_card_1"));
        QCOMPARE(c->currentResult(), 1);

        const QString expected = c->results()->get(1).value("title").toString();
        QTest::keyClick(m_window, Qt::Key_Space);
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("UnifiedDetailsScreen"); }));
        QCOMPARE(Navigator::instance()->stack().last().props.value("content").toMap().value("title").toString(), expected);
        // The page stack takes no input while a transition runs, so Escape has to wait for its
        // end.
        QVERIFY(waitForStackAtRest(m_window));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return shown(QStringLiteral("SearchScreen")); }));
        QVERIFY(waitForStackAtRest(m_window));
        QVERIFY(card);
        QCOMPARE(m_window->activeFocusItem(), card.data());
        QVERIFY2(focusProblem(m_window).isEmpty(), qPrintable(focusProblem(m_window)));

        const AccessibleWalk walk = walkAccessibleTree(find(QStringLiteral("SearchScreen")));
        QVERIFY2(walk.unnamed.isEmpty(), qPrintable(QStringLiteral("no accessible name: ") + walk.unnamed.join(QStringLiteral(", "))));
        // Guards the check above, which an empty walk would pass as well.
        QVERIFY(walk.focusable > 10);
    }

    void emptyStateAndError()
    {
        SearchScreenController *c = search();
        find(QStringLiteral("searchInput"))->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Escape);
        // Escape in a filled field clears the text and leaves the screen open.
        QCOMPARE(fieldText(), QString());
        typeText(m_window, QStringLiteral("zzqx"));
        QVERIFY(waitUntil([&] { return c->showNoResults(); }, 15000));
        QVERIFY(shown(QStringLiteral("noResults")));
        settle(c);
        shoot(QStringLiteral("search_no_results"));

        // The fault is limited to one request: the button click below uses it up, and the later
        // submit() gets a normal answer.
        addFault(R"({"path":"/rest/v1/movies","status":500,"count":1})");
        QQuickItem *button = find(QStringLiteral("searchButton"));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, button->mapToScene(QPointF(22, 22)).toPoint());
        QVERIFY(waitUntil([&] { return !c->errorMessage().isEmpty(); }, 15000));
        QVERIFY(shown(QStringLiteral("errorBox")));
        // An error takes the place of both the summary and the empty state, although "zzqx" is
        // still in the field and still has no matches.
        QVERIFY(!shown(QStringLiteral("summaryLine")));
        QVERIFY(!shown(QStringLiteral("noResults")));
        settle(c);
        shoot(QStringLiteral("search_error"));
        // Repeats the same search with the fault spent: the error must clear and the summary
        // return.
        c->submit();
        QVERIFY(waitUntil([&] { return c->errorMessage().isEmpty() && !c->loading(); }, 15000));
        QVERIFY(shown(QStringLiteral("summaryLine")));
    }

    // High contrast turns the accent texts and icons yellow on black; large text enlarges them.
    void highContrastAndLargeText()
    {
        SearchScreenController *c = search();
        QVERIFY(c);
        QQuickItem *input = find(QStringLiteral("searchInput"));
        // Measured before the settings change, as the comparison below needs the normal size.
        const qreal normalTitle = find(QStringLiteral("searchTitleBar"))->property("fontSize").toReal();
        ContrastSettings::instance()->setHighContrast(true);
        ContrastSettings::instance()->setLargeText(true);
        // The field's selection colour serves as the probe for the accent colour, and waiting on
        // it shows that the new theme has reached the screen.
        QVERIFY(waitUntil([&] { return input->property("selectionColor").value<QColor>() == QColor(QStringLiteral("#FFFF00")); }));
        QVERIFY(find(QStringLiteral("searchTitleBar"))->property("fontSize").toReal() > normalTitle);
        settle(c);
        shoot(QStringLiteral("search_high_contrast_large"));
        // The settings belong to the whole process, so they are put back for the slot that
        // follows.
        ContrastSettings::instance()->setHighContrast(false);
        ContrastSettings::instance()->setLargeText(false);
        QVERIFY(waitUntil([&] { return input->property("selectionColor").value<QColor>() == QColor(QStringLiteral("#FF6A00")); }));
    }

    // "/" from the home tab, and the "/search" route.
    void slashAndRoute()
    {
        QTest::keyClick(m_window, Qt::Key_1, Qt::ControlModifier);
        // Waits for the old search screen to be gone as well; otherwise the wait after "/" could
        // be met by the old one, and the empty field would prove nothing.
        QVERIFY(waitUntil([&] { return find(QStringLiteral("HomeScreen")) != nullptr && !search(); }));
        QTest::qWait(300);
        QTest::keyClick(m_window, Qt::Key_Slash);
        QVERIFY(waitUntil([&] { return search() != nullptr; }));
        QVERIFY(waitUntil([&] { return m_window->activeFocusItem() == find(QStringLiteral("searchInput")); }));
        QCOMPARE(fieldText(), QString()); // a new tab screen starts over

        QVERIFY(Navigator::instance()->pushNamed(QStringLiteral("/search")));
        QCOMPARE(Navigator::instance()->currentScreen(), QStringLiteral("SearchScreen"));
        // Reached by its route, the screen lies on the stack above the main shell and therefore
        // offers a back button.
        QVERIFY(waitUntil([&] { return shown(QStringLiteral("backButton")); }));
        Navigator::instance()->pop();
    }
};

QTEST_MAIN(SearchUiTest)
#include "tst_search_ui.moc"
