#pragma once

#include <QColor>
#include <QQuickPaintedItem>

// An indeterminate circular progress indicator: a rotating arc. Drawn by itself, so the splash
// needs no heavier control to show that the app is starting.
class ProgressRing : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal angle READ angle WRITE setAngle NOTIFY angleChanged)
    Q_PROPERTY(qreal strokeWidth MEMBER m_strokeWidth NOTIFY styleChanged)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY styleChanged)

public:
    explicit ProgressRing(QQuickItem *parent = nullptr);
    qreal angle() const { return m_angle; }
    void setAngle(qreal degrees);
    void paint(QPainter *painter) override;

signals:
    void angleChanged();
    void styleChanged();

private:
    qreal m_angle = 0;
    qreal m_strokeWidth = 4;
    QColor m_color = QColor(0xFF, 0x6A, 0x00);
};
