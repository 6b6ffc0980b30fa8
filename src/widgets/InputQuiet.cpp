/*
 * Watches a window's input events through an event filter and turns quiet once a single-shot timer
 * runs out undisturbed. Each listed event passes through touched(), which ends the quiet and
 * restarts the timer. The filter follows the item from window to window by way of itemChange().
 */
#include "InputQuiet.h"

#include <QQuickWindow>

InputQuiet::InputQuiet(QQuickItem *parent) : QQuickItem(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { setQuiet(true); });
}

void InputQuiet::setInterval(int ms)
{
    // Clamped before the comparison, so -5 on an interval of 0 changes nothing and emits nothing.
    ms = qMax(0, ms);
    if (ms == m_timer.interval())
        return;
    m_timer.setInterval(ms);
    emit intervalChanged();
    // A countdown under way starts over with the full new interval; a window already quiet stays
    // quiet.
    if (!m_quiet && m_window)
        m_timer.start();
}

void InputQuiet::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemSceneChange)
        watch(data.window);
    QQuickItem::itemChange(change, data);
}

void InputQuiet::watch(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window) {
        m_window->installEventFilter(this);
        touched(); // quiet from now on, if nothing comes
    } else {
        // Without a window no countdown may finish, or the item would turn quiet with nothing to
        // watch.
        m_timer.stop();
        setQuiet(false);
    }
}

bool InputQuiet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::Enter:
        case QEvent::Leave:
            touched();
            break;
        default:
            break;
        }
    }
    // The event is only observed here; what the base class returns decides whether it travels on.
    return QQuickItem::eventFilter(watched, event);
}

void InputQuiet::touched()
{
    setQuiet(false);
    m_timer.start();
}

void InputQuiet::setQuiet(bool quiet)
{
    if (quiet == m_quiet)
        return;
    m_quiet = quiet;
    emit quietChanged();
}
