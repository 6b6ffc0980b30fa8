#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>

// The splash smoke: twelve rising streams of eight particles over five slow background puffs,
// drawn for the smoke animation's current value t (0…1).
class SmokePainter : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal t READ t WRITE setT NOTIFY tChanged)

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

    // Every circle drawn for a canvas of width w and height h at value t, back to front
    // (puffs first, then the streams).
    static QList<Circle> circles(qreal w, qreal h, qreal t);

    void paint(QPainter *painter) override;

signals:
    void tChanged();

private:
    qreal m_t = 0;
};
