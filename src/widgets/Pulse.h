#pragma once

#include <QEasingCurve>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QTimer>

class QQuickItem;
class QQuickWindow;

// A value that swings from `from` to `to` and back, `duration` ms each way through an easing
// curve, without end while running; stopped, it rests at `from`.
//
// Unlike a Qt Quick animation, which changes its value at every frame the window could draw (and so
// makes the whole window draw 60 times a second), it moves in `steps` equal steps each way: `value`
// is the step nearest to the curve, and changes only at the moment the curve reaches the next step
// (one timer, set for that moment). Each change redraws the window, so a slow, small swing is made
// of a few changes a second, none of them spent where the curve hardly moves (near its turns).
//
// Declared inside an item, it also rests while that item's window is hidden, minimised or not
// exposed: nobody would see the changes.
//
// Pulses of one `group` move in step: while any of them moves they share one clock, started when
// the first of them began to move, and each change reaches all of them at once (in the same turn of
// the event loop, so in the same frame). One that starts later joins the swing where it is now
// instead of starting it anew; once all rest, the next to move starts the swing again at `from`.
class Pulse : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(qreal from READ from WRITE setFrom NOTIFY shapeChanged)
    Q_PROPERTY(qreal to READ to WRITE setTo NOTIFY shapeChanged)
    Q_PROPERTY(int duration READ duration WRITE setDuration NOTIFY shapeChanged)
    // One of QEasingCurve's types (QML: Easing.InOutQuad …).
    Q_PROPERTY(int easingType READ easingType WRITE setEasingType NOTIFY shapeChanged)
    // Equal steps from `from` to `to` (and as many back).
    Q_PROPERTY(int steps READ steps WRITE setSteps NOTIFY shapeChanged)
    // Asked for; the pulse moves while running and its window is shown (see `active`).
    Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    Q_PROPERTY(qreal value READ value NOTIFY valueChanged)
    // Pulses with the same non-empty group share their phase (see above).
    Q_PROPERTY(QString group READ group WRITE setGroup NOTIFY groupChanged)

public:
    explicit Pulse(QObject *parent = nullptr);
    ~Pulse() override;

    qreal from() const { return m_from; }
    void setFrom(qreal v);
    qreal to() const { return m_to; }
    void setTo(qreal v);
    int duration() const { return m_duration; }
    void setDuration(int ms);
    int easingType() const { return int(m_curve.type()); }
    void setEasingType(int type);
    int steps() const { return m_steps; }
    void setSteps(int n);
    bool running() const { return m_running; }
    void setRunning(bool on);
    bool active() const { return m_timer.isActive(); }
    qreal value() const { return m_value; }
    QString group() const { return m_group; }
    void setGroup(const QString &group);

    // The curve `elapsedMs` after the start.
    qreal valueAt(qint64 elapsedMs) const;
    // The value shown `elapsedMs` after the start: the step nearest to the curve.
    qreal stepAt(qint64 elapsedMs) const;
    // The first moment after `elapsedMs` at which the step changes (-1: it never does).
    qint64 nextChangeAfter(qint64 elapsedMs) const;

    void classBegin() override { m_creating = true; }
    void componentComplete() override;

signals:
    void shapeChanged();
    void runningChanged();
    void activeChanged();
    void valueChanged();
    void groupChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    qreal eased(qint64 elapsedMs) const;
    int stepIndexAt(qint64 elapsedMs) const;
    void setValue(qreal v);
    qint64 elapsed() const;
    void tick();
    void advance(qint64 now);
    void startMoving();
    void stopMoving();
    void schedule();
    void watchWindow(QQuickWindow *window);
    bool windowShown() const;
    void update(bool reshaped = false);

    qreal m_from = 0;
    qreal m_to = 1;
    int m_duration = 1000;
    int m_steps = 10;
    bool m_running = false;
    bool m_creating = false; // QML is still setting the properties
    QEasingCurve m_curve{QEasingCurve::InOutQuad};
    QTimer m_timer;
    QElapsedTimer m_clock; // when not in a group
    QString m_group;
    bool m_moving = false; // on its clock (in its group's list of moving pulses)
    qreal m_value = 0;
    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_window;
};
