// The details page's rules on plain values: episode titles and order, the merge of backend and TMDB
// records, header values, the share text, links of folder listings and the play guard.
#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QtQml/QQmlExtensionPlugin>

#include "core/mixins/PlayButtonLoadingMixin.h"
#include "core/navigation/Messenger.h"
#include "core/platform/AppConfig.h"
#include "core/services/catalogue/DirectoryResolver.h"
#include "core/services/watching/Episodes.h"
#include "core/utils/Coro.h"
#include "screens/details/UnifiedDetailsScreenController.h"
#include "widgets/ListWindow.h"

// Pulls the statically linked QML plugin into this executable. Nothing else here refers to it by
// name, so the linker could otherwise leave it out.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;
using Details = UnifiedDetailsScreenController;

namespace {
// A value that is present but null, as a JSON null arrives after conversion to QVariant. Rows
// using it differ from rows where the key is missing or the text is empty.
const QVariant null = QVariant::fromValue(nullptr);

// Folder indexes as an Apache server (a table) and nginx's autoindex (a <pre> block) write them.
QByteArray fixture(const char *name)
{
    // A fixture that can't be opened comes back as empty bytes, not as an error here. It still
    // shows up, because both rows that use fixtures expect a link.
    QFile file(QFINDTESTDATA(QStringLiteral("fixtures/") + QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}


} // namespace

// Qt Test calls the private slots in the order they are declared, and runs a test once per row of
// the _data slot that shares its name. Most checks call static functions of the controller on
// plain maps, so they need neither a page nor a network.
class DetailsRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        // The base ends in a slash, and the backdrop checks expect the size and the path to follow
        // it: base, then "w780", then "/b.jpg".
        AppConfig::instance().set(QStringLiteral("tmdb.imageBaseUrl"), QStringLiteral("https://img.test/t/p/"));
    }

    void episodeTitle_data()
    {
        QTest::addColumn<QVariantMap>("episode");
        QTest::addColumn<QString>("expected");
        // A title that already starts with "Episode 3" is kept as it stands, capitals included, so
        // the number isn't written twice.
        QTest::newRow("begins with the words, any case") << QVariantMap{{"episode_number", 3}, {"title", "EPISODE 3 - The Fall"}} << "EPISODE 3 - The Fall";
        QTest::newRow("other title") << QVariantMap{{"episode_number", 3}, {"title", "The Fall"}} << "Episode 3: The Fall";
        // A title that is nothing but the plain name gets the standard spelling, unlike the row
        // above that keeps its own capitals.
        QTest::newRow("exactly the plain name") << QVariantMap{{"episode_number", 3}, {"title", "episode 3"}} << "Episode 3";
        // "Untitled" in any case counts as no title, just like empty and null.
        QTest::newRow("untitled") << QVariantMap{{"episode_number", 3}, {"title", "UnTitled"}} << "Episode 3";
        QTest::newRow("empty title") << QVariantMap{{"episode_number", 3}, {"title", ""}} << "Episode 3";
        QTest::newRow("null title") << QVariantMap{{"episode_number", 3}, {"title", null}} << "Episode 3";
        // Without a number the episode counts as number 1.
        QTest::newRow("no number, no title") << QVariantMap{} << "Episode 1";
        QTest::newRow("number as text") << QVariantMap{{"episode_number", "12"}, {"title", "Finale"}} << "Episode 12: Finale";
    }
    void episodeTitle()
    {
        QFETCH(QVariantMap, episode);
        QFETCH(QString, expected);
        QCOMPARE(Details::episodeTitle(episode), expected);
    }

    void episodeOrder()
    {
        // The number 2 is stored as text and must still sort between 1 and 3. The null number (b)
        // and the missing one (e) go last, in the order they came in.
        const ContentRecordList in = {{{"id", "a"}, {"episode_number", 3}},
                                      {{"id", "b"}, {"episode_number", null}},
                                      {{"id", "c"}, {"episode_number", "2"}},
                                      {{"id", "d"}, {"episode_number", 1}},
                                      {{"id", "e"}}};
        QStringList ids;
        for (const auto &e : Episodes::sort(in))
            ids << e.value("id").toString();
        QCOMPARE(ids, (QStringList{"d", "c", "a", "b", "e"}));
    }

