/*
 * Runs the controllers behind the continue-watching lists, the watch history and the watchlist
 * against an in-process server, and checks both what they show and what is left in storage
 * afterwards. Tests write rows through the services, build a controller, wait for its loading to
 * end and then act on it; questions to the user are answered through the messenger. init() empties
 * the local store, the injected faults, the row cap, the navigator and the messenger before each
 * test. The signed-in account is not put back: signInFresh() leaves its new account in place for
 * the tests that follow.
 */
#include "TestSupport.h"
#include "StandInSupport.h"

#include <DevServer.h>

#include "app/ServiceHooks.h"
#include "core/backend/BackendClient.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/account/AuthService.h"
#include "core/services/device/ConnectivityService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/services/watching/ContinueWatchingService.h"
#include "core/utils/Clock.h"
#include "screens/ContinueWatchingFullScreenController.h"
#include "screens/ContinueWatchingScreenController.h"
#include "screens/HistoryScreenController.h"
#include "screens/WatchlistScreenController.h"
#include "widgets/ContinueWatchingHelper.h"

#include <cmath>

using namespace TestSupport;

// The continue-watching views, the history and the watchlist against the stand-in backend.
class WatchListsTest : public QObject
{
    Q_OBJECT

    navri::dev::DevServer m_server;
    QTemporaryDir m_serverDir;
    QString m_userId;

    static ContinueWatchingService *store() { return ContinueWatchingService::instance(); }

    // Answers the next dialog the messenger opens with the given button.
    static void answerNextDialog(int index)
    {
        // Waits because a dialog may open a little after the call that asks for it, then answers
        // the newest one. The index counts the buttons from the left end of the action list: in
        // these tests 0 is Cancel and 1 confirms.
        QVERIFY(waitUntil([] { return !Messenger::instance()->openDialogs().isEmpty(); }));
        Messenger::instance()->answerDialog(Messenger::instance()->openDialogs().last(), index);
    }

    static void addMovie(const QString &id, const QString &title, qint64 position, qint64 duration)
    {
        // Only the id, the title and the two times differ between items. The times are in seconds,
        // so 40 of 100 is an item left partway through, which the lists keep showing.
        run(store()->updateMovieProgress(id, title, std::nullopt, QStringLiteral("/p%1.jpg").arg(id), std::nullopt,
                                         std::nullopt, position, duration, QStringLiteral("VJ Test")));
    }

    // Signs a new account in (the demo account has history and watchlist rows of its own).
    static QString signInFresh(const QString &email)
    {
        run(AuthService::instance()->signOut());
        const AuthResponse r = run(AuthService::instance()->signUp(email, "secret-pass-1"));
        // Signing up does not have to leave a session behind; when there is no current user
        // afterwards, the new account signs in explicitly. The returned id comes from the sign-up
        // answer and is empty if that held no user, which callers check before using it.
        if (!BackendClient::instance()->auth()->currentUser())
            run(AuthService::instance()->signIn(email, "secret-pass-1"));
        return r.user ? r.user->id : QString();
    }

    // Saves titles "{prefix}0".. with a VJ to the user's watchlist, titled in capitals ("B0" ..).
    static void saveTitles(const QString &userId, const QString &prefix, int count)
    {
        // The rows are added one after another, each finished before the next. Prefix "b" and
        // count 2 give the ids b0 and b1 with the titles B0 and B1, so a test can work out a title
        // from an id.
        for (int i = 0; i < count; ++i)
            run(SupabaseService::addToWatchlist(userId, QVariantMap{{"id", prefix + QString::number(i)},
                                                                      {"title", prefix.toUpper() + QString::number(i)},
                                                                      {"vj_id", 1}}));
    }

