/*
 * Moves a value along a stepped curve by sleeping until the next step instead of working at every
 * frame. Changes to the properties or the window go through update, which either puts the pulse on
 * a clock or brings it to rest. While it moves, advance sets the value for the present time and
 * arms a single-shot timer, whose tick leads back to advance. Grouped pulses take their time from
 * a shared map of clocks, so a pulse has to leave its entry there before its group name changes or
 * it is destroyed.
 */
#include "Pulse.h"

#include <QEvent>
#include <QHash>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtMath>
#include <limits>

namespace {

// The moving pulses of a group and their shared clock.
struct PulseGroup
{
    QElapsedTimer clock;
    QList<Pulse *> moving;
};

QHash<QString, PulseGroup> &pulseGroups()
{
    static QHash<QString, PulseGroup> groups;
    return groups;
}

} // namespace

Pulse::Pulse(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    // A coarse timer may be off by several percent, which would show as uneven steps.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Pulse::tick);
}

Pulse::~Pulse()
{
    // The group's list holds plain pointers, so a destroyed pulse must not stay in it.
    stopMoving();
}

void Pulse::setFrom(qreal v)
{
    if (qFuzzyCompare(m_from, v))
        return;
    m_from = v;
    emit shapeChanged();
    // The pending timer was set for the old curve, so a change of shape has to compute the value
    // and the next moment again. At rest, the same call makes the value follow the new start.
    update(true);
}

void Pulse::setTo(qreal v)
{
    if (qFuzzyCompare(m_to, v))
        return;
    m_to = v;
    emit shapeChanged();
    update(true);
}

void Pulse::setDuration(int ms)
{
    // At least 1 ms, because eased divides by the duration and takes a remainder by twice that.
    ms = qMax(1, ms);
    if (m_duration == ms)
        return;
    m_duration = ms;
    emit shapeChanged();
    update(true);
}

void Pulse::setEasingType(int type)
{
    // An unknown type is ignored and the old curve stays, unlike duration and steps, which are
    // clamped.
    if (type == int(m_curve.type()) || type < 0 || type >= int(QEasingCurve::NCurveTypes))
        return;
    m_curve.setType(QEasingCurve::Type(type));
    emit shapeChanged();
    update(true);
}

void Pulse::setSteps(int n)
{
    n = qBound(1, n, 1000);
    if (m_steps == n)
        return;
    m_steps = n;
    emit shapeChanged();
    update(true);
}

void Pulse::setRunning(bool on)
{
    if (on == m_running)
        return;
    m_running = on;
    emit runningChanged();
    update();
}

qreal Pulse::eased(qint64 elapsedMs) const
{
    // One cycle is there and back. With a duration of 1000, both 300 and 1700 ms give progress
    // 0.3, the second as (2000 - 1700) / 1000.
    const qint64 phase = elapsedMs % (2 * qint64(m_duration));
    const qreal progress = phase < m_duration ? qreal(phase) / m_duration : qreal(2 * m_duration - phase) / m_duration;
    return m_curve.valueForProgress(progress);
}

qreal Pulse::valueAt(qint64 elapsedMs) const
{
    return m_from + (m_to - m_from) * eased(elapsedMs);
}

int Pulse::stepIndexAt(qint64 elapsedMs) const
{
    return qRound(eased(elapsedMs) * m_steps);
}

qreal Pulse::stepAt(qint64 elapsedMs) const
{
    // From 1 to 0.5 in 5 steps, an eased 0.37 gives 1.85, rounds to step 2 and shows 0.8.
    return m_from + (m_to - m_from) * stepIndexAt(elapsedMs) / m_steps;
}

qint64 Pulse::nextChangeAfter(qint64 elapsedMs) const
{
    // With equal ends the step index would still change but the value would not, so no wake-up is
    // worth setting.
    if (qFuzzyCompare(m_from, m_to))
        return -1;
    // Forward in strides much shorter than a step lasts, then halving the stride where the step
    // changed, to the millisecond.
    const int step = stepIndexAt(elapsedMs);
    const qint64 stride = qMax<qint64>(1, m_duration / (16 * m_steps));
    // A whole cycle and one stride more: if no probe in it finds another step, the search gives
    // up.
    const qint64 end = elapsedMs + 2 * qint64(m_duration) + stride;
    for (qint64 before = elapsedMs, probe = elapsedMs + stride; probe <= end; before = probe, probe += stride) {
        if (stepIndexAt(probe) == step)
            continue;
        // The step at `before` is still the old one and at `after` a new one, and halving keeps it
        // so. With the default shape, starting from 0, the stride is 6 and the change falls
        // between 156 and 162; the middles 159, 157 and 158 narrow it to 159.
        qint64 after = probe;
        while (after - before > 1) {
            const qint64 middle = before + (after - before) / 2;
            (stepIndexAt(middle) == step ? before : after) = middle;
        }
        return after;
    }
    return -1;
}

