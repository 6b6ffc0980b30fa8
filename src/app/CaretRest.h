#pragma once

#include <QObject>
#include <QTimer>

// Text cursors blink while the user works and hold still once nothing has been typed or clicked
// for a while, as desktop platforms do: a window left with a focused text field then draws
// nothing. Any key, click, wheel or focus change makes them blink again. Five seconds, as on
// Windows.
class CaretRest : public QObject
{
    Q_OBJECT
public:
    // Watches the application's input from now on (once per process; later calls do nothing).
    static void install(int restAfterMs = 5000);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit CaretRest(int restAfterMs, QObject *parent);
    void wake();
    void rest();

    QTimer m_restTimer;
    int m_flashTime = 0; // the platform's blink period, restored on input
};
