#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QUrl>
#include <memory>

class QNetworkReply;
class QSvgRenderer;

// A picture clipped to a circle: an SVG or bitmap from the app's resources ("qrc:/…") or a
// local file, or a picture loaded over http(s). Works with every scene-graph backend (it paints),
// so the software renderer used offscreen draws it too. Any other address is an error.
class CircleImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

public:
    enum Status { Null, Loading, Ready, Error };
    Q_ENUM(Status)

    explicit CircleImage(QQuickItem *parent = nullptr);
    ~CircleImage() override;

    // Taken as written: a relative text is not resolved against the view's own address.
    QString source() const { return m_sourceText; }
    void setSource(const QString &url);
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &c);
    Status status() const { return m_status; }

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void backgroundColorChanged();
    void statusChanged();

private:
    void load();
    void setData(const QByteArray &data);
    void setStatus(Status s);

    QString m_sourceText;
    QUrl m_source;
    QColor m_background = Qt::transparent;
    Status m_status = Null;
    QImage m_image;
    std::unique_ptr<QSvgRenderer> m_svg;
    QPointer<QNetworkReply> m_reply;
};
