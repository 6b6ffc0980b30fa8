/*
 * Stops text cursors blinking by setting the application-wide flash time to 0 when a single-shot
 * timer runs out; an event filter on the application object restores the time and restarts the
 * timer on input.
 */
#include "CaretRest.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

void CaretRest::install(int restAfterMs)
{
    static CaretRest *installed = nullptr;
    if (installed || !qGuiApp)
        return;
    installed = new CaretRest(restAfterMs, qGuiApp);
    qGuiApp->installEventFilter(installed);
}

CaretRest::CaretRest(int restAfterMs, QObject *parent) : QObject(parent)
{
    // Read before rest() can set the hint to 0, or wake() would have no period to restore.
    m_flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    m_restTimer.setSingleShot(true);
    m_restTimer.setInterval(restAfterMs);
    connect(&m_restTimer, &QTimer::timeout, this, &CaretRest::rest);
    m_restTimer.start();
}

bool CaretRest::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
    case QEvent::TouchBegin:
        wake();
        break;
    default:
        break;
    }
    // The base filter returns false, so watched input is not held back.
    return QObject::eventFilter(watched, event);
}

void CaretRest::wake()
{
    QStyleHints *hints = QGuiApplication::styleHints();
    if (hints->cursorFlashTime() != m_flashTime)
        hints->setCursorFlashTime(m_flashTime);
    m_restTimer.start();
}

void CaretRest::rest()
{
    // A platform period of 0 already means no blinking.
    if (m_flashTime > 0)
        QGuiApplication::styleHints()->setCursorFlashTime(0);
}
