// The avatar view's drawing rules and the avatar picker, offscreen. A picture of the picker is
// saved for people to look at.

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

#include "TestSupport.h"
#include "core/navigation/Navigator.h"
#include "core/platform/PreferencesStore.h"
#include "core/services/account/AvatarService.h"

// Builds real QML items from inline text and reads their properties and named child items to see
// what the avatar view and the picker show. The stored avatar is the state the cases share: each
// case clears PreferencesStore, seeds it through AvatarService where it needs a choice, and only
// then creates the item, because the view reads the store at creation. The picker case also runs
// the navigator, so a tile click, the save or back button, the result given to the waiting
// coroutine and the stored id are checked as one path.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using TestSupport::findItem;

class TestAvatarUi : public QObject
{
    Q_OBJECT

private:
    // One engine serves all items. It is a member, so it outlives the items, which are owned by
    // local pointers inside the test functions.
    QQmlEngine m_engine;
    QTemporaryDir m_files;

    // Compiles the text and hands the caller ownership of the root item. On a QML error, or when
    // the root is not a QQuickItem, it logs the component's errors and returns null, so callers
    // check the pointer before using it.
    std::unique_ptr<QQuickItem> make(const QByteArray &qml)
    {
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport Navri\n" + qml, QUrl("qrc:/test/Inline.qml"));
        auto *item = qobject_cast<QQuickItem *>(component.create());
        if (!item)
            qWarning() << component.errorString();
        return std::unique_ptr<QQuickItem>(item);
    }

    static QString shotDir()
    {
        QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = QDir::tempPath() + "/navri-screenshots";
        QDir().mkpath(dir);
        return dir;
    }

    // Scrolls the list the item is in until the item is on screen, then clicks its centre.
    void click(QQuickWindow &window, QQuickItem *item)
    {
        // QVERIFY returns from this helper only; the calling test runs on, already marked as
        // failed.
        QVERIFY(item);
        for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable"))
                continue;
            // The position is relative to the visible part of the list, so a negative y or a
            // bottom edge beyond the list's height means the item is cut off.
            const QPointF top = item->mapToItem(p, QPointF(0, 0));
            if (top.y() < 0 || top.y() + item->height() > p->height()) {
                // Puts the item 16 below the upper edge: with contentY 100 and the item at y 700,
                // the new contentY is 784. The clamp below keeps an item near the start from
                // scrolling the list above its beginning.
                const qreal contentY = p->property("contentY").toReal() + top.y() - 16;
                p->setProperty("contentY", qMax<qreal>(0, contentY));
                QTest::qWait(20);
            }
            // Only the nearest enclosing list is scrolled.
            break;
        }
        // Mapped after the scroll, since the item's scene position changes with contentY.
        const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, p.toPoint());
    }

