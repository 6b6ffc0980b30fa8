// The details page's loading sequence, play and download actions and My List against the in-process stand-in
// backend (REST, auth, TMDB and its two file hosts).
#include "TestSupport.h"

#include <DevServer.h>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <QQmlEngine>
#include <QQuickView>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "core/backend/BackendClient.h"
#include "core/images/PersistentCachedImageProvider.h"
#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/platform/ConnectivityProbe.h"
#include "core/services/catalogue/DirectoryResolver.h"
#include "core/services/device/ConnectivityService.h"
#include "core/services/downloads/DownloaderService.h"
#include "core/services/gateway/SupabaseService.h"
#include "screens/details/DetailsLoader.h"
#include "screens/details/DownloadAction.h"
#include "screens/details/MyListToggle.h"
#include "screens/details/UnifiedDetailsScreenController.h"

// Makes the linker keep the statically linked QML module. Without it the tests that load
// UnifiedDetailsScreen.qml from qrc:/Navri would not find the page.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;
using navri::dev::DevServer;
using Details = UnifiedDetailsScreenController;

class DetailsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_serverDir;
    // Declared after m_serverDir so that it is destroyed first, while the directory it was started
    // on still exists.
    DevServer m_server;

    // Content and type are set before load(), which works from both. run() waits for the coroutine
    // to end, so the caller gets a controller whose loading sequence is over.
    static std::unique_ptr<Details> loaded(const QVariantMap &content, const QString &type)
    {
        auto c = std::make_unique<Details>();
        c->setContent(content);
        c->setMediaType(type);
        run(c->load());
        return c;
    }
    // Needs a signed-in user, since the result of currentUser() is dereferenced unchecked: call
    // signIn() first.
    static QString userId() { return BackendClient::instance()->auth()->currentUser()->id; }
    // Does nothing when a session is already there, so a test may call it whether it runs alone or
    // after others that signed in.
    static void signIn(DevServer &server)
    {
        if (!BackendClient::instance()->auth()->currentUser())
            run(SupabaseService::signIn(server.demoEmail(), server.demoPassword()));
    }
    // For a test that needs the signed-out state whatever session the tests before it left behind.
    static void signOut()
    {
        if (BackendClient::instance()->auth()->currentUser())
            run(SupabaseService::signOut());
    }
    // Gives an empty text when no snack bar has been shown, so waitUntil() can poll it before the
    // first one appears.
    static QString lastText() { return Messenger::instance()->lastSnackBar() ? Messenger::instance()->lastSnackBar()->text : QString(); }
    // An empty stack gives a default entry, so a check on its screen fails with a readable message
    // where last() on an empty list would abort the run.
    static Navigator::Entry top() { return Navigator::instance()->stack().isEmpty() ? Navigator::Entry() : Navigator::instance()->stack().last(); }
    // The texts in the order they were shown, which lets a test compare a whole exchange and so
    // also prove that nothing else was said.
    static QStringList texts()
    {
        QStringList out;
        for (const auto &bar : Messenger::instance()->history())
            out << bar.text;
        return out;
    }
    // Asks the backend, not the toggle under test, so a flag that changed without its write being
    // stored is noticed. Needs a signed-in user.
    static bool inWatchlist(const QString &id)
    {
        for (const auto &row : run(SupabaseService::getWatchlist(userId())))
            if (row.value("movie_id").toString() == id)
                return true;
        return false;
    }
    // The downloads setting for one test; the previous value comes back at the end of the scope.
    static auto downloadsSetting(const QString &value)
    {
        const QString key = QStringLiteral("downloads.enabled");
        const QString previous = AppConfig::instance().value(key);
        AppConfig::instance().set(key, value);
        // The guard restores the setting when it is destroyed, so the caller has to keep it in a
        // named variable; a discarded result would put the old value back at once. Key and value
        // are captured by copy because the guard outlives this function.
        return qScopeGuard([key, previous] { AppConfig::instance().set(key, previous); });
    }
    // The service is initialised again after the override is set, so that its own state follows
    // the new link state before the test goes on.
    static void setOnline(bool online)
    {
        ConnectivityProbe::instance()->setLinkOverrideForTesting(online);
        run(ConnectivityService::instance()->initialize());
    }

