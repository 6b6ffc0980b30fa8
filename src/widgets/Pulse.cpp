#include "Pulse.h"

#include <QtMath>

Pulse::Pulse(QObject *parent) : QObject(parent)
{
    m_timer.setInterval(1000 / m_updatesPerSecond);
    connect(&m_timer, &QTimer::timeout, this, &Pulse::tick);
}

void Pulse::setFrom(qreal v)
{
    if (qFuzzyCompare(m_from, v))
        return;
    m_from = v;
    emit shapeChanged();
    if (!running())
        setValue(m_from);
}

void Pulse::setTo(qreal v)
{
    if (qFuzzyCompare(m_to, v))
        return;
    m_to = v;
    emit shapeChanged();
}

void Pulse::setDuration(int ms)
{
    ms = qMax(1, ms);
    if (m_duration == ms)
        return;
    m_duration = ms;
    emit shapeChanged();
}

void Pulse::setEasingType(int type)
{
    if (type == int(m_curve.type()) || type < 0 || type >= int(QEasingCurve::NCurveTypes))
        return;
    m_curve.setType(QEasingCurve::Type(type));
    emit shapeChanged();
}

void Pulse::setUpdatesPerSecond(int n)
{
    n = qBound(1, n, 1000);
    if (m_updatesPerSecond == n)
        return;
    m_updatesPerSecond = n;
    m_timer.setInterval(1000 / n);
    emit shapeChanged();
}

void Pulse::setRunning(bool on)
{
    if (on == running())
        return;
    if (on) {
        m_clock.start();
        m_timer.start();
    } else {
        m_timer.stop();
    }
    setValue(m_from);
    emit runningChanged();
}

qreal Pulse::valueAt(qint64 elapsedMs) const
{
    const qint64 phase = elapsedMs % (2 * qint64(m_duration));
    const qreal progress = phase < m_duration ? qreal(phase) / m_duration : qreal(2 * m_duration - phase) / m_duration;
    return m_from + (m_to - m_from) * m_curve.valueForProgress(progress);
}

void Pulse::tick()
{
    setValue(valueAt(m_clock.elapsed()));
}

void Pulse::setValue(qreal v)
{
    if (qFuzzyCompare(1 + m_value, 1 + v))
        return;
    m_value = v;
    emit valueChanged();
}
