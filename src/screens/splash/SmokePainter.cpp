#include "SmokePainter.h"

#include <QFuture>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTransformNode>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <memory>

namespace {

// The picture preparePicture() has started: for which canvas, and the picture itself.
struct PreparedPicture
{
    QSizeF canvas;
    QFuture<QImage> picture;
};

PreparedPicture &prepared()
{
    static PreparedPicture p;
    return p;
}

// Shows the latest picture and owns its texture (an image node need not free the ones it is given).
class SmokeNode : public QSGTransformNode
{
public:
    explicit SmokeNode(QSGImageNode *image) : m_image(image) { appendChildNode(image); }
    ~SmokeNode() override
    {
        removeChildNode(m_image);
        delete m_image;
    }

    void show(QSGTexture *texture, const QRectF &rect)
    {
        m_image->setTexture(texture);
        m_image->setRect(rect);
        m_texture.reset(texture);
    }

private:
    QSGImageNode *m_image;
    std::unique_ptr<QSGTexture> m_texture;
};

} // namespace

SmokePainter::SmokePainter(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

void SmokePainter::setT(qreal t)
{
    if (t == m_t)
        return; // redrawn only when the value differs
    m_t = t;
    emit tChanged();
    update();
}

void SmokePainter::setCanvasSize(const QSizeF &size)
{
    if (size == m_canvas)
        return;
    m_canvas = size;
    const QRectF area = band(size.width(), size.height());
    setPosition(area.topLeft());
    setSize(area.size());
    emit canvasSizeChanged();
    update();
}

QRectF SmokePainter::band(qreal w, qreal h)
{
    // Furthest reach from the centre line: a stream's base sits up to 110 to the left (95 to
    // the right); a particle adds its sway p × 40 and its radius (2j + 3) × sin(pπ) × (p + 0.5),
    // together at most 45.1 (j = 7, p ≈ 0.8); a puff sways 60 with a radius of at most 65.
    // So 155.1 at most; a few more units keep the antialiased edges.
    constexpr qreal reach = 160;
    const qreal cx = w * 0.5;
    const qreal left = std::max<qreal>(0, std::floor(cx - reach));
    const qreal right = std::min<qreal>(w, std::ceil(cx + reach));
    return QRectF(left, 0, std::max<qreal>(0, right - left), h);
}

static qreal wrap1(qreal v)
{
    const qreal r = std::fmod(v, 1.0);
    return r < 0 ? r + 1.0 : r;
}

QList<SmokePainter::Circle> SmokePainter::circles(qreal w, qreal h, qreal t)
{
    QList<Circle> out;
    const qreal cx = w * 0.5;
    const qreal pi = M_PI;

    // Background puffs.
    for (int i = 0; i < 5; ++i) {
        const qreal p = wrap1(i * 0.2 + t * 0.7);
        const qreal r = p * 40 + 25;
        const qreal y = h - p * h * 0.8;
        const qreal x = std::sin(p * 2 * pi + i) * 60 + cx;
        if (-r < y && y < h + r) {
            QColor grey(0x9E, 0x9E, 0x9E);
            grey.setAlpha(int(std::lround((1 - p) * 0.08 * 255)));
            out.append({x, y, r, grey});
        }
    }

    // Rising streams.
    for (int i = 0; i < 12; ++i) {
        const qreal base = wrap1(i * 0.08 + t);
        const qreal x0 = (i * 15 - 90) + cx + std::sin(t * 2 * pi + i) * 20;
        for (int j = 0; j < 8; ++j) {
            const qreal p = wrap1(j * 0.12 + base);
            const qreal fade = 1 - p;
            const qreal alpha = std::max<qreal>(0, fade * 0.15 * (j * 0.05 + 0.8));
            const qreal radius = (2 * j + 3) * std::sin(p * pi) * (p + 0.5);
            const qreal x = std::sin(p * 4 * pi + i) * (p * 40) + x0;
            const qreal y = h - p * h * 1.3;
            if (radius <= 0.5)
                continue;
            if (!(-radius < x && x < w + radius && -radius < y && y < h + radius))
                continue;
            // Linear blend at fraction fade × 0.3 from white to the glow orange.
            const qreal f = fade * 0.3;
            const int a0 = int(std::lround(alpha * 255));
            const int a1 = int(std::lround(alpha * 0.5 * 255));
            auto lerp = [f](qreal a, qreal b) { return a + (b - a) * f; };
            QColor c;
            c.setRgb(int(std::lround(lerp(255, 0xFF))), int(std::lround(lerp(255, 0x88))),
                     int(std::lround(lerp(255, 0x00))), int(std::lround(lerp(a0, a1))));
            out.append({x, y, radius, c});
        }
    }
    return out;
}

void SmokePainter::draw(QPainter *painter, const QSizeF &canvasSize, const QPointF &origin, qreal t)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(Qt::NoPen);
    painter->translate(-origin);
    const auto list = circles(canvasSize.width(), canvasSize.height(), t);
    for (const Circle &c : list) {
        painter->setBrush(c.color);
        painter->drawEllipse(QPointF(c.x, c.y), c.radius, c.radius);
    }
}

void SmokePainter::preparePicture(const QSizeF &canvasSize)
{
    const QRectF area = band(canvasSize.width(), canvasSize.height());
    if (area.isEmpty())
        return;
    prepared().canvas = canvasSize;
    prepared().picture = QtConcurrent::run([canvasSize, area] {
        QImage image(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        draw(&painter, canvasSize, area.topLeft(), 0);
        painter.end();
        return image;
    });
}

QImage SmokePainter::takePrepared(const QSizeF &canvasSize, qreal t, const QSize &pixels, qreal ratio)
{
    PreparedPicture &p = prepared();
    if (!p.picture.isValid())
        return QImage();
    const bool fits = p.canvas == canvasSize && t == 0 && ratio == 1;
    QImage image = fits ? p.picture.result() : QImage();
    p = PreparedPicture();
    return image.size() == pixels ? image : QImage();
}

void SmokePainter::paint(QPainter *painter)
{
    // Circles are placed on the whole canvas; this item shows its band of it. Without a canvas
    // size the item itself is the canvas.
    if (m_canvas.isEmpty())
        draw(painter, size(), QPointF(), m_t);
    else
        draw(painter, m_canvas, band(m_canvas.width(), m_canvas.height()).topLeft(), m_t);
}

QImage SmokePainter::picture(const QSize &pixels, qreal ratio)
{
    if (!m_canvas.isEmpty()) {
        const QImage first = takePrepared(m_canvas, m_t, pixels, ratio);
        if (!first.isNull())
            return first;
    }
    // The last picture is painted over once the scene's texture no longer shares it.
    if (m_picture.size() != pixels || !m_picture.isDetached())
        m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_picture.setDevicePixelRatio(ratio);
    m_picture.fill(Qt::transparent);
    QPainter painter(&m_picture);
    paint(&painter);
    painter.end(); // a picture still being painted would be copied
    return m_picture;
}

QSGNode *SmokePainter::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    auto *smoke = static_cast<SmokeNode *>(node);
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QSize pixels = (size() * ratio).toSize();
    if (pixels.isEmpty()) {
        delete smoke;
        return nullptr;
    }
    if (!smoke)
        smoke = new SmokeNode(window()->createImageNode());
    smoke->show(window()->createTextureFromImage(picture(pixels, ratio)), boundingRect());
    return smoke;
}