    QString demoMovieId()
    {
        // Takes an id the server really has, for tests that need a playable title. With no rows,
        // value(0) yields an empty variant and the result is an empty string.
        const QVariantList rows = run(SupabaseService::client()->from("movies").select("id").limit(1).list());
        return rows.value(0).toMap().value("id").toString();
    }

private slots:
    void initTestCase()
    {
        // The data root and the service hooks are set up before anything runs, and the server is
        // up before the services that talk to it are initialized. The demo account signs in last.
        useTemporaryDataRoot();
        connectServicesToWindow();
        QString error;
        QVERIFY2(TestSupport::startStandIn(m_server, m_serverDir, &error), qPrintable(error));
        run(SupabaseService::initialize());
        run(ConnectivityService::instance()->initialize());
        run(AuthService::instance()->initialize());
        const AuthResponse signedIn = run(AuthService::instance()->signIn(m_server.demoEmail(), m_server.demoPassword()));
        QVERIFY(signedIn.user.has_value());
        m_userId = signedIn.user->id;
    }

    void init()
    {
        // Clears what a previous test may have left, even one that stopped halfway. A row cap of 0
        // lifts the limit that historyDoesNotDependOnARowCap() sets, and the empty navigator is
        // what lets a test assert a depth of 0.
        run(store()->clearAll());
        m_server.clearFaults();
        m_server.setMaxRows(0);
        Navigator::instance()->resetForTesting();
        Messenger::instance()->clearHistory();
    }

