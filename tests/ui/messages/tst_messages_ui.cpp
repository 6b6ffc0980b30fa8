// The root window's message hosts and screen transitions, offscreen: snack bars with an icon and
// with dark text on a light bar, dialogs with a title icon, an info box and coloured buttons, and
// the "fade" cross-fade against the default push. Saves a picture of each message.
#include "AppWindowSupport.h"
#include "TestSupport.h"

#include "core/navigation/Messenger.h"
#include "core/navigation/Navigator.h"
#include "core/services/device/ContrastSettings.h"

#include <QFont>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

// Checks how messages and screen changes look by driving one real window and reading properties of
// the items it draws. Message tests go in through Messenger, wait until the item named in QML has
// settled, compare colours, texts and positions, and then save a picture. The transition test goes
// through Navigator and reads the root stack's own animations. One window serves the whole run, so
// a test has to take down what it put up before the next begins. The accessibility screen pushed
// at the start stays beneath them and is used by the later tests.
Q_IMPORT_QML_PLUGIN(NavriPlugin)

using namespace TestSupport;

// Qt Test runs the private slots in the order they are declared and calls a slot once per row of
// the table filled by its _data partner. The window and the contrast settings carry over from one
// slot to the next.
class MessagesUiTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    QQuickItem *find(const QString &name) { return findItem(m_window->contentItem(), name); }
    // Popups (dialogs) live in the window's overlay, outside the content item.
    QQuickItem *findAnywhere(const QString &name)
    {
        // When the content item has no parent the search starts from the content item itself, so
        // findItem is not handed a null root.
        QQuickItem *root = m_window->contentItem()->parentItem();
        return findItem(root ? root : m_window->contentItem(), name);
    }
    void shoot(const QString &name)
    {
        // An unset variable and an empty one are treated alike: both fall back to a folder under
        // the working directory.
        QString dir = qEnvironmentVariable("NAVRI_SCREENSHOT_DIR");
        if (dir.isEmpty())
            dir = QDir::currentPath() + QStringLiteral("/screenshots/messages");
        QDir().mkpath(dir);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
        // A failing QVERIFY returns from this helper alone. The test is marked as failed, but the
        // caller still runs its next line.
        QVERIFY(m_window->grabWindow().save(file));
        qInfo().noquote() << "screenshot" << file;
    }
    // Counts the frames the window draws in a while; a window at rest draws none.
    int framesDuring(int ms)
    {
        QTest::qWait(100); // the frame of the last step
        int frames = 0;
        // With this as the context object the lambda runs in the test's thread, even if frames are
        // swapped on a render thread, so the plain int needs no lock. It is called while qWait
        // spins the event loop.
        auto c = connect(m_window, &QQuickWindow::frameSwapped, this, [&] { ++frames; });
        QTest::qWait(ms);
        // The lambda holds a reference to the local counter, so the connection has to end before
        // the function returns.
        disconnect(c);
        return frames;
    }
    // Reads through the property system because the QML types have no C++ class here. A misspelt
    // property name gives an invalid colour, which differs from any valid one it is compared with.
    QColor colorOf(QQuickItem *item, const char *property) { return item->property(property).value<QColor>(); }