void Pulse::setGroup(const QString &group)
{
    if (group == m_group)
        return;
    // This looks the group up by its old name, so it must come before the assignment.
    stopMoving();
    m_group = group;
    emit groupChanged();
    update(true);
}

void Pulse::startMoving()
{
    if (m_moving)
        return;
    m_moving = true;
    if (m_group.isEmpty()) {
        m_clock.start();
        return;
    }
    PulseGroup &group = pulseGroups()[m_group];
    if (group.moving.isEmpty())
        group.clock.start();
    group.moving.append(this);
}

void Pulse::stopMoving()
{
    if (!m_moving)
        return;
    m_moving = false;
    if (m_group.isEmpty())
        return;
    const auto it = pulseGroups().find(m_group);
    if (it == pulseGroups().end())
        return;
    it->moving.removeOne(this);
    // Dropping the empty entry makes the next pulse to move start a fresh clock.
    if (it->moving.isEmpty())
        pulseGroups().erase(it);
}

qint64 Pulse::elapsed() const
{
    if (m_group.isEmpty())
        return m_clock.elapsed();
    const auto it = pulseGroups().constFind(m_group);
    return it == pulseGroups().cend() ? 0 : it->clock.elapsed();
}

void Pulse::tick()
{
    const qint64 now = elapsed();
    if (m_group.isEmpty()) {
        advance(now);
        return;
    }
    // Every pulse of the group takes this change now, whichever timer came first. (A change's
    // handler may stop or delete pulses of the group: each is looked up again before it moves.)
    const QString name = m_group;
    // A copy, since handlers that start or stop pulses alter the shared list during the loop. All
    // of them get the same `now`, so pulses of equal shape land on the same step.
    const QList<Pulse *> moving = pulseGroups().value(name).moving;
    for (Pulse *pulse : moving) {
        const auto group = pulseGroups().constFind(name);
        if (group != pulseGroups().cend() && group->moving.contains(pulse))
            pulse->advance(now);
    }
}

void Pulse::advance(qint64 now)
{
    setValue(stepAt(now));
    // Measured from the clock rather than from the last interval, so a late tick does not add up
    // to drift.
    const qint64 next = nextChangeAfter(now);
    if (next < 0)
        m_timer.stop();
    else
        m_timer.start(int(qMin<qint64>(next - now, std::numeric_limits<int>::max())));
}

void Pulse::componentComplete()
{
    // Must be cleared first: update does nothing while it is set, which keeps the pulse still
    // until all its properties have arrived.
    m_creating = false;
    m_item = qobject_cast<QQuickItem *>(parent());
    if (!m_item) {
        update();
        return;
    }
    connect(m_item, &QQuickItem::windowChanged, this, &Pulse::watchWindow);
    watchWindow(m_item->window());
}

void Pulse::watchWindow(QQuickWindow *window)
{
    if (m_window != window) {
        if (m_window) {
            m_window->removeEventFilter(this);
            disconnect(m_window, nullptr, this, nullptr);
        }
        m_window = window;
        if (m_window) {
            m_window->installEventFilter(this);
            connect(m_window, &QWindow::visibilityChanged, this, [this] { update(); });
        }
    }
    update();
}

bool Pulse::eventFilter(QObject *watched, QEvent *event)
{
    // Exposure has no signal of its own; read it once the window has taken the event in.
    if (watched == m_window && event->type() == QEvent::Expose)
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

bool Pulse::windowShown() const
{
    if (!m_item) // not declared inside an item: nothing to watch
        return true;
    return m_window && m_window->isVisible() && m_window->visibility() != QWindow::Minimized && m_window->isExposed();
}

void Pulse::update(bool reshaped)
{
    if (m_creating)
        return;
    const bool was = active();
    if (m_running && windowShown()) {
        // The clock has to be running before elapsed is read below. A pulse already under way
        // keeps its timer unless its shape changed, so repeated window events do not disturb it.
        startMoving();
        if (!was || reshaped)
            advance(elapsed());
    } else {
        stopMoving();
        m_timer.stop();
        setValue(m_from);
    }
    if (active() != was)
        emit activeChanged();
}

void Pulse::setValue(qreal v)
{
    // The added 1 is there because qFuzzyCompare compares relatively and does not work against
    // zero, a common resting value.
    if (qFuzzyCompare(1 + m_value, 1 + v))
        return;
    m_value = v;
    emit valueChanged();
}
