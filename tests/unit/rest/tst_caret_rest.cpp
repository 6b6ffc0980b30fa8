/*
 * Checks that the application's cursor flash time drops to zero once input pauses, which stops
 * text cursors blinking, and returns to the platform's value on a key press or click.
 */
#include "TestSupport.h"

#include "app/CaretRest.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QWindow>

using namespace TestSupport;

// Text cursors come to rest after a pause in the user's input and blink again at the next input.
class CaretRestTest : public QObject
{
    Q_OBJECT

    int m_platformFlash = 0;

private slots:
    void initTestCase()
    {
        // Read before install, which acts on this same setting; a later reading might no longer be
        // the platform's value.
        m_platformFlash = QGuiApplication::styleHints()->cursorFlashTime();
        QVERIFY(m_platformFlash > 0);
        CaretRest::install(200);
    }

    void restsAndWakes_data()
    {
        QTest::addColumn<QString>("input");
        QTest::newRow("key") << "key";
        QTest::newRow("click") << "click";
    }
    void restsAndWakes()
    {
        QFETCH(QString, input);
        QStyleHints *hints = QGuiApplication::styleHints();
        QWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(waitUntil([&] { return hints->cursorFlashTime() == 0; }, 3000));
        if (input == QLatin1String("key"))
            QTest::keyClick(&window, Qt::Key_A);
        else
            QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(10, 10));
        // Compared without waiting, so the input event itself must wake the cursor.
        QCOMPARE(hints->cursorFlashTime(), m_platformFlash);
        QVERIFY(waitUntil([&] { return hints->cursorFlashTime() == 0; }, 3000));
    }
};

QTEST_MAIN(CaretRestTest)
#include "tst_caret_rest.moc"
