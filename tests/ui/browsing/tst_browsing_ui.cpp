// The home screen, its drawer, a listing screen and the inbox, signed in to the stand-in's demo
// account, offscreen. Saves pictures of each at 1280×800 and 1920×1080 for a person to look at.
// Home is also walked by keys alone and through its accessibility tree.
#include "AppWindowSupport.h"
#include "KeyboardSupport.h"
#include "TestSupport.h"

#include "app/MyApp.h"
#include "core/cache/ProfessionalCacheManager.h"
#include "core/cache/UnifiedCacheManager.h"
#include "core/navigation/Navigator.h"
#include "core/platform/AppConfig.h"
#include "core/services/notifications/NotificationStorageService.h"
#include "core/services/gateway/SupabaseService.h"
#include "core/images/PersistentCachedImageProvider.h"
#include "screens/home/HomeScreenController.h"
#include "core/utils/ImageUtils.h"
#include "widgets/CardHelper.h"
#include "widgets/RecordListModel.h"
#include "widgets/NotificationIconController.h"

#include <QAccessible>
#include <QDateTime>
#include <QWheelEvent>
#include <QPointer>
#include <QSet>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

// Drives the app window with clicks, keys and scroll positions against a demo server run as a
// child process, and checks both what the controllers report and where the items land.
// initTestCase does the set-up once: it starts the server, reads the account from its output,
// signs in and opens the window. The test slots share that window, session and navigation stack,
// and Qt Test runs them in the order they are declared. A slot followed by another therefore
// leaves the home screen on top, scrolled to the top, at 1280×800.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

class BrowsingUiTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_serverDir;
    // Declared after m_serverDir, so it is destroyed first: the server has stopped before its data
    // directory is removed.
    QProcess m_process;
    QString m_demoEmail;
    QString m_demoPassword;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // A plain pointer that owns nothing. It is null until initTestCase sets it, and the helpers
    // below use it unchecked.
    QQuickWindow *m_window = nullptr;

    QQuickItem *find(const QString &name) { return findItem(m_window->contentItem(), name); }
    // The items under `root` whose object names begin with `prefix`, in tree order.
    static QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &prefix)
    {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (item->objectName().startsWith(prefix))
                found << item;
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(root);
        return found;
    }
    HomeScreenController *home()
    {
        QQuickItem *screen = find(QStringLiteral("HomeScreen"));
        return screen ? screen->findChild<HomeScreenController *>() : nullptr;
    }
    // Waits until no picture download has started for a while.
    void settlePictures(int quietMs = 700)
    {
        int last = -1;
        QElapsedTimer quiet;
        quiet.start();
        QElapsedTimer total;
        total.start();
        while (total.elapsed() < 15000) {
            QTest::qWait(100);
            const int now = PersistentCachedImageProvider::networkFetches();
            if (now != last) {
                last = now;
                quiet.restart();
            } else if (quiet.elapsed() > quietMs) {
                break;
            }
        }
        QTest::qWait(300);
    }
    void shoot(const QString &name)
    {
        QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = QDir::currentPath() + QStringLiteral("/screenshots/browsing");
        QDir().mkpath(dir);
        const QString file = QStringLiteral("%1/%2_%3x%4.png").arg(dir, name).arg(m_window->width()).arg(m_window->height());
        QVERIFY(m_window->grabWindow().save(file));
        qInfo().noquote() << "screenshot" << file;
    }
    // Every loaded row of the VJ list is a 240-high strip of cards, laid out inside its section
    // below what precedes it, and its first card is on the window.
    void checkVjRowsShowCards()
    {
        QQuickItem *list = find(QStringLiteral("vjList"));
        QVERIFY(list);
        const QList<QQuickItem *> rows = itemsNamed(list, QStringLiteral("vjRow_"));
        QVERIFY(rows.size() >= 2);
        // Sections place their rows once the cards arrive; under load that can take a few frames.
        waitUntil([&] {
            for (QQuickItem *row : rows) {
                QQuickItem *slot = row->parentItem();
                if (row->height() != 240.0 || slot->y() < 40 || slot->y() + slot->height() > slot->parentItem()->height())
                    return false;
            }
            return true;
        }, 5000);
        for (QQuickItem *row : rows) {
            const QString what = row->objectName() + QStringLiteral(" of ")
                + row->parentItem()->parentItem()->objectName();
            QVERIFY2(row->property("count").toInt() > 0, qPrintable(what));
            QVERIFY2(row->width() > 200 && row->height() == 240.0, qPrintable(what));
            QQuickItem *slot = row->parentItem(); // the row's loader, placed by the section
            QQuickItem *section = slot->parentItem();
            QVERIFY2(slot->y() >= 40 && slot->y() + slot->height() <= section->height(), qPrintable(what));
            QQuickItem *content = row->property("contentItem").value<QQuickItem *>();
            QVERIFY2(content && !content->childItems().isEmpty(), qPrintable(what));
            QQuickItem *first = content->childItems().constFirst();
            QVERIFY2(first->width() > 100 && first->height() > 200, qPrintable(what));
        }
        QQuickItem *firstRow = rows.constFirst();
        const QPointF top = firstRow->mapToScene(QPointF(0, 0));
        QVERIFY(top.y() > 0 && top.y() + 200 < m_window->height());
    }
    // The cards of one of home's card rows that show another record than their own (its title,
    // picture, VJ ribbon, badge and spoken description); `shown` collects the records each card
    // object has shown.
    static QStringList cardsNotShowingTheirRecords(QQuickItem *row, QHash<QQuickItem *, QSet<int>> *shown = nullptr)
    {
        QStringList wrong;
        auto *model = qobject_cast<RecordListModel *>(row->property("model").value<QObject *>());
        if (!model)
            return {row->objectName() + QStringLiteral(": no record list")};
        for (QQuickItem *card : itemsNamed(row, QStringLiteral("card_"))) {
            if (!card->isVisible())
                continue; // kept for reuse
            const int index = card->objectName().mid(5).toInt();
            const QVariantMap record = model->get(index);
            const QString spoken = QAccessible::queryAccessibleInterface(card)->text(QAccessible::Description);
            if (shown)
                (*shown)[card] << index;
            if (card->property("cardTitle").toString() != CardHelper::titleOf(record)
                || card->property("imageUrl").toString() != ImageUtils::imageUrl(record)
                || card->property("vjName").toString() != CardHelper::vjNameOf(record)
                || card->property("exclusive").toBool() != CardHelper::isExclusiveRecord(record)
                || QAccessible::queryAccessibleInterface(card)->text(QAccessible::Name) != CardHelper::titleOf(record)
                || spoken != CardHelper::spokenDescriptionOf(record))
                wrong << row->objectName() + QLatin1Char('/') + card->objectName() + QStringLiteral(": ") + spoken;
        }
        return wrong;
    }
    // The cards of a home row that are there for the keyboard, a screen reader or a lookup by name
    // (shown, or named) though out of the row's view and not the keyboard's current card: cards
    // kept for reuse must be hidden and nameless.
    static QStringList cardsOutOfView(QQuickItem *row)
    {
        QStringList wrong;
        // (a card at the view's edge, just touching it, is still in view for the list)
        const QRectF view = QRectF(row->property("contentX").toReal(), row->property("contentY").toReal(), row->width(), row->height())
                                .adjusted(-1, -1, 1, 1);
        auto *current = row->property("currentItem").value<QQuickItem *>();
        auto *content = row->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *card : content->childItems()) {
            if (!card->property("cardTitle").isValid())
                continue; // not a card
            const bool inView = QRectF(card->position(), card->size()).intersects(view);
            if ((card->isVisible() || !card->objectName().isEmpty()) && !inView && card != current)
                wrong << QStringLiteral("%1 at %2 out of view").arg(card->objectName()).arg(card->x());
        }
        return wrong;
    }
    // The records of one of home's rows.
    QVariantList rowRecords(int row)
    {
        QVariantList records;
        RecordListModel *items = home()->rows()->rows().value(row).items;
        for (int i = 0; items && i < items->count(); ++i)
            records << CardHelper::withTextId(items->get(i));
        return records;
    }
    void resize(int w, int h)
    {
        m_window->resize(w, h);
        QTest::qWait(200);
    }
    // The title bar's bell with an unread badge, pulsing (null if it does not pulse).
    QQuickItem *showUnreadBadge()
    {
        if (run(NotificationStorageService::instance()->getUnreadCount()) < 1)
            run(NotificationStorageService::instance()->addNotification(
                NotificationModel(QStringLiteral("unread-for-badge"), QStringLiteral("New on Navri"),
                                  QStringLiteral("Fresh titles this week"), QDateTime::currentDateTime())));
        QQuickItem *bell = find(QStringLiteral("titleBarBell"));
        if (!bell)
            return nullptr;
        bell->findChild<NotificationIconController *>()->refresh();
        return waitUntil([&] { return bell->property("pulsing").toBool(); }) ? bell : nullptr;
    }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        // The stand-in runs as its own process (as on the README's run command), so its socket work
        // never shares this event loop.
        const QString ini = m_serverDir.filePath(QStringLiteral("navri.ini"));
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(NAVRI_DEVSERVER_BIN),
                        {QStringLiteral("--data-dir"), m_serverDir.filePath(QStringLiteral("data")),
                         QStringLiteral("--seed"), QStringLiteral("demo"), QStringLiteral("--write-app-config"), ini});
        QVERIFY(m_process.waitForStarted());
        QString output;
        QVERIFY(waitUntil([&] {
            output += QString::fromUtf8(m_process.readAll());
            return output.contains(QStringLiteral("Demo account: "));
        }, 60000));
        const QString account = output.section(QStringLiteral("Demo account: "), 1).section(QLatin1Char('\n'), 0, 0).trimmed();
        m_demoEmail = account.section(QStringLiteral(" / "), 0, 0);
        m_demoPassword = account.section(QStringLiteral(" / "), 1);
        QString error;
        QVERIFY2(AppConfig::instance().loadFile(ini, &error), qPrintable(error));
        run(UnifiedCacheManager::initialize());
        run(ProfessionalCacheManager::initialize());
        run(SupabaseService::initialize());
        run(SupabaseService::signIn(m_demoEmail, m_demoPassword));

        // As with a screen reader running: controls publish their roles only while it is active.
        QAccessible::setActive(true);
        m_window = loadAppWindow(m_engine);
        QVERIFY(m_window);
        Navigator::instance()->push(QStringLiteral("MainNavigation"), {}, QStringLiteral("none"));
        QVERIFY(waitUntil([&] { return home() != nullptr; }));
    }

    // Each test starts on home with nothing open, whatever the one before left.
    void cleanup()
    {
        if (QQuickItem *drawer = find(QStringLiteral("homeDrawer")); drawer && drawer->property("opened").toBool()) {
            QMetaObject::invokeMethod(drawer, "close");
            QVERIFY(waitUntil([&] { return !drawer->isVisible(); })); // slid out
        }
        while (Navigator::instance()->depth() > 1)
            Navigator::instance()->pop();
        QVERIFY(waitForStackAtRest(m_window));
    }

    void homeRowsInOrder()
    {
        HomeScreenController *controller = home();
        // Later slots click cards and read hero items without waiting for the load themselves, so
        // they lean on this wait having run before them.
        QVERIFY(waitUntil([&] { return controller->loadFinished(); }, 30000));
        const QStringList titles = controller->rowTitles();
        qInfo().noquote() << "rows:" << titles.join(QStringLiteral(" | "));
        // value() gives an empty string past the end, so a list that is too short fails the
        // comparison rather than asserting.
        QCOMPARE(titles.value(0), QStringLiteral("Latest Movies"));
        QCOMPARE(titles.value(1), QStringLiteral("Latest Series"));
        const int zarino = titles.indexOf(QStringLiteral("VJ Zarino"));
        // Must come after the two fixed rows; a missing title gives -1 and fails here too. Found
        // at 4, for instance, the next two names are expected at 5 and 6 and the first genre row
        // at 7.
        QVERIFY(zarino > 1);
        QCOMPARE(titles.value(zarino + 1), QStringLiteral("VJ Omba"));
        QCOMPARE(titles.value(zarino + 2), QStringLiteral("Oru K"));
        // Checked before at(), which asserts on an index out of range.
        QVERIFY(titles.size() > zarino + 3); // genre rows follow
        QVERIFY(titles.at(zarino + 3).endsWith(QStringLiteral(" Movies")));
        QVERIFY(controller->rows()->rows().at(0).items->count() > 10);
        QVERIFY(!controller->heroItems().isEmpty());
        QVERIFY(find(QStringLiteral("card_0")));
        QCOMPARE(find(QStringLiteral("heroCarousel"))->height(), 500.0);
        settlePictures();
        shoot(QStringLiteral("home_top"));
        auto *scroll = find(QStringLiteral("homeScroll"));
        scroll->setProperty("contentY", 1100);
        settlePictures();
        shoot(QStringLiteral("home_scrolled"));
        // Back to the top, because the next slot clicks card_0 at its place in the window and a
        // scrolled card would lie outside it.
        scroll->setProperty("contentY", 0);
    }

    // Every card built on home shows its own record: its title, picture, VJ ribbon, badge and
    // spoken description are those the record gives, in every kind of row (latest, exclusive,
    // VJ and genre rows), VJ and exclusive titles among them.
    void homeCardsShowTheirRecords()
    {
        const QList<QQuickItem *> rows = itemsNamed(find(QStringLiteral("HomeScreen")), QStringLiteral("cards_"));
        QVERIFY(rows.size() > 5);
        int cards = 0, withVj = 0, exclusive = 0;
        QStringList wrong;
        for (QQuickItem *row : rows) {
            auto *model = qobject_cast<RecordListModel *>(row->property("model").value<QObject *>());
            QVERIFY(model);
            for (QQuickItem *card : itemsNamed(row, QStringLiteral("card_"))) {
                const QVariantMap record = model->get(card->objectName().mid(5).toInt());
                ++cards;
                withVj += !CardHelper::vjNameOf(record).isEmpty();
                exclusive += CardHelper::isExclusiveRecord(record);
            }
            wrong << cardsNotShowingTheirRecords(row);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
        QVERIFY(cards > 20);
        QVERIFY(withVj > 0);
        QVERIFY(exclusive > 0);
    }

    // A row scrolled along gives the cards that leave the view to those coming in: at every stop
    // each card shows its own record and says it to a screen reader. Moving the keyboard along
    // past the screen keeps it on the card it reached, the only one with a ring.
    void recycledCardsShowTheirRecords()
    {
        QQuickItem *row = find(QStringLiteral("cards_") + home()->rowTitles().value(0));
        QVERIFY(row);
        const qreal start = row->property("contentX").toReal();
        const qreal end = row->property("contentWidth").toReal() - row->width();
        QVERIFY2(end - start > 2 * row->width(), "the row is long enough for its cards to be reused");
        QHash<QQuickItem *, QSet<int>> shown;
        for (qreal x = start;; x = qMin(end, x + row->width() / 2)) {
            row->setProperty("contentX", x);
            QTest::qWait(30);
            const QStringList wrong = cardsNotShowingTheirRecords(row, &shown) + cardsOutOfView(row);
            QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("at %1: ").arg(x) + wrong.join(QStringLiteral(", "))));
            if (x >= end)
                break;
        }
        const auto reused = std::count_if(shown.cbegin(), shown.cend(), [](const QSet<int> &records) { return records.size() > 1; });
        QVERIFY2(reused > 0, "cards were given other records");

        row->setProperty("contentX", start);
        QTest::qWait(50);
        QQuickItem *first = findItem(row, QStringLiteral("card_0"));
        QVERIFY(first);
        first->forceActiveFocus();
        const int steps = 12;
        for (int i = 0; i < steps; ++i) {
            QTest::keyClick(m_window, Qt::Key_Right);
            QTest::qWait(20);
        }
        QTest::qWait(400); // the row has scrolled
        QQuickItem *focused = m_window->activeFocusItem();
        QVERIFY(focused);
        QCOMPARE(focused->objectName(), QStringLiteral("card_%1").arg(steps));
        QStringList ringed;
        for (QQuickItem *card : itemsNamed(row, QStringLiteral("card_"))) {
            QQuickItem *ring = findItem(card, QStringLiteral("focusRing"));
            if (card->isVisible() && ring && ring->isVisible())
                ringed << card->objectName();
        }
        QCOMPARE(ringed, QStringList{QStringLiteral("card_%1").arg(steps)});
        QVERIFY(cardsNotShowingTheirRecords(row).isEmpty());
        // Back at the row's start, as the tests after this one find it.
        find(QStringLiteral("homeScroll"))->forceActiveFocus();
        row->setProperty("currentIndex", 0);
        QTest::qWait(400);
        row->setProperty("contentX", start);
        QTest::qWait(50);
        QCOMPARE(cardsOutOfView(row), QStringList());
    }

    // By keys alone: Down into the second row, Right twice, Enter opens that card's details;
    // Escape comes back with the keyboard (and the ring) on that card.
    void homeByKeys()
    {
        const QString secondRow = QStringLiteral("cards_") + home()->rowTitles().value(1);
        auto focusedCard = [&]() -> QQuickItem * {
            QQuickItem *item = m_window->activeFocusItem();
            return item && item->objectName().startsWith(QLatin1String("card_")) ? item : nullptr;
        };
        // card → the list's content item → the list.
        auto rowOf = [](QQuickItem *card) { return card->parentItem()->parentItem()->objectName(); };
        auto ringShown = [](QQuickItem *item) {
            QQuickItem *ring = findItem(item, QStringLiteral("focusRing"));
            return ring && ring->isVisible();
        };
        find(QStringLiteral("homeScroll"))->forceActiveFocus();
        for (int presses = 0; presses < 6 && !(focusedCard() && rowOf(focusedCard()) == secondRow); ++presses) {
            QTest::keyClick(m_window, Qt::Key_Down);
            QTest::qWait(50);
        }
        QVERIFY(focusedCard());
        QCOMPARE(rowOf(focusedCard()), secondRow);
        QCOMPARE(focusedCard()->objectName(), QStringLiteral("card_0"));
        QQuickItem *first = focusedCard();
        QTest::keyClick(m_window, Qt::Key_Right);
        QTest::keyClick(m_window, Qt::Key_Right);
        QPointer<QQuickItem> card = focusedCard();
        QVERIFY(card);
        QCOMPARE(card->objectName(), QStringLiteral("card_2"));
        QCOMPARE(rowOf(card), secondRow);
        QVERIFY(ringShown(card));
        QVERIFY(!ringShown(first));
        QTest::qWait(400); // the row and the page have scrolled
        const QRectF shown = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        const QRectF rows = find(QStringLiteral("homeScroll"))->mapRectToScene(
            QRectF(0, 0, find(QStringLiteral("homeScroll"))->width(), find(QStringLiteral("homeScroll"))->height()));
        QVERIFY2(rows.contains(shown), "the focused card is scrolled into view");
        settlePictures();
        shoot(QStringLiteral("home_focus_ring"));

        const QString title = card->property("cardTitle").toString();
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("UnifiedDetailsScreen"); }));
        QCOMPARE(Navigator::instance()->stack().last().props.value("content").toMap().value("title").toString(), title);
        QVERIFY(waitForStackAtRest(m_window));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("MainNavigation"); }));
        QVERIFY(waitForStackAtRest(m_window));
        QVERIFY(card);
        QCOMPARE(m_window->activeFocusItem(), card.data());
        QVERIFY(ringShown(card));
        // Up goes back to the first row.
        QTest::keyClick(m_window, Qt::Key_Up);
        QVERIFY(focusedCard());
        QCOMPARE(rowOf(focusedCard()), QStringLiteral("cards_") + home()->rowTitles().value(0));
        find(QStringLiteral("homeScroll"))->setProperty("contentY", 0);
    }

    // Every control of the main shell and home that takes the keyboard has a name a screen reader
    // can say, and is in the accessibility tree; a card also says its type and VJ.
    void accessibilityTree()
    {
        QQuickItem *shell = find(QStringLiteral("MainNavigation"));
        QVERIFY(shell);
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(find(QStringLiteral("HomeScreen")));
        QVERIFY(root);
        QCOMPARE(root->text(QAccessible::Name), QStringLiteral("Home"));
        int cards = 0;
        QStringList badDescriptions;
        const AccessibleWalk walk = walkAccessibleTree(shell, [&](QAccessibleInterface *node) {
            if (node->object() && node->object()->objectName().startsWith(QLatin1String("card_"))) {
                ++cards;
                const QString description = node->text(QAccessible::Description);
                if (!description.startsWith(QLatin1String("Movie")) && !description.startsWith(QLatin1String("Series")))
                    badDescriptions << describeObject(node->object()) + QStringLiteral(": ") + description;
            }
        });
        QVERIFY2(badDescriptions.isEmpty(), qPrintable(badDescriptions.join(QStringLiteral(", "))));
        QVERIFY2(walk.unnamed.isEmpty(), qPrintable(QStringLiteral("no accessible name: ") + walk.unnamed.join(QStringLiteral(", "))));
        QVERIFY(walk.focusable > 20);
        QVERIFY(cards > 10);
    }

    // The screens opened from home, by keys alone: each opens with the keyboard on its first
    // useful control; walking down it and back up never loses the keyboard or its ring, and
    // reaches the parts named; every control has a name; Enter on a card opens its details and
    // Back returns to that card; Up reaches the back button, and Enter on it leaves the screen with
    // the keyboard on the card it came from.
    void screensByKeys_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QVariantMap>("props");
        QTest::addColumn<QString>("first");      // where the keyboard is when it has opened
        QTest::addColumn<QStringList>("reached"); // prefixes of what Down reaches, in order
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("pictureAt"); // taken when the keyboard is on it
        QVERIFY(waitUntil([&] { return home()->loadFinished(); }, 30000));
        const QVariantList films = rowRecords(0);
        const QVariantList series = rowRecords(1);
        QVERIFY(films.size() > 6 && !series.isEmpty());
        QTest::newRow("listing") << "MoreMoviesScreen"
                                 << QVariantMap{{"title", "Latest Movies"}, {"records", films}, {"isSeries", false}}
                                 << "searchInput" << QStringList{"moreCell_0", "moreCell_"} << "listing_focus_ring" << "moreCell_0";
        QTest::newRow("a VJ's titles") << "VJMoreScreen"
                                       << QVariantMap{{"vjName", "VJ Zarino"}, {"movies", films}, {"series", series}}
                                       << "searchInput" << QStringList{"chip_All", "vjTitle_0", "vjTitle_"} << "" << "";
        QTest::newRow("VJ list") << "VJsScreen" << QVariantMap{} << "vjCard_0" << QStringList{"vjCard_"} << "" << "";
        QTest::newRow("recommendations") << "RecommendationsScreen" << QVariantMap{} << "recommendation_0"
                                         << QStringList{"recommendation_"} << "" << "";
        QTest::newRow("film details") << "UnifiedDetailsScreen"
                                      << QVariantMap{{"content", films.value(0)}, {"mediaType", "movie"}}
                                      << "playButton" << QStringList{"myListButton", "likeButton", "similar_0"}
                                      << "details_focus_ring" << "playButton";
        QTest::newRow("series details") << "UnifiedDetailsScreen"
                                        << QVariantMap{{"content", series.value(0)}, {"mediaType", "series"}}
                                        << "playButton"
                                        << QStringList{"myListButton", "likeButton", "seasonChip_0", "episodeRow0", "episodeRow1"}
                                        << "series_details_focus_ring" << "seasonChip_0";
    }
    void screensByKeys()
    {
        QFETCH(QString, screen);
        QFETCH(QVariantMap, props);
        QFETCH(QString, first);
        QFETCH(QStringList, reached);
        QFETCH(QString, picture);
        QFETCH(QString, pictureAt);
        Navigator *nav = Navigator::instance();
        QCOMPARE(nav->currentScreen(), QStringLiteral("MainNavigation"));
        // Opened from a card of home's first row.
        QPointer<QQuickItem> opener = findItem(find(QStringLiteral("cards_") + home()->rowTitles().value(0)), QStringLiteral("card_1"));
        QVERIFY(opener);
        opener->forceActiveFocus();
        auto focused = [&]() -> QString { return m_window->activeFocusItem() ? m_window->activeFocusItem()->objectName() : QString(); };
        nav->push(screen, props);
        QQuickItem *root = nullptr;
        QVERIFY(waitUntil([&] { return (root = find(screen)) != nullptr && root->isVisible(); }, 10000));
        QVERIFY(waitForStackAtRest(m_window));
        // A screen still loading keeps the keyboard on what it is about to show.
        QVERIFY2(waitUntil([&] { return focused() == first && focusProblem(m_window).isEmpty(); }, 15000),
                 qPrintable(focused() + QStringLiteral(": ") + focusProblem(m_window)));
        QTest::qWait(300);
        QPointer<QQuickItem> firstItem = m_window->activeFocusItem();
        // The tab shortcuts belong to the shell: over it they change nothing unseen.
        QTest::keyClick(m_window, Qt::Key_2, Qt::ControlModifier);
        QVERIFY(find(QStringLiteral("HomeScreen")));
        QCOMPARE(m_window->activeFocusItem(), firstItem.data());
        auto pictureIfThere = [&] {
            if (!picture.isEmpty() && focused() == pictureAt) {
                QTest::qWait(300); // the page has scrolled
                settlePictures();
                shoot(picture);
                picture.clear();
            }
        };
        pictureIfThere();

        const AccessibleWalk walk = walkAccessibleTree(root);
        QVERIFY2(walk.unnamed.isEmpty(), qPrintable(QStringLiteral("no accessible name: ") + walk.unnamed.join(QStringLiteral(", "))));
        QVERIFY(walk.focusable > 2);

        // Down, each press to something new below, until the last of `reached`; then Up back.
        QStringList path{focused()};
        int next = 0;
        for (int press = 0; press < 12 && next < reached.size(); ++press) {
            const QQuickItem *before = m_window->activeFocusItem();
            QTest::keyClick(m_window, Qt::Key_Down);
            QTest::qWait(60);
            QVERIFY2(focusProblem(m_window).isEmpty(), qPrintable(focusProblem(m_window) + QStringLiteral(" after ") + path.join(QStringLiteral(" → "))));
            QVERIFY2(m_window->activeFocusItem() != before, qPrintable(QStringLiteral("Down stays at the end of ") + path.join(QStringLiteral(" → "))));
            QVERIFY2(m_window->activeFocusItem()->mapToScene(QPointF()).y() >= before->mapToScene(QPointF()).y(), qPrintable(focused()));
            path << focused();
            if (focused().startsWith(reached.at(next)))
                ++next;
            pictureIfThere();
        }
        QVERIFY2(next == reached.size(), qPrintable(path.join(QStringLiteral(" → "))));
        QVERIFY2(picture.isEmpty(), "the picture was taken");
        // The keyboard's control is on screen (the page scrolled to it).
        QQuickItem *deepest = m_window->activeFocusItem();
        const QRectF shown = deepest->mapRectToScene(QRectF(0, 0, deepest->width(), deepest->height()));
        QVERIFY2(QRectF(0, 0, m_window->width(), m_window->height()).contains(shown.center()), qPrintable(focused()));

        // Enter on a card opens its details; Back comes back to that card.
        if (deepest->property("cardTitle").isValid() || focused().startsWith(QLatin1String("moreCell_"))) {
            const int depth = nav->depth();
            QTest::keyClick(m_window, Qt::Key_Return);
            QVERIFY(waitUntil([&] { return nav->depth() == depth + 1; }));
            QCOMPARE(nav->currentScreen(), QStringLiteral("UnifiedDetailsScreen"));
            QVERIFY(waitForStackAtRest(m_window));
            QTest::keyClick(m_window, Qt::Key_Escape);
            QVERIFY(waitUntil([&] { return nav->depth() == depth; }));
            QVERIFY(waitForStackAtRest(m_window));
            QCOMPARE(m_window->activeFocusItem(), deepest);
        }
        for (int press = 0; press < 12 && m_window->activeFocusItem() != firstItem; ++press) {
            QTest::keyClick(m_window, Qt::Key_Up);
            QTest::qWait(60);
            QVERIFY2(focusProblem(m_window).isEmpty(), qPrintable(focusProblem(m_window)));
        }
        QVERIFY(firstItem);
        QCOMPARE(m_window->activeFocusItem(), firstItem.data());

        // Up once more: the screen's back button, which Enter presses.
        QTest::keyClick(m_window, Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("backButton"));
        QVERIFY2(focusProblem(m_window).isEmpty(), qPrintable(focusProblem(m_window)));
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return nav->currentScreen() == QLatin1String("MainNavigation"); }));
        QVERIFY(waitForStackAtRest(m_window));
        QVERIFY(opener);
        QCOMPARE(m_window->activeFocusItem(), opener.data());
    }

    // The drawer by keys: Enter on the menu button opens it with the keyboard on its first entry,
    // Up/Down and Tab stay among the entries; each back key closes it first, giving the keyboard
    // back to the menu button; an entry opens its screen and Back shows the drawer again with the
    // keyboard on that entry.
    void drawerByKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier);
        QTest::newRow("Alt+Left") << int(Qt::Key_Left) << int(Qt::AltModifier);
    }
    void drawerByKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QQuickItem *drawer = find(QStringLiteral("homeDrawer"));
        QQuickItem *menu = find(QStringLiteral("drawerButton"));
        QVERIFY(drawer && menu);
        // From the hero, Up reaches the title bar's menu button.
        find(QStringLiteral("homeScroll"))->setProperty("contentY", 0);
        find(QStringLiteral("heroPlay"))->forceActiveFocus();
        QTest::keyClick(m_window, Qt::Key_Up);
        QCOMPARE(m_window->activeFocusItem(), menu);
        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return drawer->property("opened").toBool(); }));
        auto entry = [&] { return m_window->activeFocusItem()->objectName(); };
        QCOMPARE(entry(), QStringLiteral("drawerEntry_Recommendations"));
        QTest::qWait(300);
        QVERIFY2(focusProblem(m_window).isEmpty(), qPrintable(focusProblem(m_window)));
        if (key == Qt::Key_Escape) {
            const AccessibleWalk walk = walkAccessibleTree(drawer);
            QVERIFY2(walk.unnamed.isEmpty(), qPrintable(walk.unnamed.join(QStringLiteral(", "))));
            QVERIFY(walk.focusable >= 5);
            shoot(QStringLiteral("drawer_focus_ring"));
        }
        QTest::keyClick(m_window, Qt::Key_Down);
        QCOMPARE(entry(), QStringLiteral("drawerEntry_Account Management"));
        QTest::keyClick(m_window, Qt::Key_Right); // nothing beside it, and nothing behind the drawer
        QCOMPARE(entry(), QStringLiteral("drawerEntry_Account Management"));
        QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(m_window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(entry(), QStringLiteral("drawerEntry_Notifications")); // wrapped round
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(m_window, Qt::Key_Tab);
        QCOMPARE(entry(), QStringLiteral("drawerEntry_My VJs"));

        QTest::keyClick(m_window, Qt::Key_Return);
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("VJsScreen"); }));
        QVERIFY(waitForStackAtRest(m_window));
        QTest::keyClick(m_window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("MainNavigation"); }));
        QVERIFY(waitForStackAtRest(m_window));
        QVERIFY(drawer->property("opened").toBool());
        QCOMPARE(entry(), QStringLiteral("drawerEntry_My VJs"));

        QTest::keyClick(m_window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(!drawer->property("opened").toBool());
        QCOMPARE(Navigator::instance()->currentScreen(), QStringLiteral("MainNavigation"));
        QCOMPARE(m_window->activeFocusItem(), menu);
        QVERIFY(waitUntil([&] { return !drawer->isVisible(); }));
        QVERIFY2(focusProblem(m_window).isEmpty(), qPrintable(focusProblem(m_window)));
    }

    void cardAndMore()
    {
        QQuickItem *card = find(QStringLiteral("card_0"));
        QVERIFY(card);
        // mouseClick takes window coordinates, so the point inside the card is mapped to the scene
        // first.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, card->mapToScene(QPointF(50, 80)).toPoint());
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("UnifiedDetailsScreen"); }));
        const QVariantMap props = Navigator::instance()->stack().last().props;
        QVERIFY(!props.value("content").toMap().value("title").toString().isEmpty());
        Navigator::instance()->pop();
        // The next click is aimed at a mapped position, which is right only once the screens have
        // stopped moving.
        QVERIFY(waitForStackAtRest(m_window));

        QQuickItem *more = find(QStringLiteral("more_Latest Movies"));
        QVERIFY(more);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, more->mapToScene(QPointF(20, 15)).toPoint());
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("MoreMoviesScreen"); }));
        QTest::qWait(400);
        settlePictures();
        shoot(QStringLiteral("more_latest_movies"));
        resize(1920, 1080);
        settlePictures();
        shoot(QStringLiteral("more_latest_movies"));
        resize(1280, 800);
        Navigator::instance()->pop();
        QTest::qWait(300);
    }

    // Under another screen, or scrolled out of the view, the hero still turns, but changes nothing
    // drawn (the window draws no frame for it); shown again, it is on the current page and its
    // indicators mark that page.
    void heroTurnsUnseenWhileCovered()
    {
        HomeScreenController *controller = home();
        QVERIFY(controller->heroItems().size() > 1);
        QQuickItem *hero = find(QStringLiteral("heroCarousel"));
        QObject *animation = hero->findChild<QObject *>(QStringLiteral("heroPageAnimation"));
        QVERIFY(animation);
        auto *scroll = find(QStringLiteral("homeScroll"));
        const struct { const char *away; std::function<void()> leave, back; } ways[] = {
            {"covered", [] { Navigator::instance()->pushNamed(QStringLiteral("/vjs")); },
             [] { Navigator::instance()->pop(); }},
            {"scrolled away", [&] { scroll->setProperty("contentY", 1100); },
             [&] { scroll->setProperty("contentY", 0); }},
        };
        for (const auto &way : ways) {
            way.leave();
            QVERIFY2(waitForStackAtRest(m_window), way.away);
            QVERIFY2(!hero->isVisible() || hero->opacity() == 0, way.away);
            int frames = 0;
            auto counting = connect(m_window, &QQuickWindow::frameSwapped, this, [&] { ++frames; });
            // The screen left settles first (its pictures arriving, a spinner ending).
            for (int waited = 0; waited < 10000; waited += 300) {
                frames = 0;
                QTest::qWait(300);
                if (frames == 0)
                    break;
            }
            QVERIFY2(frames == 0, way.away);
            const int before = controller->currentHeroIndex();
            QSignalSpy turns(controller, &HomeScreenController::heroAnimateTo); // its own timer may turn too
            controller->heroTick();
            QTest::qWait(300);
            disconnect(counting);
            QCOMPARE(controller->currentHeroIndex(), (before + int(turns.count())) % int(controller->heroItems().size()));
            QVERIFY2(!animation->property("running").toBool(), way.away);
            QVERIFY2(frames == 0, qPrintable(QStringLiteral("%1: %2 frames drawn for an unseen turn").arg(way.away).arg(frames)));
            way.back();
            QVERIFY2(waitForStackAtRest(m_window), way.away);
            QQuickItem *pages = find(QStringLiteral("heroPages"));
            QCOMPARE(pages->property("contentX").toReal(), controller->currentHeroIndex() * pages->width());
            int marked = -1;
            for (QQuickItem *indicator : itemsNamed(hero, QStringLiteral("heroIndicator")))
                if (indicator->opacity() == 1.0)
                    marked = indicator->property("index").toInt();
            QCOMPARE(marked, controller->currentHeroIndex());
        }
    }

    // Only the parts of the page in the scroll's view are drawn: the others are fully transparent,
    // and keep their place (the page keeps its length).
    void onlyWhatIsInViewIsDrawn()
    {
        auto *scroll = find(QStringLiteral("homeScroll"));
        QQuickItem *column = scroll->property("contentItem").value<QQuickItem *>()->childItems().value(0);
        QVERIFY(column);
        const qreal length = column->height();
        QVERIFY(length > 3 * scroll->height());
        for (const qreal contentY : {0.0, 1100.0, length - scroll->height()}) {
            scroll->setProperty("contentY", contentY);
            QCOMPARE(column->height(), length);
            int drawn = 0, parts = 0;
            for (QQuickItem *part : column->childItems()) {
                if (part->height() <= 0 || !(part->inherits("QQuickLoader") || part->objectName() == QLatin1String("heroCarousel")))
                    continue;
                ++parts;
                const bool inView = part->y() + part->height() > contentY && part->y() < contentY + scroll->height();
                QVERIFY2((part->opacity() > 0) == inView, qPrintable(QStringLiteral("%1 at %2, page at %3")
                                                                      .arg(part->objectName()).arg(part->y()).arg(contentY)));
                drawn += inView ? 1 : 0;
            }
            QVERIFY(drawn >= 1 && drawn <= 4 && parts > 10);
        }
        scroll->setProperty("contentY", 0);
    }

    // While the bell's badge pulses over a still page, the page is kept as one picture of its own
    // (each step of the pulse shows it instead of drawing the page again); any input ends that at
    // once, and a second without input brings it back.
    void stillPageIsOnePictureWhileTheBadgePulses()
    {
        QQuickItem *bell = showUnreadBadge();
        QVERIFY(bell);
        QObject *layer = find(QStringLiteral("homeScroll"))->property("layer").value<QObject *>();
        QVERIFY(layer);
        auto picture = [&] { return layer->property("enabled").toBool(); };
        QVERIFY(waitUntil(picture, 3000));
        const struct { const char *input; std::function<void()> send; } inputs[] = {
            {"pointer", [&] { QTest::mouseMove(m_window, QPoint(600, 300)); }},
            {"key", [&] { QTest::keyClick(m_window, Qt::Key_Shift); }},
            {"wheel", [&] {
                 QWheelEvent wheel(QPointF(600, 300), QPointF(600, 300), {}, QPoint(0, 120), Qt::NoButton, {},
                                   Qt::NoScrollPhase, false);
                 QGuiApplication::sendEvent(m_window, &wheel);
             }},
        };
        for (const auto &input : inputs) {
            QElapsedTimer since;
            since.start();
            input.send();
            QVERIFY2(!picture(), input.input);
            QTest::qWait(500);
            if (since.elapsed() < 900) // (a loaded machine may have slept through the second)
                QVERIFY2(!picture(), input.input);
            QVERIFY2(waitUntil(picture, 3000), input.input);
        }
        find(QStringLiteral("homeScroll"))->setProperty("contentY", 0);
    }

    // The drawer's bell and the title bar's pulse as one: the drawer's, coming into view while the
    // title bar's badge is near the top of its swing, takes the swing up there, and the two badges
    // read the same at every moment sampled over half a cycle.
    void bellsPulseInStep()
    {
        QQuickItem *titleBell = showUnreadBadge();
        QVERIFY(titleBell);
        auto badgeScale = [](QQuickItem *bell) { return findItem(bell, QStringLiteral("notificationBadge"))->scale(); };
        QVERIFY(waitUntil([&] { return badgeScale(titleBell) > 1.1; }, 4000));
        QQuickItem *button = find(QStringLiteral("drawerButton"));
        QVERIFY(button);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, button->mapToScene(QPointF(20, 20)).toPoint());
        QQuickItem *drawerBell = find(QStringLiteral("drawerBell"));
        QVERIFY(drawerBell);
        drawerBell->findChild<NotificationIconController *>()->refresh(); // made before the notification
        QVERIFY(waitUntil([&] { return drawerBell->property("pulsing").toBool(); }));
        QList<qreal> seen;
        for (int i = 0; i < 8; ++i) {
            const qreal title = badgeScale(titleBell);
            const qreal inDrawer = badgeScale(drawerBell);
            QVERIFY2(qFuzzyCompare(title, inDrawer),
                     qPrintable(QStringLiteral("sample %1: title bar %2, drawer %3").arg(i).arg(title).arg(inDrawer)));
            if (!seen.contains(title))
                seen << title;
            QTest::qWait(190);
        }
        QVERIFY(seen.size() >= 2); // the samples saw the badges move
    }

    void drawer()
    {
        QQuickItem *button = find(QStringLiteral("drawerButton"));
        QVERIFY(button);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, button->mapToScene(QPointF(20, 20)).toPoint());
        QQuickItem *drawer = find(QStringLiteral("homeDrawer"));
        QVERIFY(waitUntil([&] { return drawer->property("opened").toBool(); }));
        QTest::qWait(400);
        const QString name = find(QStringLiteral("drawerName"))->property("text").toString();
        QCOMPARE(name, HomeScreenController::drawerNameFor(home()->profile(), home()->email()));
        // The comparison above would also pass with two empty strings, so the name must be
        // non-empty as well.
        QVERIFY(!name.isEmpty());
        settlePictures();
        shoot(QStringLiteral("drawer"));

        QQuickItem *vjs = find(QStringLiteral("drawerEntry_My VJs"));
        QVERIFY(vjs);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, vjs->mapToScene(QPointF(60, 30)).toPoint());
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("VJsScreen"); }));
        QVERIFY(waitUntil([&] { return findItem(find(QStringLiteral("vjList")), QStringLiteral("vjRow_series")); }, 10000));
        QTest::qWait(300);
        checkVjRowsShowCards();
        settlePictures();
        shoot(QStringLiteral("vjs"));
        Navigator::instance()->pop();
        QTest::qWait(400);
        QVERIFY(drawer->property("opened").toBool()); // Back shows the drawer still open

        resize(1920, 1080);
        // The panel takes a quarter of the window: 480 at this width.
        QCOMPARE(drawer->property("panelWidth").toReal(), 1920 / 4.0);
        settlePictures();
        shoot(QStringLiteral("drawer"));
        resize(1280, 800);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QVERIFY(waitUntil([&] { return !drawer->property("opened").toBool(); }));

        // The blurred backdrop shows the screen as it is at each opening, not as it was the first
        // time: scroll the home screen, open again, and the backdrop beside the panel changes.
        auto backdropPicture = [&] {
            QTest::mouseClick(m_window, Qt::LeftButton, {}, button->mapToScene(QPointF(20, 20)).toPoint());
            // QVERIFY returns without a value on failure, which a lambda returning an image cannot
            // do, so it gets a small void lambda of its own.
            [&] { QVERIFY(waitUntil([&] { return drawer->property("opened").toBool(); })); }();
            QTest::qWait(400);
            const QImage shot = m_window->grabWindow();
            QTest::keyClick(m_window, Qt::Key_Escape);
            [&] { QVERIFY(waitUntil([&] { return !drawer->property("opened").toBool(); })); }();
            QTest::qWait(300);
            // Keeps the right half without the top and bottom 100 pixels: at 1280×800, a 640×600
            // piece starting at (640, 100).
            return shot.copy(m_window->width() / 2, 100, m_window->width() / 2, m_window->height() - 200);
        };
        auto *scroll = find(QStringLiteral("homeScroll"));
        scroll->setProperty("contentY", 0);
        QTest::qWait(200);
        const QImage atTop = backdropPicture();
        scroll->setProperty("contentY", 1100);
        settlePictures();
        const QImage scrolled = backdropPicture();
        // Scrolled back before the comparison, so that a failure there does not leave the home
        // screen scrolled for the slots that follow.
        scroll->setProperty("contentY", 0);
        QVERIFY(atTop != scrolled);
    }

    void bellAndInbox()
    {
        // The app-services step has added the welcome notification by now.
        QTest::qWait(1200);
        QQuickItem *bell = find(QStringLiteral("titleBarBell"));
        QVERIFY(bell);
        // Aims at the middle of the bell, whatever its size.
        QTest::mouseClick(m_window, Qt::LeftButton, {}, bell->mapToScene(QPointF(bell->width() / 2, bell->height() / 2)).toPoint());
        QVERIFY(waitUntil([] { return Navigator::instance()->currentScreen() == QLatin1String("NotificationsScreen"); }));
        QVERIFY(waitUntil([&] { return find(QStringLiteral("notification_0")) != nullptr; }));
        QTest::qWait(400);
        shoot(QStringLiteral("notifications"));
        resize(1920, 1080);
        shoot(QStringLiteral("notifications"));
        resize(1280, 800);
        Navigator::instance()->pop();
        QTest::qWait(300);
    }

    // Qt Test calls this after the last test slot, wherever it is declared, so homeAtFullHd below
    // still has its window and server.
    void cleanupTestCase()
    {
        // The engine goes first, so that the screens are torn down while the server they talk to
        // is still running.
        m_engine.reset();
        m_process.terminate();
        // If the server has not ended within 5 seconds, the QProcess destructor kills it.
        m_process.waitForFinished(5000);
    }

    // Uses the picture names of homeRowsInOrder again at the larger size. As the last slot, it
    // puts back neither size nor scroll position; one added after it must set both.
    void homeAtFullHd()
    {
        resize(1920, 1080);
        auto *scroll = find(QStringLiteral("homeScroll"));
        scroll->setProperty("contentY", 0);
        settlePictures();
        shoot(QStringLiteral("home_top"));
        scroll->setProperty("contentY", 1100);
        settlePictures();
        shoot(QStringLiteral("home_scrolled"));
    }
};

// The generated main accepts slot names as arguments. initTestCase still runs for a slot run
// alone, but the home load awaited in homeRowsInOrder does not get its wait.
QTEST_MAIN(BrowsingUiTest)
#include "tst_browsing_ui.moc"