private slots:
    void initTestCase()
    {
        // Comes before any use of the store, so that the tests work on temporary data.
        TestSupport::useTemporaryDataRoot();
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        // A small real picture for the rows whose address contains FILE; the view must be able to
        // load it.
        QImage png(8, 8, QImage::Format_ARGB32);
        png.fill(Qt::cyan);
        QVERIFY(png.save(m_files.filePath("me.png")));
    }

    // What an AvatarWidget shows for its inputs and the stored choice.
    void drawingRules_data()
    {
        QTest::addColumn<QString>("stored");     // stored avatar id, "" = none
        QTest::addColumn<QByteArray>("inputs");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("asset");      // ends of the asset shown
        QTest::newRow("nothing given: the stored choice") << "avatar_2" << QByteArray() << "asset" << "avatar_2.svg";
        QTest::newRow("nothing given, nothing stored") << "" << QByteArray() << "default" << "";
        QTest::newRow("an id wins over the store") << "avatar_2" << QByteArray("avatarId: 'avatar_5'") << "asset" << "avatar_5.svg";
        QTest::newRow("unknown id: avatar_1") << "" << QByteArray("avatarId: 'zzz'") << "asset" << "avatar_1.svg";
        QTest::newRow("empty id given: store not read") << "avatar_2" << QByteArray("avatarId: ''") << "default" << "";
        QTest::newRow("an id as the address") << "avatar_2" << QByteArray("avatarUrl: 'avatar_3'") << "default" << "";
        QTest::newRow("a picture address") << "" << QByteArray("avatarUrl: 'file://FILE'") << "network" << "";
        QTest::newRow("id before address") << "" << QByteArray("avatarId: 'avatar_4'; avatarUrl: 'file://FILE'") << "asset" << "avatar_4.svg";
    }
    void drawingRules()
    {
        QFETCH(QString, stored);
        QFETCH(QByteArray, inputs);
        QFETCH(QString, shown);
        QFETCH(QString, asset);
        // Rows run one after another in one process, so a choice saved by the previous row has to
        // go first.
        PreferencesStore::instance().clear();
        if (!stored.isEmpty())
            AvatarService::instance()->saveAvatarId(stored);
        inputs.replace("FILE", m_files.filePath("me.png").toUtf8());
        auto item = make("AvatarWidget { radius: 30; " + inputs + " }");
        QVERIFY(item);
        // Polled for up to two seconds, because a picture is not necessarily shown at once.
        QVERIFY(TestSupport::waitUntil([&] { return item->property("shownKind").toString() == shown; }, 2000));
        if (!asset.isEmpty())
            QVERIFY(findItem(item.get(), "avatarAsset")->property("source").toString().endsWith(asset));
        // The width is twice the radius, whichever kind is shown.
        QCOMPARE(item->width(), 60.0);
    }

    // The view reads the store when created and when its inputs change, not otherwise.
    void resolvesAgainOnNewInputs()
    {
        PreferencesStore::instance().clear();
        AvatarService::instance()->saveAvatarId("avatar_2");
        auto item = make("AvatarWidget { radius: 38; showBorder: true }");
        QVERIFY(item);
        QCOMPARE(item->property("shownKind").toString(), QStringLiteral("asset"));
        QVERIFY(findItem(item.get(), "avatarRing")->isVisible());
        QCOMPARE(findItem(item.get(), "avatarRing")->property("border").value<QObject *>()->property("color").value<QColor>(),
                 QColor("#FF6A00"));
        // The store changes but no input of the view does, so the asset must still be avatar_2.
        AvatarService::instance()->saveAvatarId("avatar_4");
        QVERIFY(findItem(item.get(), "avatarAsset")->property("source").toString().endsWith("avatar_2.svg"));
        // A changed input makes the view decide again. An avatar id is no picture address, so the
        // default appears, and not avatar_4 from the store.
        item->setProperty("avatarUrl", "avatar_3");
        QCOMPARE(item->property("shownKind").toString(), QStringLiteral("default"));
    }

    void pickerSavesOrLeavesUnchanged_data()
    {
        QTest::addColumn<bool>("save");
        QTest::newRow("save") << true;
        QTest::newRow("back") << false;
    }
    void pickerSavesOrLeavesUnchanged()
    {
        QFETCH(bool, save);
        PreferencesStore::instance().clear();
        AvatarService::instance()->saveAvatarId("avatar_3");
        auto *nav = Navigator::instance();
        nav->resetForTesting();
        nav->push("ProfileScreen");
        // Starts as a valid text so that the back case, which expects an invalid QVariant, cannot
        // pass on the initial value.
        QVariant result = QString("not finished");
        bool finished = false;
        // The lambda captures nothing and takes the task and both pointers as parameters:
        // parameters are kept in the coroutine's frame, while captures would vanish with the
        // temporary lambda. The pending task must stay in scope until the result has arrived.
        auto pending = [](QCoro::Task<QVariant> t, QVariant *out, bool *done) -> QCoro::Task<> {
            *out = co_await t;
            *done = true;
        }(nav->pushForResult("AvatarSelectionScreen", {{"currentAvatarId", "avatar_3"}}), &result, &finished);

        QQuickWindow window;
        window.resize(480, 900);
        // Declared after the window, so the screen is destroyed before the window whose content
        // item is its parent.
        auto screen = make("AvatarSelectionScreen { currentAvatarId: 'avatar_3'; anchors.fill: parent }");
        QVERIFY(screen);
        screen->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QObject *ctl = screen->property("controller").value<QObject *>();
        QCOMPARE(ctl->property("selectedId").toString(), QStringLiteral("avatar_3"));
        // The controller is known here only as a QObject, so the signal is named by its text form.
        QSignalSpy chosen(ctl, SIGNAL(avatarChosen(QString)));

        click(window, findItem(screen.get(), "tile_avatar_2"));
        QCOMPARE(findItem(screen.get(), "previewName")->property("text").toString(), QStringLiteral("Casual"));
        if (save) {
            // Gives the picker time to redraw, so the picture shows avatar_2 chosen. One row is
            // enough for the picture.
            QTest::qWait(100);
            QVERIFY(window.grabWindow().save(shotDir() + "/avatar_picker.png"));
        }
        click(window, findItem(screen.get(), "tile_avatar_5"));
        QCOMPARE(ctl->property("selectedId").toString(), QStringLiteral("avatar_5"));
        QCOMPARE(findItem(screen.get(), "previewName")->property("text").toString(), QStringLiteral("Tech"));
        QVERIFY(findItem(screen.get(), "check_avatar_5")->isVisible());
        QVERIFY(!findItem(screen.get(), "check_avatar_3")->isVisible());
        QCOMPARE(AvatarService::instance()->getCurrentAvatarId(), std::optional<QString>("avatar_3")); // not yet saved

        if (save) {
            click(window, findItem(screen.get(), "saveButton"));
            // Waits for the coroutine rather than for the click, as the result may arrive through
            // the event loop.
            QVERIFY(TestSupport::waitUntil([&] { return finished; }));
            QCOMPARE(result.toString(), QStringLiteral("avatar_5"));
            QCOMPARE(chosen.count(), 1);
            QCOMPARE(AvatarService::instance()->getCurrentAvatarId(), std::optional<QString>("avatar_5"));
        } else {
            click(window, findItem(screen.get(), "backButton"));
            QVERIFY(TestSupport::waitUntil([&] { return finished; }));
            // Going back finishes the push as well, but with an invalid value, which tells the
            // caller that nothing was chosen.
            QVERIFY(!result.isValid());
            QCOMPARE(chosen.count(), 0);
            QCOMPARE(AvatarService::instance()->getCurrentAvatarId(), std::optional<QString>("avatar_3"));
        }
        // Both ways out remove the picker from the stack and leave the screen pushed first.
        QCOMPARE(nav->currentScreen(), QStringLiteral("ProfileScreen"));
    }
};

QTEST_MAIN(TestAvatarUi)
#include "tst_avatar_ui.moc"