private slots:
    void initTestCase()
    {
        useTemporaryDataRoot();
        m_window = loadAppWindow(m_engine);
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // This screen stays on the stack for the whole run: the switches test finds its preview
        // there, and the transitions test expects it to be on top again after a pop.
        Navigator::instance()->push(QStringLiteral("AccessibilityScreen"), {}, QStringLiteral("none"));
        QVERIFY(waitUntil([&] { return find(QStringLiteral("highContrastSwitch")) != nullptr; }));
    }

    void snackBarLook_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("iconColor");
        QTest::addColumn<QColor>("textColor"); // as set; invalid = the default
        // The columns up to textColor go into the request, while shownText and shownIcon are what
        // the bar must end up drawing. They differ wherever an unset colour falls back to a
        // default.
        QTest::addColumn<QColor>("shownText");
        QTest::addColumn<QColor>("shownIcon");
        const QColor white(Qt::white);
        QTest::newRow("plain") << "snack_plain" << Messenger::neutral() << QString() << QColor() << QColor() << white << white;
        QTest::newRow("icon") << "snack_icon" << Messenger::success() << "play_arrow" << QColor() << QColor() << white << white;
        // An icon colour stays with the icon: the glyph turns 0xFFFF6A00 while the text keeps its
        // default white.
        QTest::newRow("coloured icon") << "snack_coloured_icon" << QColor(0xFF424242) << "bookmark_add"
                                       << QColor(0xFFFF6A00) << QColor() << white << QColor(0xFFFF6A00);
        // No icon colour is given here, yet the icon is expected in the text colour. An unset icon
        // colour thus follows textColor, and ends up white when that is unset too, as in the
        // "icon" row.
        QTest::newRow("high contrast") << "snack_high_contrast" << Messenger::highContrast() << "error"
                                       << QColor() << Messenger::onHighContrast()
                                       << Messenger::onHighContrast() << Messenger::onHighContrast();
    }
    void snackBarLook()
    {
        QFETCH(QString, picture);
        QFETCH(QColor, background);
        QFETCH(QString, icon);
        QFETCH(QColor, iconColor);
        QFETCH(QColor, textColor);
        QFETCH(QColor, shownText);
        QFETCH(QColor, shownIcon);

        // A minute is far longer than the checks take, so the bar cannot time out between being
        // found and being photographed.
        Messenger::SnackBar bar{.text = QStringLiteral("Resumed from 01:23"), .color = background,
                                .durationMs = 60000, .actionLabel = QStringLiteral("UNDO"),
                                .icon = icon, .iconColor = iconColor, .textColor = textColor};
        Messenger::instance()->showSnackBar(bar, [] {});
        QQuickItem *shown = nullptr;
        // The item is looked up again on each poll, and full opacity marks the end of the fade-in.
        // Checking sooner could photograph a half-transparent bar.
        QVERIFY(waitUntil([&] { shown = find(QStringLiteral("snackBar")); return shown && shown->opacity() == 1.0; }));
        QCOMPARE(colorOf(shown, "color"), background);
        QQuickItem *text = find(QStringLiteral("snackBarText"));
        QCOMPARE(text->property("text").toString(), QStringLiteral("Resumed from 01:23"));
        QCOMPARE(colorOf(text, "color"), shownText);
        QQuickItem *glyph = find(QStringLiteral("snackBarIcon"));
        QCOMPARE(glyph->isVisible(), !icon.isEmpty());
        // Without an icon the glyph item still exists but is hidden, so its text and colour are
        // not compared and the plain row's shownIcon goes unused.
        if (!icon.isEmpty()) {
            QCOMPARE(glyph->property("text").toString(), icon);
            QCOMPARE(colorOf(glyph, "color"), shownIcon);
            // The icon sits before the text on the bar.
            QVERIFY(glyph->mapToScene({0, 0}).x() < text->mapToScene({0, 0}).x());
        }
        shoot(picture);
        Messenger::instance()->hideSnackBar();
        // The next row finds its bar by the same object name, so this one has to be gone first.
        // The wait reads the item after hiding it, which relies on the host keeping the item
        // alive.
        QVERIFY(waitUntil([&] { return !shown->isVisible(); }));
    }

    void dialogLook_data()
    {
        QTest::addColumn<bool>("decorated");
        QTest::newRow("plain (the older call)") << false;
        QTest::newRow("icon, info box, coloured button and title") << true;
    }
    void dialogLook()
    {
        QFETCH(bool, decorated);
        Messenger *m = Messenger::instance();
        const QColor red(0xFFF44336);
        // The lambda is an ordinary function called on the spot, not a coroutine: it hands back
        // the task that showDialog made. The task stays unanswered while the open dialog is
        // inspected, and its result is collected after the click at the end.
        QCoro::Task<int> pending = [&] {
            if (!decorated)
                return m->showDialog(QStringLiteral("Clear All"), QStringLiteral("Remove all items?"),
                                     {QStringLiteral("Cancel"), QStringLiteral("Clear All")});
            // Two actions but one entry in actionColors: the list may be shorter than the list of
            // actions.
            Messenger::Dialog d{.title = QStringLiteral("No Internet Connection"),
                                .text = QStringLiteral("Internet connection is required to stream episodes. "
                                                       "Please check your network connection and try again."),
                                .actions = {QStringLiteral("Check Again"), QStringLiteral("Cancel")},
                                .icon = QStringLiteral("wifi_off"), .iconColor = red,
                                .infoText = QStringLiteral("Streaming requires an active internet connection"),
                                .infoIcon = QStringLiteral("info"), .infoColor = red,
                                .actionColors = {QColor(0xFFFF6A00)}, .titleColor = QColor(0xFFFF6A00)};
            return m->showDialog(d);
        }();
        QQuickItem *title = nullptr;
        // Both variants have two actions, so the button with index 1 is the last one. Once it
        // exists beside a visible title, the dialog's content has been built.
        QVERIFY(waitUntil([&] {
            title = findAnywhere(QStringLiteral("dialogTitle"));
            return title && title->isVisible() && findAnywhere(QStringLiteral("dialogAction_1"));
        }));
        QTest::qWait(400); // the popup's enter transition
        QQuickItem *icon = findAnywhere(QStringLiteral("dialogIcon"));
        QQuickItem *info = findAnywhere(QStringLiteral("dialogInfoBox"));
        // The icon and the info box are read in the plain case too, so the dialog must create them
        // there and merely keep them hidden.
        QCOMPARE(icon->isVisible(), decorated);
        QCOMPARE(info->isVisible(), decorated);
        QCOMPARE(colorOf(title, "color"), decorated ? QColor(0xFFFF6A00) : QColor(Qt::white));
        if (decorated) {
            QCOMPARE(icon->property("text").toString(), QStringLiteral("wifi_off"));
            QCOMPARE(colorOf(icon, "color"), red);
            QCOMPARE(colorOf(findAnywhere(QStringLiteral("dialogInfoText")), "color"), red);
            QVERIFY(info->height() > 30);
            // The info box lies under the text, inside the dialog.
            QQuickItem *body = findAnywhere(QStringLiteral("dialogText"));
            QVERIFY(info->mapToScene({0, 0}).y() >= body->mapToScene({0, body->height()}).y());
            QCOMPARE(m->lastDialog()->infoText, QStringLiteral("Streaming requires an active internet connection"));
        }
        shoot(decorated ? QStringLiteral("dialog_icon_info") : QStringLiteral("dialog_plain"));
        // The task yields the position of the pressed action, not its label. Button 0 is "Cancel"
        // in the plain dialog and "Check Again" in the decorated one, and both give 0.
        QQuickItem *button = findAnywhere(QStringLiteral("dialogAction_0"));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, button->mapToScene({button->width() / 2, button->height() / 2}).toPoint());
        QCOMPARE(run(std::move(pending)), 0);
        // Gives the dialog time to close, so that the next row's search by name does not meet the
        // old title.
        QTest::qWait(400);
    }

    // The accessibility screen's switches: "Preview" is yellow with high contrast and white
    // without, 28 with large text and 18 without.
    void accessibilityPreviewFollowsTheSwitches()
    {
        QQuickItem *preview = find(QStringLiteral("preview"));
        QVERIFY(preview);
        // The click is aimed at the item whose name ends in "Control", for example
        // highContrastSwitchControl, and lands on its centre.
        auto toggle = [&](const char *name) {
            QQuickItem *control = find(QString::fromLatin1(name) + QStringLiteral("Control"));
            QVERIFY(control);
            QTest::mouseClick(m_window, Qt::LeftButton, {},
                              control->mapToScene({control->width() / 2, control->height() / 2}).toPoint());
        };
        auto size = [&] { return preview->property("font").value<QFont>().pixelSize(); };
        const QColor white(Qt::white), yellow(0xFFFFFF00);
        QCOMPARE(colorOf(preview, "color"), white);
        QCOMPARE(size(), 18);

        toggle("highContrastSwitch");
        QVERIFY(waitUntil([] { return ContrastSettings::instance()->highContrast(); }));
        // The wait is on the setting, and the colour is compared straight afterwards without
        // another wait. The preview therefore has to change together with the setting; an animated
        // colour would fail here.
        QCOMPARE(colorOf(preview, "color"), yellow);
        QCOMPARE(size(), 18);
        toggle("largeTextSwitch");
        QVERIFY(waitUntil([] { return ContrastSettings::instance()->largeText(); }));
        QCOMPARE(colorOf(preview, "color"), yellow);
        QCOMPARE(size(), 28);
        QTest::qWait(300); // the switches' handles slide over
        shoot(QStringLiteral("accessibility_high_contrast_large"));

        // Switching off in the same order passes through large text alone, the one combination not
        // seen yet, and leaves both settings off as they were at the start.
        toggle("highContrastSwitch");
        QVERIFY(waitUntil([] { return !ContrastSettings::instance()->highContrast(); }));
        QCOMPARE(colorOf(preview, "color"), white);
        QCOMPARE(size(), 28);
        toggle("largeTextSwitch");
        QVERIFY(waitUntil([] { return !ContrastSettings::instance()->largeText(); }));
        QCOMPARE(size(), 18);
    }

    void transitions_data()
    {
        QTest::addColumn<QString>("transition");
        QTest::addColumn<int>("duration");
        QTest::newRow("fade cross-fades over 500 ms") << "fade" << 500;
        QTest::newRow("default push") << "default" << 250;
    }
    void transitions()
    {
        QFETCH(QString, transition);
        QFETCH(int, duration);
        QQuickItem *stack = find(QStringLiteral("rootStack"));
        QVERIFY(stack);
        QQuickItem *below = stack->property("currentItem").value<QQuickItem *>();
        // Reads the duration from the first animation of the named transition on the stack. It has
        // to be called after the push or pop under test, since the expected values depend on which
        // transition was asked for.
        auto durationOf = [&](const char *which) {
            QObject *t = QQmlProperty::read(stack, QString::fromLatin1(which)).value<QObject *>();
            QQmlListReference animations(t, "animations");
            return animations.at(0)->property("duration").toInt();
        };

        Navigator::instance()->push(QStringLiteral("TransitionProbe"), {}, transition);
        // Checked with no wait in between: the push must start its transition before it returns.
        QVERIFY(stack->property("busy").toBool());
        QCOMPARE(durationOf("pushEnter"), duration);
        QCOMPARE(durationOf("pushExit"), duration);
        // Both screens are drawn while it runs: the new one over the old one.
        QVERIFY(below->isVisible());
        QVERIFY(waitUntil([&] { return !stack->property("busy").toBool(); }, 3000));
        QCOMPARE(stack->property("currentItem").value<QQuickItem *>()->opacity(), 1.0);
        QCOMPARE(framesDuring(300), 0); // done animating: the window is at rest

        // Back leaves the way it came.
        Navigator::instance()->pop();
        QVERIFY(stack->property("busy").toBool());
        // Leaving has its own times, so the duration column does not serve here: "fade" takes 500
        // ms both ways, while the default push takes 250 ms in and 200 ms out.
        QCOMPARE(durationOf("popExit"), transition == QLatin1String("fade") ? 500 : 200);
        QVERIFY(waitUntil([&] { return !stack->property("busy").toBool(); }, 3000));
        // The very same item must return, so the screen below is kept during the visit and not
        // built anew. Its opacity must be back at 1 after a fade.
        QCOMPARE(stack->property("currentItem").value<QQuickItem *>(), below);
        QCOMPARE(below->opacity(), 1.0);
        QCOMPARE(framesDuring(300), 0);
    }

    void cleanupTestCase() { m_engine.reset(); }
};

QTEST_MAIN(MessagesUiTest)
#include "tst_messages_ui.moc"
