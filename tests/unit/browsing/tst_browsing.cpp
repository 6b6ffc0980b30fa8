/*
 * Tests the browsing side of the app: keyboard movement, image addresses and card rules, the home
 * rows, the listing screens, notifications and the pulse animation. Pure rules are called directly
 * with tables of input, while controllers are built on sources held in memory and watched until
 * their state settles. Sources must be set before a controller is built, because building it
 * starts the load. Navigator and the preferences are shared by the process and cleared by init()
 * before each test or row.
 */
#include "TestSupport.h"

#include "core/AppException.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/notifications/NotificationStorageService.h"
#include "core/utils/Clock.h"
#include "core/utils/Coro.h"
#include "core/utils/ImageUtils.h"
#include "core/images/PersistentCachedImageProvider.h"
#include "screens/MoreMoviesScreenController.h"
#include "screens/RecommendationsScreenController.h"
#include "screens/VJMoreScreenController.h"
#include "screens/home/HomeScreenController.h"
#include "screens/notifications/NotificationsScreenController.h"
#include "widgets/CardHelper.h"
#include "widgets/KeyboardFocus.h"
#include "widgets/NotificationIconController.h"
#include "widgets/Pulse.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

// Keeps the statically linked Navri module in the program; pulseRestsWithItsWindow() imports it by
// name from inline QML.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

namespace {

// Builds a record as the backend would give it. The id becomes a number, and text that is no
// number becomes 0. Without a VJ the "vjs" key is missing altogether, which is a different case
// from a key holding null.
QVariantMap movie(const QString &id, const QString &title, const QString &vj = QString(),
                  const QVariantList &genreIds = {})
{
    QVariantMap m{{"id", id.toInt()}, {"title", title}, {"genre_ids", genreIds}};
    if (!vj.isEmpty())
        m.insert("vjs", QVariantMap{{"name", vj}});
    return m;
}

// Has nothing to wait for, so the list is there as soon as the task runs. It is taken by value
// because the coroutine must own what it returns.
QCoro::Task<QVariantList> ready(QVariantList list) { co_return list; }

// The list after a while, or a failure with this text when it is not empty.
QCoro::Task<QVariantList> later(QVariantList list, int ms, QString failure = {})
{
    // The wait comes before the failure, so a row can be seen loading first and failing
    // afterwards.
    co_await Coro::delay(ms);
    if (!failure.isEmpty())
        throw AppException(failure);
    co_return list;
}

// A catalogue held in memory, counting the backend genre fetches.
struct FakeCatalogue
{
    QVariantList movies, series, exclusiveMovies, exclusiveSeries, genres;
    QHash<QString, QVariantList> byGenre; // "movies:<id>" → records
    QStringList genreFetches;

    // The functions hold a pointer to this catalogue, so it must outlive each call made to them.
    // They read the lists when called, not now, so lists filled in later are still served.
    HomeSources sources()
    {
        HomeSources s;
        s.translatedMovies = [this] { return ready(movies); };
        s.translatedSeries = [this] { return ready(series); };
        s.exclusiveMovies = [this] { return ready(exclusiveMovies); };
        s.exclusiveSeries = [this] { return ready(exclusiveSeries); };
        s.genres = [this] { return ready(genres); };
        s.contentByGenre = [this](QString id, QString kind) {
            // Recorded even when there is no entry for the key, in which case the answer is an
            // empty list. Tests use the record to see which genres were asked of the backend.
            genreFetches << kind + ":" + id;
            return ready(byGenre.value(kind + ":" + id));
        };
        s.currentEmail = [] { return QString(); };
        return s;
    }
};

// Checks the home rows and every row's list of cards as they come and change.
void checkHomeModels(HomeScreenController *home)
{
    HomeRowsModel *rows = home->rows();
    checkModel(rows);
    // A row's list may appear or be replaced after the row itself, so this runs again on each
    // insertion and change. The findChild() test keeps a list that already has a tester from
    // getting a second one.
    auto checkItems = [rows] {
        for (const HomeRowsModel::Row &row : rows->rows())
            if (row.items && !row.items->findChild<QAbstractItemModelTester *>())
                checkModel(row.items);
    };
    // The signals tell only of later changes, so rows that are already present are covered by this
    // first call.
    checkItems();
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, rows, checkItems);
    QObject::connect(rows, &QAbstractItemModel::dataChanged, rows, checkItems);
}

// Sets the sources, builds the controller and waits for its load to finish. The caller must keep
// the catalogue alive longer than the controller. On a timeout it returns a one-element list that
// matches no expected titles, so the caller's comparison fails and names the cause.
QStringList loadHome(FakeCatalogue &catalogue, std::unique_ptr<HomeScreenController> &out)
{
    HomeScreenController::setSourcesForTesting(catalogue.sources());
    out = std::make_unique<HomeScreenController>();
    checkHomeModels(out.get());
    if (!waitUntil([&] { return out->loadFinished(); }, 10000))
        return {QStringLiteral("<timeout>")};
    return out->rowTitles();
}

} // namespace

class BrowsingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        AppConfig::instance().set(QStringLiteral("tmdb.imageBaseUrl"), QStringLiteral("https://img.test/t/p/"));
        HomeScreenController::setPauseScaleForTesting(0.01);
    }
    // Clearing the preferences also empties the notifications, since their list and unread count
    // are stored there. The tests that expect exact counts depend on that.
    void init()
    {
        Clock::reset();
        Navigator::instance()->resetForTesting();
        PreferencesStore::instance().clear();
    }
    // Takes the test sources out again; their functions point to catalogues that lived only inside
    // a test function.
    void cleanupTestCase() { HomeScreenController::setSourcesForTesting(std::nullopt); }

    // ---- the keyboard's way across a screen

    void nearestInDirection_data()
    {
        QTest::addColumn<QRectF>("from");
        QTest::addColumn<QList<QRectF>>("candidates");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("nearest");
        const QRectF button(0, 0, 100, 40);
        QTest::newRow("below, not beside") << button << QList<QRectF>{{110, 0, 100, 40}, {0, 50, 100, 40}} << int(Qt::Key_Down) << 1;
        // The first candidate starts only 5 below the button but 200 to the right of it. The
        // second is 60 below and shares its columns, and that counts for more than the distance.
        QTest::newRow("in line beats nearer but aside")
            << button << QList<QRectF>{{300, 45, 100, 40}, {0, 100, 100, 40}} << int(Qt::Key_Down) << 1;
        // The field runs from x 60 to 1160, so each chip lies partly under it at the same
        // distance. The last one wins because it covers x 60, where the field starts, although the
        // chip at 80 has a left edge closer to 60.
        QTest::newRow("from a wide field: the chip under its start")
            << QRectF(60, 0, 1100, 48) << QList<QRectF>{{160, 60, 60, 34}, {80, 60, 70, 34}, {20, 60, 50, 34}}
            << int(Qt::Key_Down) << 2;
        QTest::newRow("nothing above") << button << QList<QRectF>{{0, 50, 100, 40}, {200, 0, 100, 40}} << int(Qt::Key_Up) << -1;
        QTest::newRow("the nearer of two beside") << button << QList<QRectF>{{300, 0, 100, 40}, {110, 0, 100, 40}, {-120, 0, 100, 40}}
                                                  << int(Qt::Key_Right) << 1;
        QTest::newRow("left") << button << QList<QRectF>{{110, 0, 100, 40}, {-120, 0, 100, 40}} << int(Qt::Key_Left) << 1;
        // The candidate starts at 39 and the button ends at 40, so an overlap of one is still
        // taken as lying below. The next row overlaps by 20 and is refused.
        QTest::newRow("touching counts") << button << QList<QRectF>{{0, 39, 100, 40}} << int(Qt::Key_Down) << 0;
        QTest::newRow("overlapping does not") << button << QList<QRectF>{{0, 20, 100, 40}} << int(Qt::Key_Down) << -1;
        QTest::newRow("not an arrow") << button << QList<QRectF>{{0, 50, 100, 40}} << int(Qt::Key_Tab) << -1;
    }
    void nearestInDirection()
    {
        QFETCH(QRectF, from);
        QFETCH(QList<QRectF>, candidates);
        QFETCH(int, key);
        QFETCH(int, nearest);
        QCOMPARE(KeyboardFocus::nearestInDirection(from, candidates, key), nearest);
    }

    // On a small page: a row the keyboard is not in counts as its current card; a control
    // scrolled out of a Flickable is reached and scrolled into view; a hidden one is never taken;
    // Tab inside a part wraps; a part whose chosen item is hidden gives the keyboard to its first
    // shown control; a card reached by Tab becomes its row's current one.
    void keyboardFocusAcrossAPage()
    {
        QQuickView view;
        view.resize(400, 300);
        QQmlComponent component(view.engine());
        // The places matter. cell0 lies right under "top", while the row's current card, cell3,
        // starts at x 180. "deep" sits at 120 + 400 = 520, below the 300 high window until its
        // page scrolls. "hidden" would be the next thing below if it were visible.
        component.setData(R"(
            import QtQuick
            FocusScope {
                width: 400; height: 300
                Rectangle { objectName: "top"; x: 0; width: 100; height: 30; activeFocusOnTab: true; focus: true }
                ListView {
                    objectName: "row"; y: 50; width: 400; height: 60
                    orientation: ListView.Horizontal; model: 10; currentIndex: 3
                    delegate: Rectangle { objectName: "cell" + index; width: 60; height: 60; activeFocusOnTab: true }
                }
                Flickable {
                    objectName: "page"; y: 120; width: 400; height: 100; contentHeight: 600; clip: true
                    Rectangle { objectName: "deep"; y: 400; width: 100; height: 30; activeFocusOnTab: true }
                }
                Rectangle { objectName: "hidden"; y: 260; width: 100; height: 30; activeFocusOnTab: true; visible: false }
            })", QUrl());
        std::unique_ptr<QQuickItem> page(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(page, qPrintable(component.errorString()));
        // Sets the visual parent only. The unique_ptr still owns the page and, declared after the
        // view and the component, destroys it before them.
        page->setParentItem(view.contentItem());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.requestActivate();
        // The checks read the window's active focus item, so the window needs the keyboard before
        // any focus is moved.
        QVERIFY(QTest::qWaitForWindowActive(&view));
        // Looks the item up anew at each call, so no pointer is kept to a list cell, which the
        // ListView may create and destroy as it scrolls.
        auto item = [&](const char *name) { return findItem(page.get(), QString::fromLatin1(name)); };
        auto focused = [&] { return view.activeFocusItem() ? view.activeFocusItem()->objectName() : QString(); };
        KeyboardFocus keys;
        page->forceActiveFocus();
        QCOMPARE(focused(), QStringLiteral("top"));

        QVERIFY(keys.move(page.get(), Qt::Key_Down));
        QCOMPARE(focused(), QStringLiteral("cell3")); // not cell0, right under "top"
        QVERIFY(keys.move(page.get(), Qt::Key_Down));
        QCOMPARE(focused(), QStringLiteral("deep"));
        keys.reveal(item("deep"));
        const qreal contentY = item("page")->property("contentY").toReal();
        // "deep" covers 400 to 430 of the content and 100 of it are visible. Its lower edge plus
        // the margin is in view from contentY 330 + revealMargin on, and its upper edge stays in
        // view up to 400. The 0.5 allows for rounding.
        QVERIFY2(contentY >= 400 + 30 + KeyboardFocus::revealMargin - 100 - 0.5 && contentY <= 400, qPrintable(QString::number(contentY)));
        QVERIFY(!keys.move(page.get(), Qt::Key_Down)); // only the hidden one is below
        QCOMPARE(focused(), QStringLiteral("deep"));
        QVERIFY(keys.move(page.get(), Qt::Key_Up));
        QCOMPARE(focused(), QStringLiteral("cell3"));
        QVERIFY(keys.move(page.get(), Qt::Key_Right)); // inside the row: its next card
        QCOMPARE(focused(), QStringLiteral("cell4"));

        // With false the cycle goes backwards, from cell4 to the card before it.
        QVERIFY(keys.cycle(page.get(), false));
        QCOMPARE(focused(), QStringLiteral("cell3"));
        item("deep")->forceActiveFocus();
        QVERIFY(keys.cycle(page.get(), true));
        QCOMPARE(focused(), QStringLiteral("top")); // wrapped round past the hidden one

        // Unscrolled, cell6 covers 360 to 420 in a row 400 wide, so it sticks out until reveal()
        // scrolls the row. Focus alone is not the whole job: reveal() is called before the row's
        // current index is checked.
        item("cell6")->forceActiveFocus();
        keys.reveal(item("cell6"));
        QCOMPARE(item("row")->property("currentIndex").toInt(), 6);
        QCOMPARE(keys.listOf(item("cell6")), item("row"));
        QCOMPARE(keys.indexInList(item("cell6")), 6);
        // Mapping to the row's own coordinates takes its scrolling into account.
        // QRectF::contains() accepts shared edges, so a card flush with the row's end passes.
        const QRectF cell = item("cell6")->mapRectToItem(item("row"), QRectF(0, 0, 60, 60));
        QVERIFY2(QRectF(0, 0, 400, 60).contains(cell), "the row scrolled to its current card");

        // The item that had the keyboard is hidden, so the focus no longer counts as shown. The
        // first shown control is now the row, which stands for its current card; that is why
        // enter() ends on cell6 and not on cell0.
        item("top")->forceActiveFocus();
        item("top")->setVisible(false);
        QVERIFY(!keys.hasShownFocus(page.get()));
        QVERIFY(keys.enter(page.get()));
        QVERIFY(keys.hasShownFocus(page.get()));
        QCOMPARE(focused(), QStringLiteral("cell6"));

        // The card holding the keyboard lets it go (as when it is destroyed): the row holds it
        // itself, which is not a place to stay; entering gives it back to the row's current card.
        item("cell6")->setFocus(false);
        QCOMPARE(focused(), QStringLiteral("row"));
        QVERIFY(!keys.hasShownFocus(page.get()));
        QVERIFY(keys.enter(page.get()));
        QCOMPARE(focused(), QStringLiteral("cell6"));
    }

    // ---- images, cards, breakpoints
    void imageAddresses_data()
    {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("hero");
        // An empty text counts as no thumbnail, so the poster is used. The card takes the w780
        // size and the hero the original one.
        QTest::newRow("empty thumbnail, TMDB poster")
            << QVariantMap{{"thumbnail_url", ""}, {"poster_path", "/p.jpg"}}
            << "https://img.test/t/p/w780/p.jpg" << "https://img.test/t/p/original/p.jpg";
        // The thumbnail serves the card alone; the hero passes over it and takes the poster.
        QTest::newRow("http thumbnail wins over poster")
            << QVariantMap{{"thumbnail_url", "http://cdn/x.jpg"}, {"poster_path", "/p.jpg"}}
            << "http://cdn/x.jpg" << "https://img.test/t/p/original/p.jpg";
        QTest::newRow("hero cover unchanged, backdrop only")
            << QVariantMap{{"cover_image_url", "https://cdn/c.jpg"}, {"backdrop_path", "/b.jpg"}}
            << "https://cdn/c.jpg" << "https://cdn/c.jpg";
        // A backdrop is good enough for the hero but is not used for a card, which gets no address
        // here.
        QTest::newRow("backdrop only") << QVariantMap{{"backdrop_path", "/b.jpg"}} << ""
                                       << "https://img.test/t/p/original/b.jpg";
        // The key exists but holds a null, as parsed JSON may give it. It must read as missing
        // rather than turn into some text.
        QTest::newRow("null fields") << QVariantMap{{"thumbnail_url", QVariant::fromValue(nullptr)}} << "" << "";
    }
    void imageAddresses()
    {
        QFETCH(QVariantMap, record);
        QFETCH(QString, card);
        QFETCH(QString, hero);
        QCOMPARE(ImageUtils::imageUrl(record), card);
        ImageUtils utils;
        QCOMPARE(utils.heroImageAddress(record), hero);
    }

    void cardRules()
    {
        // The width is characters × 0.7 × font size + 16, kept between 40 and 100. At size 8,
        // thirty characters would give 184 and are cut to 100, one gives 21.6 and is raised to 40,
        // and the six of "Zarino" give 49.6.
        QCOMPARE(CardHelper::ribbonWidthFor(QString(30, 'a'), 8), 100.0);
        QCOMPARE(CardHelper::ribbonWidthFor(QStringLiteral("A"), 8), 40.0);
        QCOMPARE(CardHelper::ribbonWidthFor(QStringLiteral("Zarino"), 8), 6 * 0.7 * 8 + 16);
        // Cards shrink to 0.95 from 768 up to and including 1023, and are full size on either
        // side.
        QCOMPARE(CardHelper::cardScaleFor(767), 1.0);
        QCOMPARE(CardHelper::cardScaleFor(768), 0.95);
        QCOMPARE(CardHelper::cardScaleFor(1023), 0.95);
        QCOMPARE(CardHelper::cardScaleFor(1024), 1.0);
        CardHelper helper;
        QCOMPARE(helper.heroHeight(800), 400.0);
        QCOMPARE(helper.heroHeight(801), 500.0);
        QCOMPARE(CardHelper::titleOf({}), QStringLiteral("Unknown Title"));
        // The flag must be a real boolean; the text "true" does not make a record exclusive.
        QVERIFY(CardHelper::isExclusiveRecord({{"exclusive_from_navri", true}}));
        QVERIFY(!CardHelper::isExclusiveRecord({{"exclusive_from_navri", "true"}}));
        QCOMPARE(CardHelper::yearOf({{"release_date", "2023-07-14"}}), QStringLiteral("2023"));
        QCOMPARE(CardHelper::yearOf({{"first_air_date", QVariant::fromValue(nullptr)}}), QString());

        // What a screen reader says after the title: type, VJ, exclusive; a null field is absent.
        QVariantMap series = movie("4", "Delta", "VJ Omba");
        // A number of seasons is what makes this record a series; nothing else sets it apart from
        // a movie.
        series.insert("number_of_seasons", 2);
        QVariantMap exclusive = movie("5", "Epsilon", "VJ Zarino");
        exclusive.insert("exclusive_from_navri", true);
        QVariantMap nullVj = movie("6", "Zeta");
        nullVj.insert("vjs", QVariant::fromValue(nullptr));
        // A null "seasons" must not turn the record into a series, so the key being there is not
        // enough.
        nullVj.insert("seasons", QVariant::fromValue(nullptr));
        QCOMPARE(CardHelper::spokenDescriptionOf(movie("3", "Gamma", "VJ Zarino")), QStringLiteral("Movie, VJ Zarino"));
        QCOMPARE(CardHelper::spokenDescriptionOf(series), QStringLiteral("Series, VJ Omba"));
        QCOMPARE(CardHelper::spokenDescriptionOf(exclusive), QStringLiteral("Movie, VJ Zarino, Exclusive"));
        QCOMPARE(CardHelper::spokenDescriptionOf(nullVj), QStringLiteral("Movie"));

        QVariantList six, seven;
        for (int i = 0; i < 7; ++i) {
            if (i < 6)
                six << movie(QString::number(i), "m");
            seven << movie(QString::number(i), "m");
        }
        // Six titles fit as they are. With seven there are still six entries, five titles and a
        // last one marked "more", so that mark appears only when something is left out.
        const QVariantList a = CardHelper::sectionEntriesFor(six);
        QCOMPARE(a.size(), 6);
        QVERIFY(std::none_of(a.cbegin(), a.cend(), [](const QVariant &e) { return e.toMap()["more"].toBool(); }));
        const QVariantList b = CardHelper::sectionEntriesFor(seven);
        QCOMPARE(b.size(), 6);
        QVERIFY(b.at(5).toMap()["more"].toBool());
        QVERIFY(!b.at(4).toMap()["more"].toBool());
    }

    void diskCopyIsCapped()
    {
        // The picture is fitted into 1600 × 2400 with its shape kept. 3200 × 4800 is halved, and
        // 4000 × 1000 is scaled by 0.4 because its width alone goes over.
        QCOMPARE(PersistentCachedImageProvider::capForDisk(QImage(3200, 4800, QImage::Format_RGB32)).size(),
                 QSize(1600, 2400));
        QCOMPARE(PersistentCachedImageProvider::capForDisk(QImage(4000, 1000, QImage::Format_RGB32)).size(),
                 QSize(1600, 400));
        // The decoded picture has to cover the wanted box. Height needs 220 / 750 and width only
        // 140 / 500, so the height decides and the width becomes 146.67, rounded to 147. A source
        // smaller than the box, as in the next line, is not enlarged.
        QCOMPARE(PersistentCachedImageProvider::decodeSize({500, 750}, {140, 220}), QSize(147, 220));
        QCOMPARE(PersistentCachedImageProvider::decodeSize({100, 100}, {140, 220}), QSize(100, 100));
        // The accented letter, the space and the query would each be changed by careless escaping,
        // so they show that the id leads back to the same address.
        const QString url = QStringLiteral("https://img.test/t/p/w780/ä b?x=1");
        QCOMPARE(PersistentCachedImageProvider::decodeId(PersistentCachedImageProvider::encodeId(url)), url);
    }

    // ---- home
    void homeRows()
    {
        FakeCatalogue c;
        // The odd capitals of "VJ ZaRiNo" test that VJ rows ignore case: this movie must turn up
        // in the "VJ Zarino" row. One genre id is text and the other a number, which decides where
        // each genre row gets its content.
        c.movies = {movie("1", "Alpha", "VJ ZaRiNo", {"g1"}), movie("2", "Beta", "VJ Omba", {28})};
        QVariantMap s = movie("3", "Gamma", "Oru Kiwa", {"g1"});
        s.insert("number_of_seasons", 2);
        c.series = {s};
        c.exclusiveSeries = {s};
        // The genre whose name is null must give no row, as the expected titles show. Drama gets
        // no series row either, since no series is found for it.
        c.genres = {QVariantMap{{"id", "g1"}, {"name", "Action"}}, QVariantMap{{"id", 28}, {"name", "Drama"}},
                    QVariantMap{{"id", "x"}, {"name", QVariant::fromValue(nullptr)}}};
        // Drama's id is a number on the movie, so the in-memory filter misses it: the backend fills it.
        c.byGenre.insert("movies:28", {movie("2", "Beta", "VJ Omba", {28})});
        std::unique_ptr<HomeScreenController> home;
        const QStringList titles = loadHome(c, home);
        QCOMPARE(titles, (QStringList{"Latest Movies", "Latest Series", "Navri Exclusive Series", "VJ Zarino",
                                      "VJ Omba", "Oru K", "Action Movies", "Drama Movies", "Action Series"}));
        QVERIFY(c.genreFetches.contains("movies:28"));
        // Action is filled from the movies already loaded, so the backend must not be asked for
        // it.
        QVERIFY(!c.genreFetches.contains("movies:g1"));
        QCOMPARE(home->heroItems().size(), 2);
        const auto &rows = home->rows()->rows();
        // Index 2 is the exclusive row, which is marked gold; an ordinary row is not.
        QVERIFY(rows.at(2).gold);
        QVERIFY(!rows.at(0).gold);
        // The exclusive-movies row is absent while empty featured VJ rows keep their text.
        QCOMPARE(rows.at(4).items->count(), 1); // VJ Omba
        QCOMPARE(rows.at(3).items->get(0).value("title").toString(), QStringLiteral("Alpha"));
    }

    // The rows follow a new list by key: rows that stay keep their place in the model (no reset),
    // rows that went away are removed, new ones inserted where the list has them.
    void homeRowsFollowTheList_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("inserted");
        QTest::newRow("first list") << QStringList{} << QStringList{"a", "b"} << 0 << 2;
        QTest::newRow("middle gone") << QStringList{"a", "b", "c", "d"} << QStringList{"a", "d"} << 2 << 0;
        QTest::newRow("tail gone") << QStringList{"a", "b", "c"} << QStringList{"a"} << 2 << 0;
        QTest::newRow("all gone") << QStringList{"a", "b"} << QStringList{} << 2 << 0;
        QTest::newRow("new in the middle") << QStringList{"a", "c"} << QStringList{"a", "b", "c"} << 0 << 1;
        // "b" keeps its place while "a" is removed in front of it and inserted again at the end,
        // together with the new "c". A move therefore counts as one removal and one insertion.
        QTest::newRow("first moves last") << QStringList{"a", "b"} << QStringList{"b", "c", "a"} << 1 << 2;
        // One row of the three can stay; the other two are taken out and put back.
        QTest::newRow("reversed") << QStringList{"a", "b", "c"} << QStringList{"c", "b", "a"} << 2 << 2;
    }
    void homeRowsFollowTheList()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, removed);
        QFETCH(int, inserted);
        // The title is the key in capitals, so checking the titles shows that each row's data came
        // along with its key.
        auto rowsOf = [](const QStringList &keys) {
            QList<HomeRowsModel::Row> rows;
            for (const QString &key : keys)
                rows.append({key, QStringLiteral("list"), key.toUpper(), QStringLiteral("ready")});
            return rows;
        };
        HomeRowsModel model;
        checkModel(&model);
        model.setRows(rowsOf(before));
        // The spies start after the first list is in place, so they count only the step from
        // before to after.
        QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setRows(rowsOf(after));
        QStringList keys, titles;
        for (int i = 0; i < model.rowCount(); ++i) {
            keys << model.data(model.index(i), HomeRowsModel::KeyRole).toString();
            titles << model.data(model.index(i), HomeRowsModel::TitleRole).toString();
        }
        QCOMPARE(keys, after);
        QCOMPARE(titles.join(QString()), after.join(QString()).toUpper());
        int removedRows = 0, insertedRows = 0;
        // One signal can cover several rows, given as first and last index, so the rows are summed
        // instead of the signals. Removing rows 1 to 2 counts as 2.
        for (const auto &r : removes)
            removedRows += r.at(2).toInt() - r.at(1).toInt() + 1;
        for (const auto &r : inserts)
            insertedRows += r.at(2).toInt() - r.at(1).toInt() + 1;
        QCOMPARE(removedRows, removed);
        QCOMPARE(insertedRows, inserted);
        QCOMPARE(resets.size(), 0);
    }

    void homeEmptyAndSeriesDetection()
    {
        FakeCatalogue c;
        QVariantMap m = movie("7", "Looks Like A Movie");
        // The record sits among the movies but has seasons. Opening it must follow the record and
        // show a series.
        m.insert("number_of_seasons", 3);
        c.movies = {m};
        std::unique_ptr<HomeScreenController> home;
        const QStringList titles = loadHome(c, home);
        // No genres: no genre rows; nothing exclusive: only the series row's source row.
        QCOMPARE(titles, (QStringList{"Latest Movies", "Latest Series", "Navri Exclusive Series", "VJ Zarino",
                                      "VJ Omba", "Oru K"}));
        QCOMPARE(home->rows()->rows().at(3).message, QStringLiteral("No VJ Zarino movies"));
        QCOMPARE(home->rows()->rows().at(1).message, QStringLiteral("No series found"));
        home->openCard(QStringLiteral("latest_movies"), 0);
        QCOMPARE(Navigator::instance()->currentScreen(), QStringLiteral("UnifiedDetailsScreen"));
        const QVariantMap props = Navigator::instance()->stack().last().props;
        QCOMPARE(props["mediaType"].toString(), QStringLiteral("series"));
        // The id was the number 7 in the record; the details screen is handed text.
        QCOMPARE(props["content"].toMap()["id"].metaType().id(), QMetaType::QString);

        home->openMore(QStringLiteral("latest_movies"));
        QCOMPARE(Navigator::instance()->currentScreen(), QStringLiteral("MoreMoviesScreen"));
        // "More" follows the row and not its records, so the movies row opens the movies list even
        // though its one title is a series.
        QCOMPARE(Navigator::instance()->stack().last().props["isSeries"].toBool(), false);

        // Hero tick wraps with one item.
        home->heroTick();
        QCOMPARE(home->currentHeroIndex(), 0);
    }

    void homeFailureFallsBack()
    {
        FakeCatalogue c;
        HomeSources s = c.sources();
        // The co_return is never reached, but it makes the lambda a coroutine. Without it the
        // exception would be thrown at the call itself instead of being carried by the task.
        s.translatedSeries = []() -> QCoro::Task<QVariantList> {
            throw AppException(QStringLiteral("boom"));
            co_return QVariantList();
        };
        HomeScreenController::setSourcesForTesting(s);
        HomeScreenController home;
        checkHomeModels(&home);
        QVERIFY(waitUntil([&] { return home.loadFinished(); }));
        // The count is checked first because at(1) on a shorter list is an error. Finishing the
        // load does not mean the rows have settled, hence the second wait.
        QVERIFY(waitUntil([&] { return home.rows()->count() >= 2 && home.rows()->rows().at(1).state == "error"; }));
        QCOMPARE(home.rows()->rows().at(1).message, QStringLiteral("Error loading Latest Series"));
    }

    // A "More" pressed while its row loads waits for that row alone: another source failing in
    // the meantime does not drop it, and a failed row's own press is dropped.
    void moreWaitsForItsOwnSource()
    {
        Navigator::instance()->resetForTesting();
        FakeCatalogue c;
        c.movies = {movie("1", "Alpha", "VJ Zarino", {"g1"})};
        HomeSources s = c.sources();
        // The movies take 300 ms and the series fail after 50 ms, which leaves time to press both
        // rows while they load and to see the failure before the movies arrive.
        s.translatedMovies = [list = c.movies] { return later(list, 300); };
        s.translatedSeries = [] { return later({}, 50, QStringLiteral("boom")); };
        HomeScreenController::setSourcesForTesting(s);
        HomeScreenController home;
        checkHomeModels(&home);
        // The failing series make the load fall back to the source rows, each loading on its own.
        QVERIFY(waitUntil([&] { return home.loadFinished() && home.rows()->count() >= 2; }));
        QCOMPARE(home.rows()->rows().at(0).state, QStringLiteral("loading"));
        home.openMore(QStringLiteral("latest_movies"));
        home.openMore(home.rows()->rows().at(1).key); // the series row, about to fail
        QVERIFY(waitUntil([&] { return home.rows()->rows().at(1).state == "error"; }));
        // The series have failed and the movies are still on their way, so neither press has
        // opened a screen yet.
        QCOMPARE(Navigator::instance()->depth(), 0);
        QVERIFY(waitUntil([&] { return Navigator::instance()->currentScreen() == "MoreMoviesScreen"; }));
        QCOMPARE(Navigator::instance()->depth(), 1); // only the movies row opened
        QCOMPARE(Navigator::instance()->stack().last().props["title"].toString(), QStringLiteral("Latest Movies"));
    }

    void drawerName_data()
    {
        QTest::addColumn<QVariantMap>("profile");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("name");
        QTest::newRow("profile") << QVariantMap{{"name", "Ann Lee"}} << "x@y.z" << "Ann Lee";
        // Without a profile name, the part of the address before the @ is used.
        QTest::newRow("e-mail") << QVariantMap() << "ann@example.com" << "ann";
        QTest::newRow("nothing") << QVariantMap() << "" << "User";
    }
    void drawerName()
    {
        QFETCH(QVariantMap, profile);
        QFETCH(QString, email);
        QFETCH(QString, name);
        QCOMPARE(HomeScreenController::drawerNameFor(profile, email), name);
    }

    void welcomeNotificationOnce()
    {
        FakeCatalogue c;
        HomeScreenController::setSourcesForTesting(c.sources());
        HomeScreenController home;
        run(home.appServicesStep());
        // The step is run a second time, as on a later start, and must not add another welcome.
        run(home.appServicesStep());
        const auto list = run(NotificationStorageService::instance()->getNotifications());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().type(), QStringLiteral("welcome"));
        QCOMPARE(list.first().title(), QStringLiteral("Welcome to Navri Movies!"));
    }

    // ---- listing screens
    void moreScreenSearch()
    {
        MoreMoviesScreenController more;
        checkModel(more.shown());
        // Changes the wording only: the same records are listed, but the texts below speak of
        // series.
        more.setIsSeries(true);
        more.setRecords({movie("1", "Alpha", "VJ Zarino"), movie("2", "Beta", "VJ Omba")});
        // Matches the VJ's name and not a title, and ignores case.
        more.setSearchText(QStringLiteral("zarINO"));
        QCOMPARE(more.shown()->count(), 1);
        more.setSearchText(QStringLiteral("nothing"));
        QCOMPARE(more.countLine(), QStringLiteral("0 series found"));
        QCOMPARE(more.emptyTitle(), QStringLiteral("No series found"));
        more.setSearchText(QStringLiteral(" alpha")); // not trimmed
        QCOMPARE(more.shown()->count(), 0);
    }

    void vjTitlesScreen()
    {
        // A kind with no titles gets its chip without a number: "Series", not "Series (0)".
        QCOMPARE(VJMoreScreenController::chipLabelsFor(3, 0),
                 (QStringList{"All (3)", "Movies (3)", "Series"}));
        VJMoreScreenController vj;
        checkModel(vj.shown());
        vj.setMovies({movie("1", "Love A"), movie("2", "War")});
        vj.setSeries({movie("3", "Love S"), movie("4", "Other")});
        QCOMPARE(vj.countText(), QStringLiteral("4 items"));
        vj.setSearchText(QStringLiteral("love"));
        // Search and filter work together. "love" alone leaves one movie and one series, and the
        // filter then keeps the series.
        vj.setFilter(QStringLiteral("Series"));
        QCOMPARE(vj.shown()->count(), 1);
        // The records were given without a content_type, so the controller adds it from the list
        // they came in. open() relies on it to tell a series from a movie.
        QCOMPARE(vj.shown()->get(0)["content_type"].toString(), QStringLiteral("series"));
        vj.open(0);
        QCOMPARE(Navigator::instance()->stack().last().props["mediaType"].toString(), QStringLiteral("series"));
    }

    void recommendations()
    {
        QCOMPARE(RecommendationsScreenController::messageFor("Exception: Connection refused"),
                 QStringLiteral("No internet connection. Please check your network and try again."));
        QCOMPARE(RecommendationsScreenController::messageFor("Timeout"),
                 QStringLiteral("Request timed out. Please try again."));
        QCOMPARE(RecommendationsScreenController::messageFor("boom"),
                 QStringLiteral("Something went wrong. Please try again later."));

        RecommendationsScreenController::Sources s;
        // No movies or series are provided, so the signed-out message has to be reached without
        // them.
        s.signedIn = [] { return false; };
        RecommendationsScreenController::setSourcesForTesting(s);
        {
            RecommendationsScreenController r;
            QVERIFY(waitUntil([&] { return r.state() == "error"; }));
            QCOMPARE(r.errorMessage(), QStringLiteral("Please log in to view recommendations."));
        }
        QVariantList movies, series;
        // Forty records in all, with the series numbered from 100 so that no id occurs twice. The
        // screen is expected to keep 20 of them.
        for (int i = 0; i < 30; ++i)
            movies << movie(QString::number(i), "m");
        for (int i = 0; i < 10; ++i)
            series << movie(QString::number(100 + i), "s");
        s.signedIn = [] { return true; };
        s.movies = [movies] { return ready(movies); };
        s.series = [series] { return ready(series); };
        RecommendationsScreenController::setSourcesForTesting(s);
        RecommendationsScreenController r;
        checkModel(r.items());
        QVERIFY(waitUntil([&] { return r.state() == "ready"; }));
        QCOMPARE(r.items()->count(), 20);
        // cleanupTestCase() resets only the home sources, so these are taken out here.
        RecommendationsScreenController::setSourcesForTesting(std::nullopt);
    }

    // ---- notifications
    void notificationStore()
    {
        auto *store = NotificationStorageService::instance();
        const QDateTime base = QDateTime::currentDateTime();
        // Ids 0 to 100 get times one second apart, which makes 101 entries, one more than the
        // store keeps. The newest comes first and id 0 drops out.
        for (int i = 0; i < 101; ++i)
            run(store->addNotification(NotificationModel(QString::number(i), "t", "m", base.addSecs(i))));
        auto list = run(store->getNotifications());
        QCOMPARE(list.size(), 100);
        QCOMPARE(list.first().id(), QStringLiteral("100"));
        QCOMPARE(list.last().id(), QStringLiteral("1")); // the oldest went
        QCOMPARE(run(store->getUnreadCount()), 100);

        // An unknown id changes nothing and writes nothing.
        const QStringList before = *PreferencesStore::instance().getStringList("stored_notifications");
        // A count that does not fit the list is planted on purpose: if the unknown id caused a
        // recount, the 7 would turn into 100.
        PreferencesStore::instance().setInt("unread_notifications_count", 7);
        run(store->markAsRead(QStringLiteral("nope")));
        QCOMPARE(*PreferencesStore::instance().getStringList("stored_notifications"), before);
        QCOMPARE(run(store->getUnreadCount()), 7);

        run(store->markAsRead(QStringLiteral("50")));
        // The count is taken anew from the list: 100 unread less one gives 99. Lowering the stored
        // 7 would have given 6.
        QCOMPARE(run(store->getUnreadCount()), 99);
        run(store->clearAllNotifications());
        QCOMPARE(run(store->getUnreadCount()), 0);
        QVERIFY(run(store->getNotifications()).isEmpty());
    }

    void notificationJson()
    {
        // Missing type and isRead; six fractional digits; one damaged element is skipped.
        PreferencesStore::instance().setStringList(
            "stored_notifications",
            {R"({"id":"1","title":"T","message":"M","timestamp":"2024-03-05T14:30:00.123456"})", "not json"});
        auto list = run(NotificationStorageService::instance()->getNotifications());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().type(), QStringLiteral("general"));
        QVERIFY(!list.first().isRead());
        QCOMPARE(NotificationModel::iconFor(list.first().type()), QStringLiteral("notifications"));
        // The digits beyond milliseconds are dropped, so .123456 is read as 123 ms and written
        // back as .123.
        QCOMPARE(list.first().timestamp().time(), QTime(14, 30, 0, 123));
        QCOMPARE(list.first().toJson()["timestamp"].toString(), QStringLiteral("2024-03-05T14:30:00.123"));
        QVERIFY(list.first().toJson()["additionalData"].isNull());
    }

    void relativeTimes_data()
    {
        QTest::addColumn<qint64>("agoSecs");
        QTest::addColumn<QString>("text");
        // A time five minutes ahead, as clocks that disagree can produce, must not give a negative
        // age.
        QTest::newRow("future") << qint64(-300) << "Just now";
        QTest::newRow("30 s") << qint64(30) << "Just now";
        QTest::newRow("59 min") << qint64(59 * 60) << "59m ago";
        QTest::newRow("23 h") << qint64(23 * 3600) << "23h ago";
        QTest::newRow("6 d") << qint64(6 * 86400) << "6d ago";
        // From seven days on the date itself is shown, as day/month/year without leading zeros: a
        // week before 12 March 2024 is 5/3/2024.
        QTest::newRow("7 d") << qint64(7 * 86400) << "5/3/2024";
    }
    void relativeTimes()
    {
        QFETCH(qint64, agoSecs);
        QFETCH(QString, text);
        const QDateTime now(QDate(2024, 3, 12), QTime(10, 0));
        QCOMPARE(NotificationsScreenController::formatRelative(now.addSecs(-agoSecs), now), text);
    }

    void badge()
    {
        QCOMPARE(NotificationIconController::badgeTextFor(999), QStringLiteral("999"));
        QCOMPARE(NotificationIconController::badgeTextFor(1000), QStringLiteral("999+"));
        PreferencesStore::instance().setInt("unread_notifications_count", 120);
        NotificationIconController bell;
        // The count arrives some time after the bell is built, so it has to be waited for.
        QVERIFY(waitUntil([&] { return bell.count() == 120; }));
        QCOMPARE(bell.badgeMinWidth(), 22);
        QCOMPARE(bell.badgeFontSize(), 9);
        // The store is changed without telling the bell. Only the tap makes it read again, after a
        // delay shortened here so the test need not wait long.
        PreferencesStore::instance().setInt("unread_notifications_count", 3);
        NotificationIconController::rereadDelayMs = 20;
        bell.tapped();
        QVERIFY(waitUntil([&] { return bell.count() == 3; }));
        QCOMPARE(bell.badgeMinWidth(), 18);
    }

    // The badge's pulse: 1.0 → 1.15 → 1.0, 1.5 s each way, eased; it moves in a few equal steps
    // (each change redraws the window) and rests at 1.0 when stopped.
    void pulse()
    {
        Pulse pulse;
        pulse.setFrom(1.0);
        pulse.setTo(1.15);
        pulse.setDuration(1500);
        pulse.setEasingType(QEasingCurve::InOutQuad);
        // The curve eases as 2t² in its first half: at 375 of 1500 ms, t is 0.25 and the value 1 +
        // 0.15 × 0.125 = 1.01875. The way down mirrors the way up, and 3375 is 375 ms into the
        // second cycle. valueAt() gives the smooth curve, without steps.
        const struct { qint64 ms; qreal value; } shape[] = {
            {0, 1.0}, {375, 1.01875}, {750, 1.075}, {1500, 1.15}, {2250, 1.075}, {3000, 1.0}, {3375, 1.01875},
        };
        for (const auto &point : shape)
            QVERIFY2(qAbs(pulse.valueAt(point.ms) - point.value) < 1e-9, qPrintable(QString::number(point.ms)));

        pulse.setDuration(200);
        pulse.setSteps(4);
        QList<qreal> seen{pulse.value()};
        connect(&pulse, &Pulse::valueChanged, this, [&] { seen << pulse.value(); });
        pulse.setRunning(true);
        QVERIFY(pulse.active());
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(1000);
        const qint64 elapsed = clock.elapsed();
        // At most eight changes a 400 ms cycle, every value on one of the steps, the top reached.
        const int changes = int(seen.size()) - 1;
        // The first entry of seen is the starting value and not a change. A full second allows
        // 1000 × 8 / 400 = 20 changes and two more for the edges, while four are needed for one
        // climb to the top.
        QVERIFY2(changes >= 4 && changes <= elapsed * 8 / 400 + 2, qPrintable(QString::number(changes)));
        for (const qreal value : seen) {
            // Four steps over 0.15 are 0.0375 each, so the result must be a whole number from 0 to
            // 4.
            const qreal step = (value - 1.0) / 0.0375;
            QVERIFY2(qAbs(step - qRound(step)) < 1e-6 && step > -0.5 && step < 4.5, qPrintable(QString::number(value)));
        }
        QVERIFY(std::any_of(seen.cbegin(), seen.cend(), [](qreal v) { return qFuzzyCompare(v, 1.15); }));
        pulse.setRunning(false);
        QVERIFY(!pulse.active());
        QCOMPARE(pulse.value(), 1.0);
        // Taken after stopping, so a signal for the jump back to 1.0 is already included and any
        // later growth means the pulse is still moving.
        const qsizetype stopped = seen.size();
        QTest::qWait(200);
        QCOMPARE(seen.size(), stopped);
    }

    // The moments a pulse changes, as it foresees them, are the moments its step changes, millisecond
    // by millisecond over two cycles: none is missed, none is spent on an unchanged value. The
    // badge's steps come where the curve crosses the middle between two steps.
    void pulseSteps_data()
    {
        QTest::addColumn<qreal>("from");
        QTest::addColumn<qreal>("to");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("easing");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QList<qint64>>("firstChanges");
        // A step changes where the eased curve passes 1/8, 3/8, 5/8 and 7/8 of the way. 2t² = 1/8
        // gives t = 0.25, or 375 ms, and 2t² = 3/8 gives t = 0.433, or about 650 ms. The rest
        // follow by symmetry.
        QTest::newRow("badge") << 1.0 << 1.15 << 1500 << int(QEasingCurve::InOutQuad) << 4
                               << QList<qint64>{375, 650, 851, 1125, 1876, 2150, 2350, 2625};
        QTest::newRow("twinkle") << 0.4 << 1.0 << 2000 << int(QEasingCurve::InOutCubic) << 10 << QList<qint64>{};
        QTest::newRow("linear, one step") << 0.0 << 1.0 << 100 << int(QEasingCurve::Linear) << 1
                                          << QList<qint64>{50, 151, 250, 351};
        // With equal ends there is nothing to change, so no moment may be foreseen at all.
        QTest::newRow("still") << 0.5 << 0.5 << 100 << int(QEasingCurve::Linear) << 3 << QList<qint64>{};
    }
    void pulseSteps()
    {
        QFETCH(qreal, from);
        QFETCH(qreal, to);
        QFETCH(int, duration);
        QFETCH(int, easing);
        QFETCH(int, steps);
        QFETCH(QList<qint64>, firstChanges);
        Pulse pulse;
        pulse.setFrom(from);
        pulse.setTo(to);
        pulse.setDuration(duration);
        pulse.setEasingType(easing);
        pulse.setSteps(steps);
        QList<qint64> counted;
        // Four durations are two full cycles, up and down twice. Comparing each millisecond with
        // the one before finds the changes without using the forecast.
        for (qint64 ms = 1; ms <= 4 * duration; ++ms) {
            if (pulse.stepAt(ms) != pulse.stepAt(ms - 1)) {
                counted << ms;
                // Each change must be exactly one step in size, so none is jumped over.
                QVERIFY(qAbs(qAbs(pulse.stepAt(ms) - pulse.stepAt(ms - 1)) - (to - from) / steps) < 1e-9);
            }
        }
        QList<qint64> foreseen;
        // Each answer is the start of the next question, so nextChangeAfter() must return a later
        // moment each time. For a pulse that never changes it must return zero or less, which ends
        // the loop.
        for (qint64 ms = 0; (ms = pulse.nextChangeAfter(ms)) > 0 && ms <= 4 * duration;)
            foreseen << ms;
        QCOMPARE(foreseen, counted);
        // Each way crosses every step once, and there are four ways in two cycles: 16 changes for
        // the badge.
        QCOMPARE(counted.size(), from == to ? 0 : 4 * steps);
        for (int i = 0; i < firstChanges.size(); ++i)
            QVERIFY2(qAbs(counted.value(i) - firstChanges.at(i)) <= 1, qPrintable(QString::number(counted.value(i))));
        QCOMPARE(pulse.stepAt(duration), to);
        QCOMPARE(pulse.stepAt(2 * duration), from);
    }

    // Pulses of one group move as one: a second one started mid-swing takes the swing up where it is,
    // both read the same at every moment sampled, and one of another group keeps its own clock. Once
    // all of the group rest, the next to move starts the swing again.
    void pulseGroup()
    {
        Pulse first, second, other;
        for (Pulse *pulse : {&first, &second, &other}) {
            pulse->setDuration(200);
            pulse->setSteps(4);
            pulse->setEasingType(QEasingCurve::Linear);
        }
        first.setGroup(QStringLiteral("bells"));
        second.setGroup(QStringLiteral("bells"));
        other.setGroup(QStringLiteral("others"));
        first.setRunning(true);
        // Waiting for the middle of the swing makes the next check meaningful: a second pulse on
        // its own clock would start at 0.0 and not at the first one's value.
        QVERIFY(waitUntil([&] { return first.value() >= 0.5; }));
        second.setRunning(true);
        other.setRunning(true);
        QCOMPARE(second.value(), first.value());
        QCOMPARE(other.value(), 0.0);
        // Twelve waits of at least 37 ms go past one 400 ms cycle, and since the steps are 50 ms
        // apart the samples fall at varying points between them.
        for (int i = 0; i < 12; ++i) {
            QTest::qWait(37);
            // qFuzzyCompare() does not work when a value is zero, which these reach, so 1 is added
            // to both sides.
            QVERIFY2(qFuzzyCompare(1 + second.value(), 1 + first.value()),
                     qPrintable(QStringLiteral("sample %1: %2, %3").arg(i).arg(first.value()).arg(second.value())));
        }
        first.setRunning(false);
        second.setRunning(false);
        // The other group was left running, so its swing serves to let time pass while "bells"
        // rests.
        QVERIFY(waitUntil([&] { return other.value() >= 0.5; }));
        second.setRunning(true);
        QCOMPARE(second.value(), 0.0);
    }

    // Declared in an item, the pulse moves only while the item's window is shown: hidden or
    // minimised, it rests (nothing is redrawn for nobody), and it moves again when shown.
    void pulseRestsWithItsWindow()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Navri\nWindow { width: 100; height: 100\n"
                          "  Item { objectName: \"host\"; Pulse { objectName: \"pulse\"; running: true; from: 1; to: 2;"
                          " duration: 100; steps: 4 } } }",
                          QUrl(QStringLiteral("qrc:/test/Inline.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(window);
        auto *pulse = root->findChild<Pulse *>(QStringLiteral("pulse"));
        QVERIFY(pulse);
        QVERIFY(!pulse->active()); // the window is not shown yet
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(waitUntil([&] { return pulse->active(); }));
        int changes = 0;
        // The receiver is the test object, which outlives this function, so the connection would
        // not end with the local counter it writes to.
        const QMetaObject::Connection counting = connect(pulse, &Pulse::valueChanged, this, [&] { ++changes; });
        // The window's end changes the value too, after `changes` is gone.
        const auto stopCounting = qScopeGuard([&] { disconnect(counting); });
        // active() alone would not show movement, so real changes of value are awaited as well.
        QVERIFY(waitUntil([&] { return changes >= 3; }));

        // The name in each entry is printed when a check fails, since both states run through the
        // same loop.
        const struct { const char *state; std::function<void()> enter; } rests[] = {
            {"minimised", [&] { window->showMinimized(); }},
            {"hidden", [&] { window->hide(); }},
        };
        for (const auto &rest : rests) {
            rest.enter();
            QVERIFY2(waitUntil([&] { return !pulse->active(); }), rest.state);
            QCOMPARE(pulse->value(), 1.0);
            // Set back once the pulse rests, so its return to 1.0 is not counted. The 250 ms that
            // follow are longer than one 200 ms cycle, so a pulse still moving would show itself.
            changes = 0;
            QTest::qWait(250);
            QVERIFY2(changes == 0, rest.state);
            // Brings the window back from either state, so each pass of the loop begins with it
            // shown and the pulse moving.
            window->showNormal();
            QVERIFY2(waitUntil([&] { return pulse->active() && changes >= 3; }), rest.state);
        }
    }
};

QTEST_MAIN(BrowsingTest)
#include "tst_browsing.moc"
