#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QQuickItem>

// The splash smoke: twelve rising streams of eight particles over five slow background puffs,
// drawn for the smoke animation's current value t (0…1) on a canvas of canvasSize.
//
// The smoke never strays far from the canvas's vertical centre line, so the item covers only the
// band of the canvas it can reach (band()) and places itself there: a much smaller picture to
// paint and to put on screen every tick. Set canvasSize, not the item's geometry.
//
// Each new value is painted into a picture of the item's pixels that the scene shows as a texture
// (one paint and one copy a tick, where a painted item also clears and copies its own buffer).
class SmokePainter : public QQuickItem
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

    // Starts painting the picture of t = 0 for a canvas of canvasSize on a worker thread. The
    // first picture a smoke item with that canvas shows at t = 0 is then that one (waited for if
    // need be) instead of one it paints. Asked for before the window's QML loads, it is painted
    // while the UI thread only waits for the loader.
    static void preparePicture(const QSizeF &canvasSize);

    // Draws the item's picture of the current value, its top left corner at the painter's (0, 0).
    void paint(QPainter *painter);
    // The picture the item shows for the current value, `pixels` in size (the item's size times
    // the device pixel ratio `ratio`).
    QImage picture(const QSize &pixels, qreal ratio);

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;

signals:
    void tChanged();
    void canvasSizeChanged();

private:
    // Draws the circles of value t on a canvas of canvasSize, whose point `origin` is at the
    // painter's (0, 0).
    static void draw(QPainter *painter, const QSizeF &canvasSize, const QPointF &origin, qreal t);
    // The prepared picture when it is the one this item would paint now for `pixels` at a device
    // pixel ratio of 1, else a null picture. Only the first picture after preparePicture() may
    // be the prepared one; it is let go either way.
    static QImage takePrepared(const QSizeF &canvasSize, qreal t, const QSize &pixels, qreal ratio);

    qreal m_t = 0;
    QSizeF m_canvas;
    // The picture painted last, kept to be painted over at the next value.
    QImage m_picture;
};
