// A screen reader's press action on the app's buttons does what a click does: stock Qt Quick
// Controls buttons and the app's own button types, a checkable one changing its state, and a
// disabled one doing nothing. The buttons sit in a window from the engine the app makes.
#include "TestSupport.h"

#include "app/MyApp.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

// A statically linked QML plugin has to be named in the program for the `import Navri` below to
// find its types.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

// Each button counts its own clicks, and its objectName is the key a data row uses to find it.
static const char *const kButtons = R"(
import QtQuick
import QtQuick.Controls
import Navri

Window {
    width: 400; height: 600; visible: true
    Column {
        // Every button of the app carries accessible properties of its own.
        Button { objectName: "named"; text: "Trailer"; Accessible.name: "Watch the trailer"
                 property int clicks: 0; onClicked: clicks++ }
        ToolButton { objectName: "tool"; text: "add"; Accessible.name: "My List"; property int clicks: 0; onClicked: clicks++ }
        RoundIconButton { objectName: "round"; glyph: "close"; Accessible.name: "Remove"
                          property int clicks: 0; onClicked: clicks++ }
        LinkButton { objectName: "link"; text: "See All"; property int clicks: 0; onClicked: clicks++ }
        Button { objectName: "checkable"; text: "Subtitles"; checkable: true; Accessible.name: text
                 property int clicks: 0; onClicked: clicks++ }
        Switch { objectName: "switch"; text: "Large text"; Accessible.name: text; property int clicks: 0; onClicked: clicks++ }
        Button { objectName: "disabled"; text: "Download"; enabled: false; Accessible.name: text
                 property int clicks: 0; onClicked: clicks++ }
    }
}
)";

// The rows share one window and nothing resets the counts between them. Expected values are
// totals, which holds because each button is pressed by one row; a second row on "checkable" would
// find 2 clicks and checked false.
class AccessiblePressTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Declared after m_engine so that it is destroyed first, while the engine its objects belong
    // to still exists.
    std::unique_ptr<QObject> m_root;

private slots:
    void initTestCase()
    {
        m_engine = MyApp::createEngine();
        QQmlComponent component(m_engine.get());
        // The QML comes from memory; the URL serves as the base for relative names and appears in
        // error messages.
        component.setData(kButtons, QUrl(QStringLiteral("qrc:/test/Buttons.qml")));
        m_root.reset(component.create());
        // A QML error leaves the root null. Failing here prints the reason and skips the rows,
        // which use the window unchecked.
        QVERIFY2(m_root, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow *>(m_root.get())));
    }

    void pressActsAsAClick_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("checked");
        QTest::newRow("Button with its own name") << "named" << 1 << false;
        QTest::newRow("ToolButton") << "tool" << 1 << false;
        QTest::newRow("RoundIconButton") << "round" << 1 << false;
        QTest::newRow("LinkButton") << "link" << 1 << false;
        QTest::newRow("checkable Button") << "checkable" << 1 << true;
        QTest::newRow("Switch") << "switch" << 1 << true;
        // Even this button must offer the press action; only its effect is absent.
        QTest::newRow("disabled Button") << "disabled" << 0 << false;
    }
    void pressActsAsAClick()
    {
        QFETCH(QString, button);
        QFETCH(int, clicks);
        QFETCH(bool, checked);
        QQuickItem *item = findItem(qobject_cast<QQuickWindow *>(m_root.get())->contentItem(), button);
        QVERIFY(item);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        QVERIFY(iface && iface->actionInterface());
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Read with no wait in between, so the press has to take effect before doAction returns.
        QCOMPARE(item->property("clicks").toInt(), clicks);
        // A type with no checked property gives an invalid QVariant, which reads as false.
        QCOMPARE(item->property("checked").toBool(), checked);
        QCOMPARE(iface->state().checked, checked);
    }
};

QTEST_MAIN(AccessiblePressTest)
#include "tst_accessible_press.moc"