    void formulas_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("watched");
        // Minutes are cut off, not rounded: 59 seconds give 0 and 150 give 2. From 3600 on the
        // hours are split off, and the minutes stay even when they are 0; 3720 leaves 120 seconds
        // after the hour, hence 1h 2m.
        QTest::newRow("under a minute") << qint64(59) << "0m watched";
        QTest::newRow("150 s") << qint64(150) << "2m watched";
        QTest::newRow("one hour") << qint64(3600) << "1h 0m watched";
        QTest::newRow("3720 s") << qint64(3720) << "1h 2m watched";
    }
    void formulas()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, watched);
        QCOMPARE(ContinueWatchingHelper::watchedTextFor(seconds), watched);
    }
    void progressTexts()
    {
        // Percentages are rounded, unlike the minutes above: 0.426 is 42.6 percent and shows as
        // 43.
        QCOMPARE(ContinueWatchingHelper::progressTextFor(0.426), QStringLiteral("43% watched"));
        QCOMPARE(ContinueWatchingHelper::progressTextFor(0), QStringLiteral("0% watched"));
        // Out of range (a position past the stored duration), or no number at all.
        QCOMPARE(ContinueWatchingHelper::progressTextFor(1.7), QStringLiteral("100% watched"));
        QCOMPARE(ContinueWatchingHelper::progressTextFor(-0.2), QStringLiteral("0% watched"));
        // NaN is neither below 0 nor above 1, so limiting the range by comparison alone would let
        // it through. It needs a case of its own and counts as no progress.
        QCOMPARE(ContinueWatchingHelper::progressTextFor(std::nan("")), QStringLiteral("0% watched"));
    }

    void rowAndPagesShowTheirCounts()
    {
        // 12 visible items: the home row shows 10 with "See All"; both pages show all 12. The
        // store keeps at most 20, so 12 fit.
        for (int i = 0; i < 12; ++i)
            addMovie(QStringLiteral("m%1").arg(i), QStringLiteral("Film %1").arg(i), 40, 100);
        ContinueWatchingListController row;
        ContinueWatchingFullScreenController list;
        ContinueWatchingScreenController grid;
        // The controllers start loading when they are built, so the test only has to wait for all
        // three.
        QVERIFY(waitUntil([&] { return !row.loading() && !list.loading() && !grid.loading(); }));
        QCOMPARE(row.count(), 10);
        QVERIFY(row.showSeeAll());
        QCOMPARE(list.count(), 12);
        QCOMPARE(grid.count(), 12);
        QCOMPARE(grid.heading(), QStringLiteral("Continue Watching (12)"));
        // The newest item comes first: Film 11 was saved last.
        QCOMPARE(row.items().first().toMap().value("displayTitle").toString(), QStringLiteral("Film 11"));

        // Three items: no "See All".
        run(store()->clearAll());
        for (int i = 0; i < 3; ++i)
            addMovie(QStringLiteral("m%1").arg(i), QStringLiteral("Film %1").arg(i), 40, 100);
        // The row takes up the change in the store by itself; nothing here asks it to reload.
        QVERIFY(waitUntil([&] { return row.count() == 3; }));
        QVERIFY(!row.showSeeAll());
        addMovie(QStringLiteral("m3"), QStringLiteral("Film 3"), 40, 100);
        QVERIFY(waitUntil([&] { return row.count() == 4; }));
        // Together with the three items above this fixes the threshold: "See All" appears from the
        // fourth item on, well before the row's limit of 10.
        QVERIFY(row.showSeeAll());
        // The list page does not follow the store; it shows what it loaded.
        QCOMPARE(list.count(), 12);
    }

    void resumeOpensThePlayerAtTheSavedSecond()
    {
        const QString id = demoMovieId();
        QVERIFY(!id.isEmpty());
        // The id has to be one the server knows, since the row looks up the video there before it
        // opens the player.
        addMovie(id, QStringLiteral("Demo"), 75, 600);
        ContinueWatchingListController row;
        QVERIFY(waitUntil([&] { return row.count() == 1; }));
        row.play(0);
        // The lookup goes over the network, so the player opens some time after play() has
        // returned.
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == "VideoPlayerPage"; }, 10000));
        QVariantMap props = Navigator::instance()->stack().last().props;
        QCOMPARE(props.value("startPosition").toLongLong(), 75);
        QCOMPARE(props.value("contentId").toString(), id);
        QCOMPARE(props.value("contentData").toMap(), QVariantMap());
        QVERIFY(!props.value("videoUrl").toString().isEmpty());

        // Start over: the same player without a start position.
        Navigator::instance()->resetForTesting();
        // The second argument asks for a start from the beginning. The start position is then left
        // out of the player's properties altogether, not passed as 0.
        row.play(0, true);
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == "VideoPlayerPage"; }, 10000));
        props = Navigator::instance()->stack().last().props;
        QVERIFY(!props.contains("startPosition"));
    }

    // A title the backend has no video for: an orange note, and the player stays closed.
    void resumeWithoutAVideoTellsTheUser()
    {
        addMovie(QStringLiteral("999999"), QStringLiteral("Gone"), 75, 600);
        ContinueWatchingListController row;
        QVERIFY(waitUntil([&] { return row.count() == 1; }));
        row.play(0);
        QVERIFY(waitUntil([] { return Messenger::instance()->lastSnackBar().has_value(); }, 10000));
        QCOMPARE(Messenger::instance()->lastSnackBar()->text, QStringLiteral("No video URL found for this content"));
        QCOMPARE(Messenger::instance()->lastSnackBar()->color, Messenger::hint());
        QCOMPARE(Messenger::instance()->lastSnackBar()->durationMs, 3000);
        // init() emptied the navigator, so a depth of 0 means that no screen was opened at all.
        QCOMPARE(Navigator::instance()->depth(), 0);
    }

    void removalAndClearAllOutliveARestart()
    {
        for (int i = 0; i < 4; ++i)
            addMovie(QStringLiteral("r%1").arg(i), QStringLiteral("Film %1").arg(i), 40, 100);
        {
            ContinueWatchingFullScreenController list;
            QVERIFY(waitUntil([&] { return !list.loading(); }));
            QCOMPARE(list.count(), 4);
            // The id is noted before the removal because index 0 belongs to the next item
            // afterwards.
            const QString removedId = list.itemList().first().id;
            list.remove(0);
            QVERIFY(waitUntil([&] { return list.count() == 3; }));
            QCOMPARE(Messenger::instance()->lastSnackBar()->text, QStringLiteral("Removed from Continue Watching"));

            // "Clear All" answered with Cancel changes nothing.
            list.clearAll();
            answerNextDialog(0);
            // The time gives a mistaken removal the chance to show before the count is checked.
            QTest::qWait(50);
            QCOMPARE(list.count(), 3);

            // The next start reads the store again: the removal is there.
            store()->resetForTesting();
            // After the reset the store has to read its saved form again, so these items show what
            // was really written and not what was still in memory.
            const auto items = run(store()->getContinueWatchingItems());
            QCOMPARE(items.size(), 3);
            for (const auto &item : items)
                QVERIFY(item.id != removedId);

            list.clearAll();
            QCOMPARE(Messenger::instance()->lastDialog()->title, QStringLiteral("Clear All"));
            answerNextDialog(1);
            QVERIFY(waitUntil([&] { return list.count() == 0; }));
        }
        store()->resetForTesting();
        QVERIFY(run(store()->getContinueWatchingItems()).isEmpty());
        // Clearing leaves an empty JSON list under the key. A missing key would come out as an
        // empty string here and fail the comparison.
        QCOMPARE(PreferencesStore::instance().getString(QString::fromLatin1(ContinueWatchingService::storageKey)).value_or(QString()), QStringLiteral("[]"));
    }

    void gridRemovalAsksFirst()
    {
        addMovie(QStringLiteral("g1"), QStringLiteral("Grid film"), 40, 100);
        ContinueWatchingScreenController grid;
        QVERIFY(waitUntil([&] { return grid.count() == 1; }));
        // The grid asks before it removes, while remove() on the list page in the test above acts
        // at once. The Cancel round shows that the item stays until the question is confirmed.
        grid.remove(0);
        answerNextDialog(0); // Cancel
        QTest::qWait(50);
        QCOMPARE(grid.count(), 1);
        grid.remove(0);
        QCOMPARE(Messenger::instance()->lastDialog()->title, QStringLiteral("Remove from Continue Watching"));
        answerNextDialog(1);
        QVERIFY(waitUntil([&] { return grid.count() == 0; })); // through the store's announcement
        QCOMPARE(Messenger::instance()->lastSnackBar()->text, QStringLiteral("Removed from continue watching"));
    }

    void historyIsPerUser()
    {
        // Two accounts are used in turn: the first gets rows and opens one, the second must see
        // only its own, and the first comes back to delete.
        const QString userA = signInFresh("a-history@example.test");
        QVERIFY(!userA.isEmpty());
        // The runtime counts in minutes and the saved position in seconds: 3000 seconds are 50
        // minutes, and 50 of 100 make the 50 percent checked on the card.
        const QVariantMap film{{"id", "h-film"}, {"title", "Mine"}, {"vj_id", 1}, {"runtime", 100},
                               {"vjs", QVariantMap{{"name", "VJ One"}}}, {"content_type", "movie"}};
        const QVariantMap noVj{{"id", "h-novj"}, {"title", "No VJ"}, {"vj_id", QVariant::fromValue(nullptr)}};
        run(SupabaseService::addToHistory(userA, film));
        run(SupabaseService::addToHistory(userA, noVj));
        run(SupabaseService::savePlaybackPosition(userA, "h-film", 3000));

        HistoryScreenController mine;
        QVERIFY(waitUntil([&] { return !mine.loading(); }, 10000));
        QVERIFY(!mine.failed());
        // Two rows were saved but only one is listed, because the title without a VJ is left out
        // of the view. The last check of this test finds that row still stored.
        QCOMPARE(mine.count(), 1);
        QCOMPARE(mine.countLine(), QStringLiteral("1 Title Watched"));
        const QVariantMap card = mine.rows().first().toMap();
        QCOMPARE(card.value("title").toString(), QStringLiteral("Mine"));
        QCOMPARE(card.value("minutesWatched").toInt(), 50);
        QCOMPARE(card.value("percent").toInt(), 50);
        QCOMPARE(card.value("vjName").toString(), QStringLiteral("VJ One"));
        QVERIFY(!card.value("watchedOn").toString().isEmpty());

        // Opening hands the saved position to the details page (as a movie page).
        mine.open(0);
        QCOMPARE(Navigator::instance()->stack().last().route, QStringLiteral("/movieDetails"));
        // The position is handed on in seconds as it was saved, not in the minutes the card shows.
        QCOMPARE(Navigator::instance()->stack().last().props.value("content").toMap().value("resume_position").toInt(),
                 3000);

        // Another account sees none of it.
        const QString userB = signInFresh("b-history@example.test");
        QVERIFY(!userB.isEmpty());
        run(SupabaseService::addToHistory(userB, QVariantMap{{"id", "o-film"}, {"title", "Theirs"}, {"vj_id", 2}}));
        {
            HistoryScreenController theirs;
            QVERIFY(waitUntil([&] { return !theirs.loading(); }, 10000));
            QCOMPARE(theirs.count(), 1);
            QCOMPARE(theirs.rows().first().toMap().value("title").toString(), QStringLiteral("Theirs"));
        }
        run(AuthService::instance()->signOut());
        run(AuthService::instance()->signIn("a-history@example.test", "secret-pass-1"));

        // Removal asks, then deletes the row at the backend.
        HistoryScreenController again;
        QVERIFY(waitUntil([&] { return !again.loading(); }, 10000));
        QCOMPARE(again.count(), 1);
        again.remove(0);
        QCOMPARE(Messenger::instance()->lastDialog()->text,
                 QStringLiteral("Are you sure you want to remove \"Mine\" from your watch history?"));
        QCOMPARE(Messenger::instance()->lastDialog()->titleColor, Messenger::accent()); // an orange title
        answerNextDialog(1);
        // The removal may load the list again, so an empty list counts only once loading has
        // ended.
        QVERIFY(waitUntil([&] { return !again.loading() && again.count() == 0; }, 10000));
        QCOMPARE(run(SupabaseService::getHistory(userA)).size(), 1); // the row without a VJ stays
    }

    // A server that answers at most three rows at a time still gives the whole history with every
    // title's position, also when many titles share one time and when newer positions of titles
    // outside the history exist.
    void historyDoesNotDependOnARowCap()
    {
        const QString user = signInFresh("capped-history@example.test");
        QVERIFY(!user.isEmpty());
        Clock::setNowMs(QDateTime::currentMSecsSinceEpoch()); // one watched_at for all rows
        for (int i = 0; i < 7; ++i)
            run(SupabaseService::addToHistory(user, QVariantMap{{"id", QStringLiteral("c%1").arg(i)},
                                                                {"title", QStringLiteral("C%1").arg(i)},
                                                                {"vj_id", 1}, {"runtime", 100}}));
        Clock::reset();
        // c0 gets 60 seconds, c1 120 and so on up to 360 for c5, so each title has a different
        // number of minutes and a position given to the wrong title would show.
        for (int i = 0; i < 6; ++i) // c6 has none
            run(SupabaseService::savePlaybackPosition(user, QStringLiteral("c%1").arg(i), 60 * (i + 1)));
        // Saved last, so these five are the newest positions of the account. With three rows to an
        // answer, a single request for the latest positions would bring back none of the history's
        // titles.
        for (int i = 0; i < 5; ++i)
            run(SupabaseService::savePlaybackPosition(user, QStringLiteral("elsewhere-%1").arg(i), 30));

        // The cap is set only after the rows are written. Seven titles then need at least three
        // answers: 3, 3 and 1.
        m_server.setMaxRows(3);
        HistoryScreenController history;
        QVERIFY(waitUntil([&] { return !history.loading(); }, 10000));
        QVERIFY(!history.failed());
        QCOMPARE(history.count(), 7);
        QMap<QString, int> minutes;
        for (const QVariant &card : history.rows())
            minutes.insert(card.toMap().value("title").toString(), card.toMap().value("minutesWatched").toInt());
        // A title without a saved position reports -1, which keeps it apart from one watched for 0
        // minutes. The map ignores the order of the cards, since rows with the same time have no
        // fixed one, and seven different keys beside a count of 7 rule out a title listed twice.
        const QMap<QString, int> expected{{"C0", 1}, {"C1", 2}, {"C2", 3}, {"C3", 4}, {"C4", 5}, {"C5", 6}, {"C6", -1}};
        QCOMPARE(minutes, expected);
    }

    // An episode's history row belongs to its series, while the player saves the position under
    // the episode. The row shows and resumes the episode's position, never one saved under the
    // series id (here a film that happens to share it).
    void episodeRowUsesTheEpisodePosition()
    {
        const QString user = signInFresh("episode-history@example.test");
        QVERIFY(!user.isEmpty());
        const QVariantMap episode{{"id", "ep-7"}, {"title", "The Return"}, {"episode_number", 5}, {"season_number", 2}};
        const QVariantMap series{{"id", "s-3"},          {"title", "Long Road"}, {"vj_id", 4},
                                 {"runtime", 40},        {"content_type", "episode"},
                                 {"episode_data", episode}, {"episode_title", "The Return"},
                                 {"episode_number", 5},  {"season_number", 2}};
        run(SupabaseService::addToHistory(user, series));
        // The two positions are far apart so that the card tells which one was used: 1200 seconds
        // are 20 minutes, 50 percent of the 40 minute runtime, while the 60 seconds under the
        // series id would give 1 minute.
        run(SupabaseService::savePlaybackPosition(user, "s-3", 60));
        run(SupabaseService::savePlaybackPosition(user, "ep-7", 1200));

        HistoryScreenController history;
        QVERIFY(waitUntil([&] { return !history.loading(); }, 10000));
        QCOMPARE(history.count(), 1);
        const QVariantMap card = history.rows().first().toMap();
        QCOMPARE(card.value("title").toString(), QStringLiteral("Long Road"));
        QCOMPARE(card.value("episodeLine").toString(), QStringLiteral("S2 E5 \u2022 The Return"));
        QCOMPARE(card.value("minutesWatched").toInt(), 20);
        QCOMPARE(card.value("percent").toInt(), 50);
        history.open(0);
        QCOMPARE(Navigator::instance()->stack().last().props.value("content").toMap().value("resume_position").toInt(),
                 1200);
    }

    void watchlistRemoveAndUndo()
    {
        const QString userId = signInFresh("watchlist@example.test");
        const QVariantMap film{{"id", "w-film"}, {"title", "Saved"}, {"vj_id", 1}, {"vjs", QVariantMap{{"name", "VJ"}}}};
        run(SupabaseService::addToWatchlist(userId, film));
        WatchlistScreenController wl;
        QVERIFY(waitUntil([&] { return !wl.loading(); }, 10000));
        QCOMPARE(wl.count(), 1);
        QCOMPARE(wl.header(), QStringLiteral("1 Title Saved"));

        // As on the history page, nothing is deleted until the question is answered, so the
        // dialog's text can be read right after the call.
        wl.remove(0);
        QCOMPARE(Messenger::instance()->lastDialog()->text,
                 QStringLiteral("Are you sure you want to remove \"Saved\" from your watchlist?"));
        answerNextDialog(1);
        QVERIFY(waitUntil([&] { return wl.count() == 0; }, 10000));
        QCOMPARE(Messenger::instance()->lastSnackBar()->text, QStringLiteral("\"Saved\" removed from watchlist"));
        QCOMPARE(Messenger::instance()->lastSnackBar()->actionLabel, QStringLiteral("UNDO"));
        // Read from the server directly: the card's disappearance alone would not prove that the
        // row is deleted.
        QVERIFY(run(SupabaseService::getWatchlist(userId)).isEmpty());

        // Undo belongs to one particular message and is triggered by that message's id. It must
        // bring back the card and the row at the server, which the two counts below check
        // separately.
        Messenger::instance()->triggerSnackBarAction(Messenger::instance()->lastSnackBar()->id);
        QVERIFY(waitUntil([&] { return wl.count() == 1; }, 10000));
        QCOMPARE(Messenger::instance()->lastSnackBar()->text, QStringLiteral("\"Saved\" restored to watchlist"));
        QCOMPARE(run(SupabaseService::getWatchlist(userId)).size(), 1);
    }

    // Each removal takes away the card of its own title, however the cards moved meanwhile: a
    // removal that ends while an older one waits on a slow server, and a refresh while one runs.
    void watchlistRemovalsFollowTheirTitle()
    {
        const QString userId = signInFresh("watchlist-overlap@example.test");
        saveTitles(userId, "o", 4);
        WatchlistScreenController wl;
        QVERIFY(waitUntil([&] { return !wl.loading(); }, 10000));
        // Reads the ids from the cards as they stand at the time of the call, so the same helper
        // serves for the starting order and for each later state.
        auto ids = [&] {
            QStringList out;
            for (const auto &row : wl.rows())
                out << WatchlistScreenController::idOf(row);
            return out;
        };
        // The starting order is taken from the list itself, so the expectations below do not
        // depend on how the page sorts its cards.
        const QStringList start = ids();
        QCOMPARE(start.size(), 4);
        auto removeAnswered = [&](int index) {
            wl.remove(index);
            answerNextDialog(1);
        };

        // The second card's removal waits on the server; the first card's ends before it.
        m_server.addFault("/rest/v1/watchlist", 1, 0, 1500, false, false);
        // The fault delays one request by 1.5 seconds. The wait for index 1 in removingList()
        // makes sure that the first removal is under way before the second begins, so that the two
        // overlap as intended.
        removeAnswered(1);
        QVERIFY(waitUntil([&] { return wl.removingList() == QVariantList{1}; }));
        removeAnswered(0);
        QVERIFY(waitUntil([&] { return wl.count() == 3; }, 10000));
        QCOMPARE(ids(), start.mid(1));
        // The busy mark follows its card: with the first card gone, the one waiting at index 1 is
        // now at index 0. A removal that kept its old index would take away the wrong card when it
        // ends.
        QCOMPARE(wl.removingList(), QVariantList{0}); // still busy, now first
        QVERIFY(waitUntil([&] { return wl.count() == 2; }, 10000));
        QCOMPARE(ids(), start.mid(2));
        QVERIFY(wl.removingList().isEmpty());

        // A refresh while a removal waits: the removal's end leaves the refreshed cards alone.
        m_server.addFault("/rest/v1/watchlist", 1, 0, 1500, false, false);
        removeAnswered(0);
        QVERIFY(waitUntil([&] { return wl.removingList() == QVariantList{0}; }));
        // By now the cards are start[2] and start[3], and the removal of start[2] is waiting. The
        // refresh brings a list that already lacks it, so index 0 then belongs to start[3].
        wl.refresh();
        QVERIFY(waitUntil([&] { return ids() == start.mid(3); }, 10000)); // the server has deleted it already
        // saveTitles() makes the title the id in capitals, so o2 is announced as "O2". The text
        // names this very title, so the messages of the two earlier removals cannot satisfy the
        // wait.
        const QString removed = QStringLiteral("\"%1\" removed from watchlist").arg(start.at(2).toUpper());
        QVERIFY(waitUntil([&] { return Messenger::instance()->lastSnackBar()->text == removed; }, 10000));
        // Checked once more after the removal has reported its end, since that is the moment at
        // which it could take the remaining card away.
        QCOMPARE(ids(), start.mid(3));
        QVERIFY(wl.removingList().isEmpty());
    }

    void watchlistBulkRemovalGoesHighestFirst()
    {
        // Uses whichever account is signed in: the one left by the test above, or the demo account
        // when this test runs alone. Either may already have rows, so the counts below are
        // relative to n.
        const QString userId = BackendClient::instance()->auth()->currentUser()->id;
        saveTitles(userId, "b", 5);
        WatchlistScreenController wl;
        QVERIFY(waitUntil([&] { return !wl.loading(); }, 10000));
        const int n = wl.count();
        QVERIFY(n >= 5);
        QStringList before;
        for (const auto &row : wl.rows())
            before << row.value("movie_data").toMap().value("id").toString();
        // Entering the selection already marks the card it is given, so one toggle makes two: the
        // cards at 1 and 3.
        wl.enterSelection(1);
        wl.toggle(3);
        QCOMPARE(wl.title(), QStringLiteral("2 selected"));
        wl.removeSelected();
        QCOMPARE(Messenger::instance()->lastDialog()->text,
                 QStringLiteral("Are you sure you want to remove 2 items from your watchlist?"));
        answerNextDialog(1);
        QVERIFY(waitUntil([&] { return wl.count() == n - 2; }, 10000));
        QVERIFY(!wl.selectionMode());
        QCOMPARE(Messenger::instance()->lastSnackBar()->text, QStringLiteral("2 items removed from watchlist"));
        QStringList after;
        for (const auto &row : wl.rows())
            after << row.value("movie_data").toMap().value("id").toString();
        // The expected list drops the higher index first, because taking out the lower one moves
        // the rest up. From a, b, c, d, e this leaves a, c, e; with 1 taken out first, index 3
        // would hit e instead of d.
        before.removeAt(3);
        before.removeAt(1);
        QCOMPARE(after, before);
    }
};

QTEST_MAIN(WatchListsTest)
#include "tst_watch_lists.moc"