    // The episode and review columns: a window that only grows over its list, and starts over
    // with a new list.
    void listWindow()
    {
        ListWindow window;
        checkModel(&window);
        auto shown = [&] {
            QVariantList rows;
            for (int i = 0; i < window.rowCount(); ++i)
                rows << window.data(window.index(i), Qt::UserRole);
            return rows;
        };
        const QVariantList seven{1, 2, 3, 4, 5, 6, 7};
        window.setStep(3);
        window.setSource(seven);
        QCOMPARE(shown(), (QVariantList{1, 2, 3}));
        // With a step of 3, two calls take the window from 3 rows to all 7, the last one stopping
        // at the end of the list. After that grow() has nothing to add and returns false.
        QVERIFY(window.grow());
        QVERIFY(window.grow());
        QCOMPARE(shown(), seven);
        QVERIFY(window.complete());
        QVERIFY(!window.grow());
        window.setStep(1); // rows already shown stay
        QCOMPARE(window.count(), 7);

        window.setSource({});
        QCOMPARE(window.count(), 0);
        QVERIFY(!window.grow());
        // The step of 1 set above still applies, so a new list starts with a single row although
        // two are there.
        window.setSource({8, 9});
        QCOMPARE(shown(), (QVariantList{8}));
        window.setStep(5); // a larger first window shows what there is at once
        QCOMPARE(shown(), (QVariantList{8, 9}));
        // Rows are served under Qt::UserRole; the display role gives an invalid QVariant.
        QCOMPARE(window.data(window.index(0), Qt::DisplayRole), QVariant());
    }

    void mergeAndHeader_data()
    {
        QTest::addColumn<QVariantMap>("backend");
        QTest::addColumn<QVariantMap>("tmdb");
        QTest::addColumn<QString>("genres");
        QTest::addColumn<QString>("overview");
        const QVariantList action{QVariantMap{{"id", 28}, {"name", "Action"}}};
        // An empty list or empty text from the backend counts as absent, so the TMDB value fills
        // the gap. The next row asks the same of null.
        QTest::newRow("empty backend genres, empty overview")
            << QVariantMap{{"genres", QVariantList{}}, {"overview", ""}}
            << QVariantMap{{"genres", action}, {"overview", "From TMDB"}} << "Action" << "From TMDB";
        QTest::newRow("null backend genres and overview")
            << QVariantMap{{"genres", null}, {"overview", null}}
            << QVariantMap{{"genres", action}, {"overview", "From TMDB"}} << "Action" << "From TMDB";
        QTest::newRow("backend values win")
            << QVariantMap{{"genres", QVariantList{QVariantMap{{"name", "Drama"}}}}, {"overview", "Own"}}
            << QVariantMap{{"genres", action}, {"overview", "From TMDB"}} << "Drama" << "Own";
        QTest::newRow("no TMDB record") << QVariantMap{{"overview", "Own"}} << QVariantMap{} << "" << "Own";
    }
    void mergeAndHeader()
    {
        QFETCH(QVariantMap, backend);
        QFETCH(QVariantMap, tmdb);
        QFETCH(QString, genres);
        QFETCH(QString, overview);
        // The merged record goes in as the second argument with an empty first one, so the results
        // can come only from the merge.
        const auto details = Details::mergeDetails(backend, tmdb);
        QCOMPARE(Details::genresOf({}, details), genres);
        QCOMPARE(Details::overviewOf({}, details), overview);
    }

    void headerValues()
    {
        const QVariantMap details{{"name", "Show"}, {"backdrop_path", "/b.jpg"}, {"first_air_date", "2019-05-01"},
                                  {"vote_average", 7.5}};
        QCOMPARE(Details::headerTitleOf({}, details), QString("Show"));
        QCOMPARE(Details::headerTitleOf({}, {}), QString("Unknown"));
        QCOMPARE(Details::backdropOf({}, details), QString("https://img.test/t/p/w780/b.jpg"));
        // The first record is used when it has a value; the line above falls back to the second.
        QCOMPARE(Details::backdropOf({{"backdrop_path", "/own.jpg"}}, {}), QString("https://img.test/t/p/w780/own.jpg"));
        // The text "null" counts as no picture, so no address is built from it.
        QCOMPARE(Details::backdropOf({}, {{"backdrop_path", "null"}}), QString());
        // The first record's date is too short to hold a year. The result is empty and doesn't
        // fall back to the 2019 of the details.
        QCOMPARE(Details::yearOf({{"release_date", "20"}}, details), QString());
        QCOMPARE(Details::yearOf({}, details), QString("2019"));
        QCOMPARE(Details::ratingOf({}, details), QString("7.5"));
        // Genres may also be plain texts, not just maps with a name.
        QCOMPARE(Details::genresOf({{"genres", QVariantList{"Crime", "Drama"}}}, {}), QString("Crime, Drama"));
    }

    void overviewMore()
    {
        Details controller;
        // The limit lies between 120 and 121 characters: exactly 120 still counts as fully shown.
        controller.setContent({{"overview", QString(120, 'x')}});
        QVERIFY(!controller.overviewHasMore());
        Details longer;
        longer.setContent({{"overview", QString(121, 'x')}});
        QVERIFY(longer.overviewHasMore());
    }

