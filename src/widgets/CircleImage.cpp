/*
 * Loads a picture from a resource, a local file or the web and paints it clipped to the ellipse
 * that fills the item. A new source goes through load(), which hands the bytes to setData() at
 * once for local data and when the reply finishes for web data. setData() keeps either an SVG
 * renderer or a raster image, never both, and paint() draws whichever is there. m_reply is the
 * download now awaited, or null.
 */
#include "CircleImage.h"

#include "core/backend/BackendClient.h"
#include "core/platform/ReplyLimit.h"

#include <QFile>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

CircleImage::CircleImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

CircleImage::~CircleImage()
{
    if (m_reply)
        m_reply->abort();
}

void CircleImage::setSource(const QString &url)
{
    if (url == m_sourceText)
        return;
    m_sourceText = url;
    m_source = QUrl(url);
    emit sourceChanged();
    load();
}

void CircleImage::setBackgroundColor(const QColor &c)
{
    if (c == m_background)
        return;
    m_background = c;
    emit backgroundColorChanged();
    update();
}

void CircleImage::setStatus(Status s)
{
    if (s == m_status)
        return;
    m_status = s;
    emit statusChanged();
}

void CircleImage::setData(const QByteArray &data)
{
    m_image = QImage();
    m_svg.reset();
    // SVG is tried first, and data the renderer rejects is decoded as a raster image. Keeping the
    // renderer lets paint() draw the vector at the item's current size.
    auto svg = std::make_unique<QSvgRenderer>(data);
    if (svg->isValid()) {
        m_svg = std::move(svg);
    } else {
        m_image = QImage::fromData(data);
    }
    setStatus(m_svg || !m_image.isNull() ? Ready : Error);
    // Needed apart from the status: going from one readable local file to another leaves it at
    // Ready, so no statusChanged is emitted.
    update();
}

void CircleImage::load()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply = nullptr;
    }
    // The old picture goes before the new one is fetched, so while loading, or after a failure,
    // only the background colour is painted.
    m_image = QImage();
    m_svg.reset();
    update();
    if (m_source.isEmpty()) {
        setStatus(Null);
        return;
    }
    const QString scheme = m_source.scheme().toLower();
    if (scheme == QLatin1String("qrc") || scheme == QLatin1String("file")) {
        // QFile opens resources by a colon path, so the URL path "/a.png" becomes ":/a.png".
        QFile file(scheme == QLatin1String("qrc") ? QLatin1Char(':') + m_source.path() : m_source.toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) {
            setStatus(Error);
            return;
        }
        setData(file.readAll());
        return;
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        setStatus(Error);
        return;
    }
    setStatus(Loading);
    QNetworkRequest request(m_source);
    request.setTransferTimeout(30000);
    // Redirects are followed, except from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = BackendClient::instance()->network()->get(request);
    QNetworkReply *reply = m_reply;
    ReplyLimit::watch(reply, ReplyLimit::kPictureBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        // Only the reply still held in m_reply may change the status or the picture.
        if (reply != m_reply)
            return;
        m_reply = nullptr;
        if (ReplyLimit::exceeded(reply) || reply->error() != QNetworkReply::NoError) {
            setStatus(Error);
            return;
        }
        setData(ReplyLimit::body(reply));
    });
}

void CircleImage::paint(QPainter *painter)
{
    const QRectF r = boundingRect();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(r);
    painter->setClipPath(circle);
    if (m_background.alpha() > 0)
        painter->fillPath(circle, m_background);
    if (m_svg) {
        // The SVG is fitted to the whole rectangle, without the cropping used for raster images.
        m_svg->render(painter, r);
    } else if (!m_image.isNull()) {
        // Cover: fill the circle, cropping the longer side.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        // A 200 × 100 image in a 50 × 50 item scales to 100 × 50 and starts at x = 25 − 50 = −25,
        // so the clip cuts 25 from each side.
        const QRectF target(r.center().x() - scaled.width() / 2, r.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        painter->drawImage(target, m_image);
    }
}
