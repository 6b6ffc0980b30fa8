// The search screen's rules without a window: the local filters, the table by type, the year
// list, the summary line and the shown sections, the debounce, failures, opening a title, and
// overlapping searches (with fake sources and against the stand-in with a delayed reply).
#include "TestSupport.h"

#include <DevServer.h>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

#include "core/AppException.h"
#include "core/cache/UnifiedCacheManager.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/utils/Clock.h"
#include "core/utils/Coro.h"
#include "screens/SearchScreenController.h"

Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;
using Search = SearchScreenController;

namespace {

QVariantMap row(int id, const QVariantMap &fields)
{
    QVariantMap m = fields;
    m.insert("id", id);
    return m;
}

// Rows of every shape the filters meet.
QVariantList fixtureRows()
{
    return {
        row(1, {{"title", "Dark Harbour"}, {"description", "A storm."}, {"vj_id", 3}, {"genre_ids", QVariantList{28, 12}},
                {"release_date", "2021-04-01"}}),
        row(2, {{"title", "Quiet"}, {"description", "Nothing like the harbour lights."}, {"vj_id", 4},
                {"genre_ids", QVariantList{"28"}}, {"release_date", "2019-01-01"}}),
        row(3, {{"title", "Open Sea"}, {"overview", "a harbour tale"}, {"vj_id", "3"}, {"genre_ids", QVariantList{"18"}},
                {"release_date", QVariant()}}),
        row(4, {{"title", "Fields"}, {"description", "Wheat."}, {"overview", "harbour again"}, {"vj_id", 3},
                {"release_date", "2021-12-31"}}),
        row(5, {{"description", "No title, HARBOUR inside."}, {"vj_id", 5}, {"genre_ids", "28"},
                {"release_date", 2021}}),
        row(6, {{"title", "Overview Null"}, {"description", QVariant()}, {"overview", "by the harbour"}, {"vj_id", 3},
                {"genre_ids", QVariantList{28.0}}, {"release_date", "2021"}}),
    };
}

QList<int> ids(const QVariantList &rows)
{
    QList<int> out;
    for (const QVariant &r : rows)
        out << r.toMap().value("id").toInt();
    return out;
}

QCoro::Task<QVariantList> ready(QVariantList list) { co_return list; }
QCoro::Task<QVariantList> failing(QString message)
{
    throw AppException(message);
    co_return QVariantList();
}
QCoro::Task<QVariantList> later(int ms, QVariantList list)
{
    co_await Coro::delay(ms);
    co_return list;
}

// Fake sources: a catalogue per table, every table read logged; a read may be delayed or fail.
struct Fake
{
    QHash<QString, QVariantList> tables{{"movies", fixtureRows()},
                                        {"series", {row(900, {{"title", "A Series"}, {"seasons", 2}})}}};
    QStringList reads;
    QList<int> delays;      // per read, in order; missing: at once
    QList<bool> failures;   // per read, in order; missing: succeed
    bool genresFail = false;

    Search::Sources sources()
    {
        Search::Sources s;
        s.genres = [this] {
            return genresFail ? failing("network down")
                              : ready({QVariantMap{{"id", 28}, {"name", "Action"}}, QVariantMap{{"id", 18}, {"name", "Drama"}}});
        };
        s.searchContent = [](QString, QString) { return ready({}); };
        s.translatedMovies = [] { return ready({row(7, {{"title", "Trend"}})}); };
        s.translatedSeries = [] { return ready({row(8, {{"title", "Rec"}, {"series_type", "standard"}})}); };
        s.vjs = [] { return ready({QVariantMap{{"id", 3}, {"name", "VJ Zarino"}}}); };
        s.readTable = [this](QString table) -> QCoro::Task<QVariantList> {
            const int n = int(reads.size());
            reads << table;
            const int delay = delays.value(n, 0);
            const bool fail = failures.value(n, false);
            const QVariantList rows = tables.value(table);
            if (delay > 0)
                co_await Coro::delay(delay);
            if (fail)
                throw AppException("Failed host lookup");
            co_return rows;
        };
        return s;
    }
};

std::unique_ptr<Search> make(Fake &fake)
{
    Search::setSourcesForTesting(fake.sources());
    auto c = std::make_unique<Search>();
    for (RecordListModel *list : {c->results(), c->trending(), c->recommended()})
        checkModel(list);
    Search::setSourcesForTesting(std::nullopt);
    QTest::qWait(0); // let the start-up loads finish
    return c;
}

bool idle(Search *c) { return !c->loading(); }

} // namespace

class SearchTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { useTemporaryDataRoot(); }
    void init() { Navigator::instance()->resetForTesting(); }

    // The local filters: text (title, else description, else overview only without description),
    // VJ, genre (number or its text), year prefix; row order kept.
    void filters_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("vj");
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("no filter keeps all, in order") << "" << "" << "" << "" << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("title or description, any case") << "HARBOUR" << "" << "" << "" << QList<int>{1, 2, 3, 5, 6};
        QTest::newRow("overview ignored when description present") << "again" << "" << "" << "" << QList<int>{};
        QTest::newRow("overview when description absent or null") << "tale" << "" << "" << "" << QList<int>{3};
        QTest::newRow("plain substring, no word splitting") << "dark sea" << "" << "" << "" << QList<int>{};
        QTest::newRow("vj id against number and text") << "" << "3" << "" << "" << QList<int>{1, 3, 4, 6};
        QTest::newRow("genre as number or its text; no list dropped") << "" << "" << "28" << "" << QList<int>{1, 2, 6};
        QTest::newRow("other genre") << "" << "" << "18" << "" << QList<int>{3};
        QTest::newRow("year prefix; null and non-text dates dropped") << "" << "" << "" << "2021" << QList<int>{1, 4, 6};
        QTest::newRow("all together") << "harbour" << "3" << "28" << "2021" << QList<int>{1, 6};
    }
    void filters()
    {
        QFETCH(QString, query);
        QFETCH(QString, vj);
        QFETCH(QString, genre);
        QFETCH(QString, year);
        QFETCH(QList<int>, expected);
        QCOMPARE(ids(Search::filterRows(fixtureRows(), {query, vj, genre, year})), expected);
    }

    void tableAndYears()
    {
        QCOMPARE(Search::tableFor(""), QStringLiteral("movies"));
        QCOMPARE(Search::tableFor("Movie"), QStringLiteral("movies"));
        QCOMPARE(Search::tableFor("Series"), QStringLiteral("series"));
        const QStringList years = Search::yearsFrom(2025);
        QCOMPARE(years.size(), 50);
        QCOMPARE(years.first(), QStringLiteral("2025"));
        QCOMPARE(years.last(), QStringLiteral("1976"));
    }

    // Opening: no search, "Results: 0", suggestions shown, no empty state; the cast controls
    // offer only "All Cast"; the drop-downs show their hints.
    void startUp()
    {
        Fake fake;
        auto c = make(fake);
        QVERIFY(fake.reads.isEmpty());
        QCOMPARE(c->summaryParts(), QStringList{"Results: 0"});
        QVERIFY(c->showSummary() && c->showSuggestions() && !c->showNoResults() && !c->showResults());
        QCOMPARE(c->trending()->count(), 1);
        QCOMPARE(c->recommended()->count(), 1);
        QCOMPARE(c->years().size(), 50);
        QCOMPARE(c->years().first(), QString::number(Clock::now().date().year()));

        QStringList displays;
        for (const QVariant &d : c->dropdowns())
            displays << d.toMap().value("display").toString();
        QCOMPARE(displays, (QStringList{"All", "Genre", "Year", "Cast", "VJ"}));
        const QVariantList castOptions = c->dropdowns().at(3).toMap().value("options").toList();
        QCOMPARE(castOptions.size(), 1);
        QCOMPARE(castOptions.first().toMap().value("label").toString(), QStringLiteral("All Cast"));
        const QVariantList castChips = c->chipGroups().at(2).toMap().value("chips").toList();
        QCOMPARE(castChips.size(), 1);
        QCOMPARE(castChips.first().toMap().value("label").toString(), QStringLiteral("All Cast"));
        QCOMPARE(c->chipGroups().at(1).toMap().value("chips").toList().size(), 11); // "All Years" + 10
    }

    // A burst of typing searches once, after the last keystroke.
    void debounce()
    {
        Fake fake;
        auto c = make(fake);
        for (const char *text : {"h", "ha", "har"}) {
            c->setQuery(QString::fromLatin1(text));
            QTest::qWait(50);
        }
        QVERIFY(fake.reads.isEmpty());
        QVERIFY(c->debouncePending());
        QVERIFY(waitUntil([&] { return fake.reads.size() == 1 && idle(c.get()); }));
        QTest::qWait(Search::kDebounceMs + 100);
        QCOMPARE(fake.reads.size(), 1);
        QCOMPARE(ids(c->results()->records()), (QList<int>{1, 2, 3, 5, 6}));
    }

    // Typing changes nothing on screen until its search starts: the suggestions stay and "No
    // results found" does not flash up while the debounce runs; the last search's state stays
    // meanwhile, also when the field is cleared.
    void screenChangesWhenASearchStarts()
    {
        Fake fake;
        auto c = make(fake);
        auto shows = [&] {
            return QList<bool>{c->showSuggestions(), c->showResults(), c->showNoResults()};
        };
        const QList<bool> opening{true, false, false}, found{false, true, false}, nothing{false, false, true};
        // What shows at the moment a search starts is read there: an instant fake source may
        // have finished the search by the time a wait on the signal returns.
        QList<QList<bool>> atStart;
        connect(c.get(), &Search::searchStarted, this, [&] { atStart << shows(); });
        QSignalSpy started(c.get(), &Search::searchStarted);
        c->setQuery("h");
        QCOMPARE(shows(), opening);
        c->setQuery("har");
        QCOMPARE(shows(), opening);
        QVERIFY(started.wait());
        QCOMPARE(atStart, (QList<QList<bool>>{{false, false, false}})); // a search runs
        QVERIFY(waitUntil([&] { return idle(c.get()); }));
        QCOMPARE(shows(), found);

        c->setQuery("harzz");
        QCOMPARE(shows(), found);
        QVERIFY(waitUntil([&] { return fake.reads.size() == 2 && idle(c.get()); }));
        QCOMPARE(shows(), nothing);

        c->setQuery("");
        QCOMPARE(shows(), nothing);
        QVERIFY(waitUntil([&] { return fake.reads.size() == 3 && idle(c.get()); }));
        QCOMPARE(shows(), (QList<bool>{true, true, false})); // every row, and the suggestions
    }

    // A query of spaces is no query: every row, suggestions still shown, no empty state.
    void spacesOnly()
    {
        Fake fake;
        auto c = make(fake);
        c->setQuery("   ");
        c->submit();
        QVERIFY(waitUntil([&] { return idle(c.get()) && !fake.reads.isEmpty(); }));
        QCOMPARE(c->results()->count(), 6);
        QVERIFY(c->showSuggestions());
        QVERIFY(!c->showNoResults());
        QVERIFY(c->showResults());
    }

    void tableByType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("summaryType");
        QTest::newRow("All Types") << "" << "movies" << "";
        QTest::newRow("Movies") << "Movie" << "movies" << "Type: Movie";
        QTest::newRow("Series") << "Series" << "series" << "Type: Series";
    }
    void tableByType()
    {
        QFETCH(QString, type);
        QFETCH(QString, table);
        QFETCH(QString, summaryType);
        Fake fake;
        auto c = make(fake);
        c->chooseFilter("type", type);
        QVERIFY(waitUntil([&] { return idle(c.get()); }));
        QCOMPARE(fake.reads, QStringList{table});
        QCOMPARE(c->summaryParts().contains(summaryType), !summaryType.isEmpty());
    }

    // A genre chip: rows holding that id (as a number or its text); the summary names the genre;
    // the chip shows as selected; the no-results state appears only with a query.
    void genreChipAndSummary()
    {
        Fake fake;
        auto c = make(fake);
        c->chooseFilter("genre", "28");
        QVERIFY(waitUntil([&] { return idle(c.get()) && fake.reads.size() == 1; }));
        QCOMPARE(ids(c->results()->records()), (QList<int>{1, 2, 6}));
        QCOMPARE(c->summaryParts(), (QStringList{"Results: 3", "Genre: Action"}));
        const QVariantList chips = c->chipGroups().at(0).toMap().value("chips").toList();
        QVERIFY(chips.at(1).toMap().value("selected").toBool());
        QVERIFY(!chips.at(0).toMap().value("selected").toBool());
        QCOMPARE(c->dropdowns().at(1).toMap().value("display").toString(), QStringLiteral("Action"));

        c->chooseFilter("cast", "Someone");
        c->chooseFilter("year", "2021");
        QVERIFY(waitUntil([&] { return idle(c.get()) && fake.reads.size() == 3; }));
        QCOMPARE(c->summaryParts(), (QStringList{"Results: 2", "Genre: Action", "Cast: Someone", "Year: 2021"}));

        c->setQuery("nothing like this");
        c->submit();
        QVERIFY(waitUntil([&] { return idle(c.get()) && fake.reads.size() == 4; }));
        QVERIFY(c->showNoResults());
        QVERIFY(!c->showSuggestions());
    }

    // A failed search shows the box and hides rows and summary; the next success restores them.
    // A failed genre load shows its own text until the next search.
    void failures()
    {
        Fake fake;
        fake.failures = {false, true, false};
        auto c = make(fake);
        c->submit();
        QVERIFY(waitUntil([&] { return idle(c.get()) && fake.reads.size() == 1; }));
        QVERIFY(c->showResults());
        c->submit();
        QVERIFY(waitUntil([&] { return idle(c.get()) && fake.reads.size() == 2; }));
        QCOMPARE(c->errorMessage(), Search::searchFailedMessage());
        QVERIFY(!c->showResults() && !c->showSummary() && !c->showSuggestions() && !c->showNoResults());
        QCOMPARE(c->results()->count(), 6); // kept, hidden
        c->submit();
        QVERIFY(waitUntil([&] { return idle(c.get()) && fake.reads.size() == 3; }));
        QVERIFY(c->errorMessage().isEmpty());
        QVERIFY(c->showResults() && c->showSummary());

        Fake broken;
        broken.genresFail = true;
        auto d = make(broken);
        QCOMPARE(d->errorMessage(), Search::genresFailedMessage());
        QCOMPARE(d->dropdowns().at(1).toMap().value("options").toList().size(), 1);
        d->submit();
        QVERIFY(d->errorMessage().isEmpty());
    }

    // The most recently started search decides what is shown; an older one finishing later is
    // dropped, and an older one finishing first does not end the newer one's loading.
    void newestSearchWins()
    {
        Fake fake;
        fake.delays = {400, 0};
        auto c = make(fake);
        c->submit();                 // slow, every row
        c->setQuery("tale");
        c->submit();                 // fast, row 3 only
        QVERIFY(waitUntil([&] { return idle(c.get()); }));
        QCOMPARE(ids(c->results()->records()), QList<int>{3});
        QTest::qWait(600);           // the slow one has come back by now
        QCOMPARE(ids(c->results()->records()), QList<int>{3});
        QVERIFY(!c->loading());

        Fake second;
        second.delays = {50, 400};
        auto d = make(second);
        d->submit();                 // finishes first
        d->setQuery("tale");
        d->submit();                 // still running when the first ends
        QTest::qWait(200);
        QCOMPARE(second.reads.size(), 2);
        QVERIFY(d->loading());
        QCOMPARE(d->results()->count(), 0);
        QVERIFY(waitUntil([&] { return idle(d.get()); }));
        QCOMPARE(ids(d->results()->records()), QList<int>{3});
    }

    // Results open through the named route as a movie; suggestions directly, faded, with a
    // text id and their own media type.
    void opening()
    {
        Fake fake;
        auto c = make(fake);
        c->submit();
        QVERIFY(waitUntil([&] { return idle(c.get()) && fake.reads.size() == 1; }));
        c->openResult(2);
        Navigator::Entry top = Navigator::instance()->stack().last();
        QCOMPARE(top.route, QStringLiteral("/movieDetails"));
        QCOMPARE(top.props.value("content").toMap().value("title").toString(), QStringLiteral("Open Sea"));
        QCOMPARE(top.props.value("mediaType").toString(), QStringLiteral("movie"));

        QSignalSpy pushes(Navigator::instance(), &Navigator::pushRequested);
        c->openSuggestion("recommended", 0);
        top = Navigator::instance()->stack().last();
        QCOMPARE(top.screen, QStringLiteral("UnifiedDetailsScreen"));
        QCOMPARE(top.props.value("content").toMap().value("id").metaType().id(), int(QMetaType::QString));
        QCOMPARE(top.props.value("mediaType").toString(), QStringLiteral("series"));
        QCOMPARE(pushes.first().at(3).toString(), QStringLiteral("fade"));
        c->openSuggestion("trending", 0);
        QCOMPARE(Navigator::instance()->stack().last().props.value("mediaType").toString(), QStringLiteral("movie"));

        // Keyboard: Down highlights the first result, Up past it highlights none.
        c->moveResult(1);
        QCOMPARE(c->currentResult(), 0);
        c->moveResult(-1);
        QCOMPARE(c->currentResult(), -1);
        QVERIFY(!c->openCurrentResult());
        c->moveResult(1);
        QVERIFY(c->openCurrentResult());
        QCOMPARE(Navigator::instance()->stack().last().props.value("content").toMap().value("id").toInt(), 1);
    }

    // Against the stand-in: the first search's reply is held back; the second one, started
    // later, is what stays on screen.
    void newestSearchWinsAgainstStandIn()
    {
        QTemporaryDir dir;
        navri::dev::DevServer server;
        QString error;
        QVERIFY2(server.start({dir.path(), 0, QStringLiteral("demo")}, &error), qPrintable(error));
        const QString ini = dir.filePath("navri.ini");
        QVERIFY(server.writeAppConfig(ini));
        QVERIFY2(AppConfig::instance().loadFile(ini, &error), qPrintable(error));
        run(UnifiedCacheManager::initialize());
        run(SupabaseService::initialize());

        auto c = std::make_unique<Search>();
        QVERIFY(waitUntil([&] { return c->trending()->count() > 0; }, 15000));
        server.addFault("/rest/v1/movies", 1, 0, 1500, false, false);
        c->setQuery("");
        c->submit();                                  // every row, held back
        QTest::qWait(100);
        c->setQuery("the ");
        c->submit();                                  // a few rows, at once
        QVERIFY(waitUntil([&] { return idle(c.get()); }, 15000));
        const int narrowed = c->results()->count();
        QVERIFY(narrowed > 0);
        QTest::qWait(2000);                           // the held-back reply has arrived
        QCOMPARE(c->results()->count(), narrowed);
        for (const QVariant &r : c->results()->records())
            QVERIFY(r.toMap().value("title").toString().toLower().contains("the ")
                    || r.toMap().value("description").toString().toLower().contains("the "));
        QVERIFY(!c->loading());
        QVERIFY(c->errorMessage().isEmpty());
    }
};

QTEST_MAIN(SearchTest)
#include "tst_search.moc"
