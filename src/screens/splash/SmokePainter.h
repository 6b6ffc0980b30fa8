#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>

// The splash smoke: twelve rising streams of eight particles over five slow background puffs,
// drawn for the smoke animation's current value t (0…1) on a canvas of canvasSize.
//
// The smoke never strays far from the canvas's vertical centre line, so the item covers only the
// band of the canvas it can reach (band()) and places itself there: a much smaller picture to
// paint and to put on screen every tick. Set canvasSize, not the item's geometry.
class SmokePainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal t READ t WRITE setT NOTIFY tChanged)
    Q_PROPERTY(QSizeF canvasSize READ canvasSize WRITE setCanvasSize NOTIFY canvasSizeChanged)

public:
    struct Circle
    {
        qreal x = 0;
        qreal y = 0;
        qreal radius = 0;
        QColor color;
    };

    explicit SmokePainter(QQuickItem *parent = nullptr);

    qreal t() const { return m_t; }
    void setT(qreal t);

    QSizeF canvasSize() const { return m_canvas; }
    void setCanvasSize(const QSizeF &size);

    // Every circle drawn for a canvas of width w and height h at value t, back to front
    // (puffs first, then the streams).
    static QList<Circle> circles(qreal w, qreal h, qreal t);

    // The part of a w × h canvas that any circle of any t can touch: the full height, and a
    // band around the centre line (all of the canvas when it is narrower than that band).
    static QRectF band(qreal w, qreal h);

    void paint(QPainter *painter) override;

signals:
    void tChanged();
    void canvasSizeChanged();

private:
    qreal m_t = 0;
    QSizeF m_canvas;
};
