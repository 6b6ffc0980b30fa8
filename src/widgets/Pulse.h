#pragma once

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>

// A value that swings from `from` to `to` and back, `duration` ms each way through an easing
// curve, without end while running; stopped, it rests at `from`.
//
// Unlike a Qt Quick animation, which changes its value at every frame the window could draw (and so
// makes the whole window draw 60 times a second), it changes `value` only `updatesPerSecond` times
// a second. Each change still redraws the window, so a slow, small swing (a badge's pulse, where a
// step moves an edge by a fraction of a pixel) is as smooth to the eye at a few updates a second
// and costs a fraction of the CPU.
class Pulse : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal from READ from WRITE setFrom NOTIFY shapeChanged)
    Q_PROPERTY(qreal to READ to WRITE setTo NOTIFY shapeChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY shapeChanged)
    // One of QEasingCurve's types (QML: Easing.InOutQuad …).
    Q_PROPERTY(int easingType READ easingType WRITE setEasingType NOTIFY shapeChanged)
    Q_PROPERTY(int updatesPerSecond READ updatesPerSecond WRITE setUpdatesPerSecond NOTIFY shapeChanged)
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(qreal value READ value NOTIFY valueChanged)

public:
    explicit Pulse(QObject *parent = nullptr);

    qreal from() const { return m_from; }
    void setFrom(qreal v);
    qreal to() const { return m_to; }
    void setTo(qreal v);
    int duration() const { return m_duration; }
    void setDuration(int ms);
    int easingType() const { return int(m_curve.type()); }
    void setEasingType(int type);
    int updatesPerSecond() const { return m_updatesPerSecond; }
    void setUpdatesPerSecond(int n);
    bool running() const { return m_timer.isActive(); }
    void setRunning(bool on);
    qreal value() const { return m_value; }

    // The value `elapsedMs` after the start.
    qreal valueAt(qint64 elapsedMs) const;

signals:
    void shapeChanged();
    void runningChanged();
    void valueChanged();

private:
    void setValue(qreal v);
    void tick();

    qreal m_from = 0;
    qreal m_to = 1;
    int m_duration = 1000;
    int m_updatesPerSecond = 10;
    QEasingCurve m_curve{QEasingCurve::InOutQuad};
    QTimer m_timer;
    QElapsedTimer m_clock;
    qreal m_value = 0;
};