private slots:
    // The order matters: the data root is redirected before anything is stored, the server runs
    // before its configuration is written, and that configuration is loaded before the backend
    // service is initialised. A failure here makes Qt Test skip the test functions.
    void initTestCase()
    {
        useTemporaryDataRoot();
        QString error;
        QVERIFY2(m_server.start({m_serverDir.path(), 0, QStringLiteral("demo")}, &error), qPrintable(error));
        const QString ini = m_serverDir.filePath(QStringLiteral("navri.ini"));
        QVERIFY(m_server.writeAppConfig(ini));
        QVERIFY2(AppConfig::instance().loadFile(ini, &error), qPrintable(error));
        // Set after loadFile(), so the loaded file cannot replace it. It keeps the connectivity
        // probe on this machine.
        AppConfig::instance().set(QStringLiteral("connectivity.probeHost"), QStringLiteral("localhost"));
        run(SupabaseService::initialize());
        setOnline(true);
        QVERIFY(ConnectivityService::instance()->isConnected());
    }

    // Qt Test calls this before each test function and each data row. It lets the tests use
    // absolute numbers: a navigator depth of 0 means no page was opened, and a request count
    // covers the current test alone. The session and the backend's rows are left as they are.
    void init()
    {
        Navigator::instance()->resetForTesting();
        Messenger::instance()->clearHistory();
        m_server.resetRequestCounts();
    }

    // Loading: which TMDB lookups run, the More Like This row, seasons and episodes.
    void movieWithoutVj()
    {
        auto c = loaded({{"id", "13"}, {"title", "Anything"}}, "movie");
        QVERIFY(!c->loading());
        // Exactly one request: a second one would mean that the loading sequence repeats its
        // lookup.
        QCOMPARE(m_server.requestCount("/3/movie/910013"), 1);
        QVERIFY(!c->details().value("credits").isNull()); // TMDB part merged in
        QVERIFY(c->moreLikeThis().isEmpty());
        QVERIFY(c->videoUrl().startsWith(m_server.baseUrl()));
    }

    void vjMovieFoundByTitle()
    {
        // Only the id is passed in, so the title to search for has to come from the record that
        // load() gets.
        auto c = loaded({{"id", "44"}}, "movie");
        QVERIFY(m_server.requestCount("/3/search/movie") >= 1);
        QVERIFY(!c->details().value("credits").isNull());
        const auto more = c->moreLikeThis();
        // The row holds between one and ten titles, and the loop below checks that the film itself
        // is not among them.
        QVERIFY(!more.isEmpty() && more.size() <= 10);
        for (const auto &r : more)
            QVERIFY(r.value("id").toString() != "44");
    }

    void seriesSeasons()
    {
        // A series without seasons: there is no season to ask episodes for, so the request itself
        // must be missing, not just its result.
        auto none = loaded({{"id", "1012"}}, "series");
        QVERIFY(none->seasons().isEmpty());
        QVERIFY(none->episodes().isEmpty());
        QCOMPARE(m_server.requestCount("/rest/v1/episodes"), 0);

        auto c = loaded({{"id", "1002"}}, "series");
        // The labels have two spaces before the number, and the comparison is exact.
        QCOMPARE(c->seasonLabels(), (QStringList{"Season  1", "Season  2", "Season  3"}));
        QCOMPARE(c->selectedSeason(), 0);
        QCOMPARE(c->episodes().size(), 4);
        QCOMPARE(c->episodeTitleAt(0), QString("Episode 1"));
        // The argument is a position in seasons(), not a season number. Position 2 is the entry
        // labelled "Season  3", while its first episode carries season_number 1, so neither value
        // can be worked out from the other.
        run(c->loadEpisodes(2));
        QCOMPARE(c->selectedSeason(), 2);
        QCOMPARE(c->episodes().first().value("season_number").toInt(), 1);
    }

    // Movie play: the history row is written before the player opens with its arguments.
    void moviePlay()
    {
        // The history row is stored for a user, so playing has to happen in a session here.
        signIn(m_server);
        setOnline(false); // the title Play does not look at connectivity
        auto c = loaded({{"id", "1"}, {"title", "First"}}, "movie");
        // The expected address is read straight from the service, so the check below does not
        // depend on what the controller loaded.
        const QString url = *run(SupabaseService::getMovieVideoUrlById("1"));
        run(c->playTitle());
        // Back online before the first check: a failing QCOMPARE leaves the function at once, and
        // the tests after it would then run offline.
        setOnline(true);
        const auto entry = top();
        QCOMPARE(entry.screen, QString("VideoPlayerPage"));
        QCOMPARE(entry.props.value("videoUrl").toString(), url);
        QCOMPARE(entry.props.value("title").toString(), QString("First"));
        QCOMPARE(entry.props.value("contentId").toString(), QString("1"));
        QCOMPARE(entry.props.value("contentType").toString(), QString("movie"));
        // The key must be missing altogether, not present with a zero.
        QVERIFY(!entry.props.contains("startPosition"));
        QVERIFY(entry.props.value("contentData").toMap().value("backdrop_url").toString().endsWith("w1280/backdrop_m1.jpg"));
        const auto history = run(SupabaseService::getHistory(userId()));
        // Checked before first() is called, which must not be used on an empty list.
        QVERIFY(!history.isEmpty());
        const QVariantMap row = history.first().value("movie_data").toMap();
        QCOMPARE(row.value("id").toString(), QString("1"));
        QCOMPARE(row.value("content_type").toString(), QString("movie"));
        QVERIFY(!c->guard().isRunning());
    }

    void moviePlayFailures()
    {
        signIn(m_server);
        // A failing history write keeps the player closed.
        auto c = loaded({{"id", "1"}, {"title", "First"}}, "movie");
        m_server.addFault("/rest/v1/history", 1, 500, 0, false, false);
        // Has to be registered before the call that logs the warning. It is a check as well: Qt
        // Test fails the function if the message never comes.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error during play:"));
        run(c->playTitle());
        // init() emptied the stack, so 0 shows that the player was not opened.
        QCOMPARE(Navigator::instance()->depth(), 0);
        QVERIFY(lastText().startsWith("Failed to start video: "));

        // An empty "video_url" is not replaced by "videolink_url".
        auto alt = loaded({{"id", "15"}}, "movie");
        run(alt->playTitle());
        QCOMPARE(lastText(), QString("No video URL found for this movie."));
        QCOMPARE(Navigator::instance()->depth(), 0);
    }

    // Episode rows: the listing on the open host resolves to its first video file; upper-case only
    // endings do not count; offline shows the dialog.
    void episodePlay()
    {
        auto c = loaded({{"id", "1002"}, {"title", "Echoes"}}, "series");
        run(c->loadEpisodes(2));
        // The selected season is kept to compare with the one handed to the player: the season
        // data must be that of the list the row was in.
        const QVariantMap season = c->seasons().at(2);
        run(c->playEpisodeAt(0));
        auto entry = top();
        QCOMPARE(entry.screen, QString("VideoPlayerPage"));
        const QString url = entry.props.value("videoUrl").toString();
        QVERIFY2(url.startsWith(m_server.baseUrl() + "/public/series/") && url.endsWith("S01E01.mp4"), qPrintable(url));
        QCOMPARE(entry.props.value("title").toString(), QString("Echoes - Episode 1"));
        QCOMPARE(entry.props.value("contentData").toMap().value("season_data").toMap().value("id"), season.value("id"));

        // The fourth row's folder has no file that counts as a video. The depth of 1 below is the
        // player opened by the first row, so this press added nothing.
        run(c->playEpisodeAt(3));
        QCOMPARE(lastText(), QString("No video file found in directory!"));
        QCOMPARE(Navigator::instance()->depth(), 1);

        setOnline(false);
        // run() returns although the dialog is still open, so the play does not wait for the
        // answer. The connection is restored before the dialog is answered because "Check Again"
        // looks at it anew.
        run(c->playEpisodeAt(0));
        QVERIFY(waitUntil([] { return !Messenger::instance()->openDialogs().isEmpty(); }, 2000));
        setOnline(true);
        Messenger::instance()->answerDialog(Messenger::instance()->openDialogs().first(), 0); // "Check Again"
        QVERIFY(waitUntil([] { return lastText() == "Internet connection restored!"; }, 3000));
        // "Check Again" reports the connection but does not resume the play: the depth is still
        // that of the first player.
        QCOMPARE(Navigator::instance()->depth(), 1);
    }

    // A folder address without its trailing slash: the media host redirects it (301) to the
    // slash form, as common web servers do, and the listed names are files of that folder.
    void directoryAddressWithoutSlash()
    {
        auto c = loaded({{"id", "1002"}, {"title", "Echoes"}}, "series");
        run(c->loadEpisodes(2));
        run(c->playEpisodeAt(0));
        const QString file = top().props.value("videoUrl").toString();
        // Cuts the address before its last slash: ".../series/x/S01E01.mp4" becomes
        // ".../series/x". Resolving a listed name against that form would replace "x" and give
        // ".../series/S01E01.mp4", so the full comparison below shows whether the redirected
        // address was used as the base.
        const QString folder = file.left(file.lastIndexOf('/'));
        QVERIFY2(folder.startsWith(m_server.baseUrl() + "/public/series/"), qPrintable(folder));
        QCOMPARE(run(DirectoryResolver::resolveVideoFromDirectory(folder)), std::optional<QString>(file));
    }

    void directoryNotFound()
    {
        // A folder that does not exist gives no value, as opposed to an empty text or an
        // exception.
        QCOMPARE(run(DirectoryResolver::resolveVideoFromDirectory(m_server.baseUrl() + "/public/no-such-folder/")),
                 std::optional<QString>());
    }

    void firstEpisodeRecordsFirstSeason()
    {
        signIn(m_server);
        auto c = loaded({{"id", "1002"}}, "series");
        run(c->loadEpisodes(2)); // another season selected
        // On a series the title's Play button starts an episode, and it does so without a row
        // having been chosen.
        run(c->playTitle());
        const auto entry = top();
        QCOMPARE(entry.screen, QString("VideoPlayerPage"));
        // The content passed in has no title, so the word "Series" takes its place. With the title
        // "Echoes", as in episodePlay(), the same part reads "Echoes".
        QCOMPARE(entry.props.value("title").toString(), QString("Series - Episode 1"));
        // The player's arguments and the history row must both name the first season, although
        // position 2 is the one selected.
        const QVariant firstSeasonId = c->seasons().first().value("id");
        QCOMPARE(entry.props.value("contentData").toMap().value("season_data").toMap().value("id"), firstSeasonId);
        // Rows written by earlier tests for the same user may still be there, so this relies on
        // getHistory() giving the newest first.
        const QVariantMap row = run(SupabaseService::getHistory(userId())).first().value("movie_data").toMap();
        QCOMPARE(row.value("content_type").toString(), QString("episode"));
        // Compared as text, so it does not matter whether the id comes back from the backend as
        // another number type.
        QCOMPARE(row.value("season_data").toMap().value("id").toString(), firstSeasonId.toString());
    }

    // My List with its undo, signed out; likes.
    void myList()
    {
        // Tests before this one may have left a session, and the refusal is only given without
        // one.
        signOut();
        auto c = loaded({{"id", "2"}, {"title", "Second"}}, "movie");
        run(c->toggleMyList());
        QCOMPARE(lastText(), QString("Please log in to manage your watchlist"));
        QVERIFY(!c->inMyList());

        signIn(m_server);
        // Reads the rows stored by the backend, so that each step checks both the page's flag and
        // what was really saved.
        auto inList = [&] {
            for (const auto &row : run(SupabaseService::getWatchlist(userId())))
                if (row.value("movie_id").toString() == "2")
                    return true;
            return false;
        };
        run(c->toggleMyList());
        QCOMPARE(lastText(), QString("Added to My List"));
        QVERIFY(c->inMyList());
        QVERIFY(inList());
        // The action runs its write on its own and hands back nothing to wait for, hence the
        // polling for its message before the flag and the rows are checked.
        Messenger::instance()->triggerSnackBarAction(Messenger::instance()->lastSnackBar()->id); // "UNDO"
        QVERIFY(waitUntil([] { return lastText() == "Removed from My List"; }, 5000));
        QCOMPARE(Messenger::instance()->lastSnackBar()->color, QColor(0xFF1B5E20));
        QVERIFY(!c->inMyList());
        QVERIFY(!inList());

        // A failing write offers "RETRY" and keeps the flag.
        m_server.addFault("/rest/v1/watchlist", 1, 500, 0, false, false);
        run(c->toggleMyList());
        QCOMPARE(lastText(), QString("Failed to update watchlist. Please try again."));
        QCOMPARE(Messenger::instance()->lastSnackBar()->actionLabel, QString("RETRY"));
        QVERIFY(!c->inMyList());

        // A like takes the place of the dislike before it, so the two flags are not set together.
        // A second like then takes the first one back.
        c->dislike();
        c->like();
        QVERIFY(c->liked() && !c->disliked());
        c->like();
        QCOMPARE(lastText(), QString("Like removed"));
    }
    // The My List part without a page: a remove offers the undo that puts the title back, "RETRY"
    // repeats a failed write, and a part gone while its write is in flight shows nothing.
    void myListToggleAlone()
    {
        signIn(m_server);
        const QVariantMap title{{"id", "3"}, {"title", "Third"}};
        MyListToggle toggle;
        // Connected before setTitle(), so a signal sent from there would be counted too.
        QSignalSpy changed(&toggle, &MyListToggle::changed);
        toggle.setTitle(title);
        // Starts from a list without title 3, so the first toggle adds it and the second removes
        // it.
        run(toggle.toggle());
        QVERIFY(toggle.inMyList() && inWatchlist("3"));
        run(toggle.toggle());
        QCOMPARE(lastText(), QString("Removed from My List"));
        QVERIFY(!toggle.inMyList() && !inWatchlist("3"));
        QCOMPARE(Messenger::instance()->lastSnackBar()->actionLabel, QString("UNDO"));
        Messenger::instance()->triggerSnackBarAction(Messenger::instance()->lastSnackBar()->id);
        QVERIFY(waitUntil([] { return lastText() == "Restored to My List"; }, 5000));
        QVERIFY(toggle.inMyList() && inWatchlist("3"));
        // One signal each for the add, the remove and the undo; setTitle() sends none.
        QCOMPARE(changed.count(), 3);

        // The fault is used up by a single request. The title is in the list at this point, so it
        // is a remove that fails, flag and row both stay, and "RETRY" then gets through with the
        // same remove.
        m_server.addFault("/rest/v1/watchlist", 1, 500, 0, false, false);
        run(toggle.toggle());
        QCOMPARE(lastText(), QString("Failed to update watchlist. Please try again."));
        QVERIFY(toggle.inMyList() && inWatchlist("3"));
        Messenger::instance()->triggerSnackBarAction(Messenger::instance()->lastSnackBar()->id); // "RETRY"
        QVERIFY(waitUntil([] { return lastText() == "Removed from My List"; }, 5000));
        QVERIFY(!toggle.inMyList() && !inWatchlist("3"));

        auto gone = std::make_unique<MyListToggle>();
        gone->setTitle(title);
        Messenger::instance()->clearHistory();
        auto pending = gone->toggle();
        // The toggle is destroyed between the start of its coroutine and its end, so what still
        // runs must not touch the object or announce a result for it. The history was cleared
        // before the start, so any text at all would show up.
        gone.reset();
        run(std::move(pending));
        QCOMPARE(texts(), QStringList());
        // The write in flight may have stored the title although its toggle is gone; this leaves
        // the list without it.
        run(SupabaseService::removeFromWatchlist(userId(), "3"));
    }

    // What an episode row hands to the download service, with its fallbacks.
    void episodeDownloadRequest_data()
    {
        QTest::addColumn<QVariantMap>("content");
        QTest::addColumn<QVariantMap>("episode");
        QTest::addColumn<QVariantList>("expected"); // title, thumbnail, series, season, episode
        // An invalid variant stands for "no value" in the expected list; the test turns it into
        // std::nullopt.
        const QVariant none;
        // The episode's own title and picture win over those of the series. The episode number
        // arrives as the text "5" and must come out as the number 5.
        QTest::newRow("full") << QVariantMap{{"title", "Echoes"}, {"thumbnail_url", "http://h/s.jpg"}}
                              << QVariantMap{{"title", "Pilot"}, {"thumbnail_url", "http://h/e.jpg"},
                                             {"season_number", 2}, {"episode_number", "5"}}
                              << QVariantList{"Pilot", "http://h/e.jpg", "Echoes", 2, 5};
        // A null title counts as missing: the series goes on to "name" and the episode to the word
        // "Episode". The picture comes from the series. A season number of "x" is not a number and
        // an absent episode number has no default, so both stay without a value.
        QTest::newRow("fallbacks") << QVariantMap{{"title", QVariant::fromValue(nullptr)}, {"name", "Named"},
                                                  {"thumbnail_url", "http://h/s.jpg"}}
                                   << QVariantMap{{"title", QVariant::fromValue(nullptr)}, {"season_number", "x"}}
                                   << QVariantList{"Episode", "http://h/s.jpg", "Named", none, none};
        // With nothing to go on, the picture is an empty text while the series title, season and
        // episode have no value.
        QTest::newRow("nothing") << QVariantMap{} << QVariantMap{} << QVariantList{"Episode", "", none, none, none};
    }
    void episodeDownloadRequest()
    {
        QFETCH(QVariantMap, content);
        QFETCH(QVariantMap, episode);
        QFETCH(QVariantList, expected);
        // The request is built by a static function, so these rows need neither a loaded page nor
        // the backend.
        const auto r = Details::episodeDownloadRequest(content, episode);
        QCOMPARE(r.title, expected.at(0).toString());
        QCOMPARE(r.type, QString("episode"));
        QCOMPARE(r.thumbnail, expected.at(1).toString());
        QCOMPARE(r.seriesTitle, expected.at(2).isValid() ? std::optional<QString>(expected.at(2).toString()) : std::nullopt);
        QCOMPARE(r.seasonNumber, expected.at(3).isValid() ? std::optional<int>(expected.at(3).toInt()) : std::nullopt);
        QCOMPARE(r.episodeNumber, expected.at(4).isValid() ? std::optional<int>(expected.at(4).toInt()) : std::nullopt);
        QCOMPARE(Details::titleDownloadRequest({}, "movie").title, QString("Movie"));
    }

    // With downloads off (the default: the setting not set) every start ends in the service's
    // refusal and clears its flag; offline starts nothing; a row's flag is its own.
    void downloadRefused()
    {
        const auto restore = downloadsSetting(QString());
        QVERIFY(!DownloaderService::downloadsEnabled());
        auto c = loaded({{"id", "1"}, {"title", "First"}}, "movie");
        QVERIFY(c->canDownload());
        QTest::ignoreMessage(QtDebugMsg, "Downloads are not supported on Windows platform");
        run(c->downloadTitle());
        // The whole history is compared: the start is announced first and the refusal follows it.
        QCOMPARE(texts(), (QStringList{"Starting download: First",
                                       "Download failed: Downloads are not supported on Windows platform"}));
        QCOMPARE(Messenger::instance()->lastSnackBar()->color, Messenger::failure());
        QVERIFY(!c->downloading());

        Messenger::instance()->clearHistory();
        setOnline(false);
        run(c->downloadTitle());
        setOnline(true);
        // The cleared history holds this one text, so the start was not even announced.
        QCOMPARE(texts(), QStringList{"No internet connection. Please check your network and try again."});
        QCOMPARE(Messenger::instance()->lastSnackBar()->icon, QString("wifi_off"));
        QVERIFY(!c->downloading());

        auto series = loaded({{"id", "1002"}, {"title", "Echoes"}}, "series");
        QVERIFY(!series->canDownload());
        const QString first = series->episodes().at(0).value("id").toString();
        const QString second = series->episodes().at(1).value("id").toString();
        Messenger::instance()->clearHistory();
        QTest::ignoreMessage(QtDebugMsg, "Downloads are not supported on Windows platform");
        auto started = series->downloadEpisodeAt(0); // runs up to its first wait
        // The flag is set before the coroutine first waits, so the row shows its progress as soon
        // as the button is pressed.
        QVERIFY(series->isEpisodeDownloading(first));
        QVERIFY(!series->isEpisodeDownloading(second));
        run(std::move(started));
        // The row's entry is removed when the start ends; it does not stay behind as false.
        QVERIFY(series->episodeDownloading().isEmpty());
        QCOMPARE(lastText(), QString("Episode download failed: Downloads are not supported on Windows platform"));
    }

    // The download part without a page, against the service's refusal: a press while a start of the
    // same button is in flight does nothing, a series has no button of its own but each episode
    // row does, and a part gone during a start shows nothing more.
    void downloadActionAlone()
    {
        const auto restore = downloadsSetting(QString());
        const QString refusal = QStringLiteral("Downloads are not supported on Windows platform");
        DownloadAction action;
        QSignalSpy changed(&action, &DownloadAction::changed);
        action.setTitle({{"id", "1"}, {"title", "First"}}, "movie");
        QTest::ignoreMessage(QtDebugMsg, qPrintable(refusal));
        auto first = action.downloadTitle();
        QVERIFY(action.downloading());
        // Ends at once, because the start held in "first" is still in flight. That one is finished
        // afterwards.
        run(action.downloadTitle());
        run(std::move(first));
        QVERIFY(!action.downloading());
        // One signal when the download starts and one when it ends. The ignored press adds none,
        // nor does setTitle(), which the spy was already watching.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(texts().count("Starting download: First"), 1);

        // The loader is used without a controller to get real episode records to hand over.
        DetailsLoader loader;
        run(loader.load({{"id", "1002"}}, "series"));
        QVERIFY(loader.episodes().size() >= 2);
        const ContentRecord episode = loader.episodes().at(0);
        const QString id = episode.value("id").toString();
        action.setTitle({{"id", "1002"}, {"title", "Echoes"}}, "series");
        QVERIFY(!action.canDownload());
        Messenger::instance()->clearHistory();
        QTest::ignoreMessage(QtDebugMsg, qPrintable(refusal));
        auto row = action.downloadEpisode(episode);
        // The map holds the one row in flight and nothing for the others, which the next check
        // confirms from the other side.
        QCOMPARE(action.episodeDownloading(), (QVariantMap{{id, true}}));
        QVERIFY(!action.isEpisodeDownloading(loader.episodes().at(1).value("id").toString()));
        run(action.downloadEpisode(episode));
        run(std::move(row));
        QVERIFY(action.episodeDownloading().isEmpty());
        // The history was cleared before the two presses, so a count of 1 shows that the second
        // one was ignored.
        QCOMPARE(texts().filter(QRegularExpression("^Starting download: ")).size(), 1);
        QCOMPARE(lastText(), "Episode download failed: " + refusal);

        auto gone = std::make_unique<DownloadAction>();
        gone->setTitle({{"id", "1"}, {"title", "First"}}, "movie");
        Messenger::instance()->clearHistory();
        auto pending = gone->downloadTitle();
        gone.reset();
        run(std::move(pending));
        // The start is announced before the first wait, while the object still exists. The refusal
        // comes after it is gone and must not be shown.
        QCOMPARE(texts(), QStringList{"Starting download: First"});
    }

    // With downloads on, the film's file comes from the media host and lands in the downloads list.
    void downloadStarted()
    {
        const auto restore = downloadsSetting(QStringLiteral("true"));
        auto c = loaded({{"id", "1"}, {"title", "First"}}, "movie");
        const QString url = *run(SupabaseService::getMovieVideoUrlById("1"));
        run(c->downloadTitle());
        // The prefix fits "Download complete: ..." and also a "Download failed: ..." text, but not
        // "Starting download: ...". A failure thus ends the wait early and is shown by the
        // comparison below, without running into the 30 seconds.
        QVERIFY(waitUntil([] { return lastText().startsWith("Download "); }, 30000));
        QCOMPARE(lastText(), QString("Download complete: First"));
        QVERIFY(!c->downloading());
        QVariantMap stored;
        // Found by its address, since the list may hold other downloads. Without a match the
        // record stays empty and the title check fails.
        for (const auto &record : run(DownloaderService::getLocalDownloads()))
            if (record.value("url").toString() == url)
                stored = record;
        QCOMPARE(stored.value("title").toString(), QString("First"));
        QCOMPARE(stored.value("type").toString(), QString("movie"));
        QVERIFY(stored.value("fileExists").toBool());
        QVERIFY(stored.value("currentFileSize").toLongLong() > 0);
    }

    // The page as drawn (saved as pictures to look at): a movie, and a series with its seasons and
    // episodes, where Enter on a focused episode row plays it.
    void pagePicture_data()
    {
        QTest::addColumn<QVariantMap>("content");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QSize>("size");
        QTest::newRow("movie") << QVariantMap{{"id", "1"}} << "movie" << QSize(1280, 800);
        QTest::newRow("series") << QVariantMap{{"id", "1002"}, {"title", "Echoes of Varuna Bay"}} << "series"
                                << QSize(900, 1400);
    }
    void pagePicture()
    {
        QFETCH(QVariantMap, content);
        QFETCH(QString, type);
        QFETCH(QSize, size);
        QQuickView view;
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(size);
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        // Registered before setSource(), so that pictures requested while the page is created find
        // their provider. The engine takes ownership of it.
        view.engine()->addImageProvider(PersistentCachedImageProvider::providerId(), new PersistentCachedImageProvider());
        // Must come before setSource(): initial properties are applied when the root object is
        // created.
        view.setInitialProperties({{"content", content}, {"mediaType", type}});
        view.setSource(QUrl(QStringLiteral("qrc:/Navri/screens/details/UnifiedDetailsScreen.qml")));
        QVERIFY2(view.rootObject(), qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
        view.show();
        auto *c = view.rootObject()->findChild<Details *>(QStringLiteral("detailsController"));
        QVERIFY(c);
        QVERIFY(waitUntil([&] { return !c->loading(); }, 15000));
        QTest::qWait(1500); // pictures from the cache
        // Pictures are saved only when this variable names a directory. The names come from the
        // data row's type: details_movie.png and details_series.png.
        const QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(view.grabWindow().save(dir + QStringLiteral("/details_%1.png").arg(type)));
        }
        if (type != QLatin1String("series"))
            return;
        QCOMPARE(c->episodes().size(), 4);
        // Row names count from 0, so episodeRow1 is the second row, and the player's title below
        // ends in "Episode 2".
        auto *row = findItem(view.rootObject(), QStringLiteral("episodeRow1"));
        QVERIFY(row);
        // The key event goes to the window, which passes it to the item with active focus. Without
        // this line the row would not get it.
        row->forceActiveFocus();
        QTest::keyClick(&view, Qt::Key_Return);
        QVERIFY(waitUntil([] { return top().screen == QLatin1String("VideoPlayerPage"); }, 10000));
        QCOMPARE(top().props.value("title").toString(), QString("Echoes of Varuna Bay - Episode 2"));
    }

    // A season of hundreds of episodes: the page makes rows a window at a time as the view nears
    // their end, never all at once, and scrolling down reaches every one.
    void longSeasonRowsComeAsTheViewScrolls()
    {
        const QString seriesId = QStringLiteral("1003");
        // value(0) gives an empty record if the series has no season, which the check on the next
        // line catches.
        QVariant seasonId = loaded({{"id", seriesId}}, "series")->seasons().value(0).value("id");
        QVERIFY(seasonId.isValid());
        const int added = 300;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("longSeason"));
            db.setDatabaseName(m_serverDir.filePath(QStringLiteral("navri-devserver.sqlite")));
            QVERIFY(db.open());
            QSqlQuery insert(db);
            QVERIFY(insert.prepare(QStringLiteral(
                "INSERT INTO episodes (id, season_id, title, episode_number, season_number, video_url, published) "
                "VALUES (?, ?, ?, ?, 1, 'https://example.invalid/e.mp4', 1)")));
            // One transaction for the 300 rows: the server sees all of them or none, and the file
            // is not synced once per row.
            db.transaction();
            for (int i = 0; i < added; ++i) {
                // Values are bound by position, in the order of the columns above. With i from 0
                // to 299 the ids run from 900000 to 900299 and the episode numbers from 1000 to
                // 1299.
                insert.addBindValue(900000 + i);
                insert.addBindValue(seasonId);
                insert.addBindValue(QStringLiteral("Long %1").arg(i));
                insert.addBindValue(1000 + i);
                QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
            }
            QVERIFY(db.commit());
        }
        // Called after the block has ended, because the QSqlDatabase and QSqlQuery objects must be
        // gone before their connection is removed; Qt warns about a connection still in use
        // otherwise.
        QSqlDatabase::removeDatabase(QStringLiteral("longSeason"));

        QQuickView view;
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1280, 800);
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
        view.engine()->addImageProvider(PersistentCachedImageProvider::providerId(), new PersistentCachedImageProvider());
        view.setInitialProperties({{"content", QVariantMap{{"id", seriesId}}}, {"mediaType", "series"}});
        view.setSource(QUrl(QStringLiteral("qrc:/Navri/screens/details/UnifiedDetailsScreen.qml")));
        QVERIFY(view.rootObject());
        view.show();
        auto *c = view.rootObject()->findChild<Details *>(QStringLiteral("detailsController"));
        QVERIFY(waitUntil([&] { return !c->loading(); }, 15000));
        const int total = int(c->episodes().size());
        // At least the 300 added rows; episodes the season already had come on top, so later
        // checks use the total and not the constant.
        QVERIFY(total >= added);
        QQuickItem *list = findItem(view.rootObject(), QStringLiteral("episodeList"));
        QVERIFY(list);
        auto rows = [&] { // the rows made, less the repeater that makes them
            return int(list->childItems().size()) - 1;
        };
        QTest::qWait(200);
        const int first = rows();
        // At most 80 of 300 or more rows at the start shows that they are not all made at once,
        // and more than 0 that the list has begun to fill.
        QVERIFY2(first > 0 && first <= 80, qPrintable(QString::number(first)));

        QQuickItem *page = findItem(view.rootObject(), QStringLiteral("detailsPage"));
        QVERIFY(page);
        // The content grows as rows are made, so the bottom is worked out again on each pass, and
        // each jump there brings the view near the end of the rows made so far. The limit of 200
        // passes ends the loop if rows stop coming, and the comparison after it then fails.
        for (int i = 0; i < 200 && rows() < total; ++i) {
            const qreal bottom = page->property("contentHeight").toReal() - page->height();
            // Content shorter than the page would give a negative position, for example 500 - 800
            // = -300, so 0 is the lower limit.
            page->setProperty("contentY", std::max<qreal>(0, bottom));
            QTest::qWait(20);
        }
        QCOMPARE(rows(), total);
        QVERIFY(findItem(view.rootObject(), QStringLiteral("episodeRow%1").arg(total - 1)));
    }
};

// Creates the GUI application object that the QQuickView tests need. The .moc file has to be
// included after the class because its Q_OBJECT stands in a source file, not a header.
QTEST_MAIN(DetailsTest)
#include "tst_details.moc"
