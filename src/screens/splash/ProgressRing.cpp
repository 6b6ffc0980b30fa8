/*
 * Paints a 250-degree arc with round ends, turned by the angle property, and repaints when angle
 * or style changes.
 */
#include "ProgressRing.h"

#include <QPainter>

ProgressRing::ProgressRing(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &ProgressRing::styleChanged, this, [this] { update(); });
}

void ProgressRing::setAngle(qreal degrees)
{
    if (degrees == m_angle)
        return;
    m_angle = degrees;
    emit angleChanged();
    update();
}

void ProgressRing::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(m_color, m_strokeWidth);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    // Half the stroke falls outside the arc's line, plus one unit for soft edges: stroke 4 gives
    // 3.
    const qreal inset = m_strokeWidth / 2 + 1;
    const QRectF r(inset, inset, width() - 2 * inset, height() - 2 * inset);
    // Qt counts angles in 1/16 degree, counter-clockwise from three o'clock.
    painter->drawArc(r, int(-m_angle * 16), int(-250 * 16));
}