    void shareText()
    {
        QCOMPARE(Details::shareTextOf({}, "", "https://t/x"), QString("Check this out: Movie/Series\nhttps://t/x"));
        // With neither link the line break stays at the end of the text.
        QCOMPARE(Details::shareTextOf({{"name", "Show"}}, "", ""), QString("Check this out: Show\n"));
        // The first link wins when both are given; the second is used when the first is empty, as
        // in the first check.
        QCOMPARE(Details::shareTextOf({{"title", "Film"}}, "https://v/1.mp4", "https://t/x"),
                 QString("Check this out: Film\nhttps://v/1.mp4"));
    }

    void listingLinks_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("expected"); // "" = none
        QTest::newRow("apache: first video, relative") << fixture("apache_index.html") << "http://h/shows/s01/"
                                                       << "http://h/shows/s01/E01%20Pilot.mkv";
        QTest::newRow("nginx: first video") << fixture("nginx_autoindex.html") << "https://h/shows/s01/" << "https://h/shows/s01/E02.mp4";
        // The last path part is replaced as in any relative link: "list" gives way to "a.mov" and
        // "dir/" stays.
        QTest::newRow("listing address without slash") << QByteArray("<a href='a.mov'>a</a>") << "http://h/dir/list"
                                                       << "http://h/dir/a.mov";
        // The first anchor has no href and is passed over without ending the search.
        QTest::newRow("absolute link unchanged") << QByteArray("<a>x</a><a href='https://cdn/x.mp4'>x</a>") << "http://h/d/"
                                                 << "https://cdn/x.mp4";
        // Endings are compared with their case, so neither link counts as a video.
        QTest::newRow("upper-case endings only") << QByteArray("<a href='A.MP4'>A</a><a href='B.Mkv'>B</a>") << "http://h/d/" << "";
        QTest::newRow("local file skipped") << QByteArray("<a href='file:///etc/x.mp4'>x</a><a href='ok.mp4'>ok</a>")
                                            << "http://h/d/" << "http://h/d/ok.mp4";
        QTest::newRow("data and ftp skipped") << QByteArray("<a href='data:video/mp4,AAAA.mp4'>x</a><a href='ftp://h/y.mp4'>y</a>")
                                              << "http://h/d/" << "";
        QTest::newRow("no host skipped") << QByteArray("<a href='///x.mkv'>x</a><a href='ok.mkv'>ok</a>")
                                         << "https://h/d/" << "https://h/d/ok.mkv";
        // The length is given because the data starts with a zero byte, where a constructor
        // without a length would stop and yield an empty array.
        QTest::newRow("not html") << QByteArray("\x00\x01 garbage", 11) << "http://h/d/" << "";
    }
    void listingLinks()
    {
        QFETCH(QByteArray, html);
        QFETCH(QString, listing);
        QFETCH(QString, expected);
        QCOMPARE(DirectoryResolver::firstVideoLink(html, QUrl(listing)).value_or(QString()), expected);
    }

    void playGuard()
    {
        // Drops messages of earlier tests, so the last snack bar read below comes from the failing
        // action.
        Messenger::instance()->clearHistory();
        QObject owner;
        int redraws = 0;
        PlayButtonLoadingMixin guard(&owner, [&] { ++redraws; });
        int runs = 0;
        auto action = [&]() -> QCoro::Task<> {
            ++runs;
            co_await Coro::delay(50);
        };
        // A QCoro task starts running when it is called, so the guard is already held here
        // although nothing has awaited the task yet.
        auto first = guard.playWithLoading(action, "7");
        QVERIFY(guard.isVideoLoading("7"));
        QVERIFY(!guard.isVideoLoading("8"));
        // Must be announced before the call that logs it; the test also fails if the message never
        // comes.
        QTest::ignoreMessage(QtInfoMsg, "Play action blocked - already loading");
        run(guard.playWithLoading(action, "7"));
        run(std::move(first));
        QCOMPARE(runs, 1);
        QVERIFY(!guard.isRunning());
        // One redraw when the guard is taken and one when it is released. The blocked second call
        // causes none.
        QCOMPARE(redraws, 2);

        // A failing action is reported and still releases the guard.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error during play: .*boom"));
        // The co_return is never reached, but it makes the lambda a coroutine. Without it the
        // exception would leave the call itself instead of travelling through the task.
        run(guard.playWithLoading([]() -> QCoro::Task<> { throw AppException("boom"); co_return; }, "9"));
        QVERIFY(!guard.isRunning());
        QVERIFY(Messenger::instance()->lastSnackBar()->text.startsWith("Failed to start video: "));
        QVERIFY(Messenger::instance()->lastSnackBar()->text.contains("boom"));
    }
};

// The test class is declared in this .cpp, so its moc output is included after it.
QTEST_MAIN(DetailsRulesTest)
#include "tst_details_rules.moc"
