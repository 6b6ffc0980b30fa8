#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QImage>
#include <QObject>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

struct mpv_handle;
struct mpv_render_context;

// Pictures of a video at chosen seconds, for the timeline's hover preview. A second engine core,
// muted and without a window, opens the same media (the same address and headers as the player)
// and, on a thread of its own, seeks to the asked second and renders that frame with the
// software renderer into a small image. Only the newest request is worked on; pictures are kept
// by whole second (the newest 120). Nothing runs while nothing is asked.
class SeekPreview : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player page makes its seek preview")
    // The picture of the second last asked for, once it is there (null before).
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
    Q_PROPERTY(int second READ second NOTIFY imageChanged)

public:
    static constexpr int kCacheSize = 120;
    static constexpr int kWidth = 192; // pixels; the height follows the video's shape

    explicit SeekPreview(QObject *parent = nullptr);
    ~SeekPreview() override;

    // Opens the media (once); later calls with another address start over.
    void open(const QString &url, const QStringList &httpHeaders);
    // Asks for the picture at this second (whole seconds; the newest request wins).
    Q_INVOKABLE void request(double seconds);
    void close();

    QImage image() const { return m_image; }
    int second() const { return m_second; }
    int cachedCount() const { return int(m_cache.size()); }

signals:
    void imageChanged();
    // A picture arrived (tests, benchmark): the second and how long it took from its request.
    void previewReady(int second, double milliseconds);

private:
    class Worker;
    void deliver(int second, QImage image, double ms);
    void show(int second, const QImage &image);

    std::unique_ptr<Worker> m_worker;
    QString m_url;
    QHash<int, QImage> m_cache;
    std::list<int> m_order; // oldest first
    QImage m_image;
    int m_second = -1;
    int m_wanted = -1;
    QElapsedTimer m_askedAt;
};

// Draws the seek preview's picture at its own size (kWidth wide, as high as the picture).
class SeekPreviewItem : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SeekPreview *source READ source WRITE setSource NOTIFY sourceChanged)

public:
    explicit SeekPreviewItem(QQuickItem *parent = nullptr);
    SeekPreview *source() const { return m_source; }
    void setSource(SeekPreview *source);

signals:
    void sourceChanged();

protected:
    // Scene graph: render thread, UI thread blocked.
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *) override;

private:
    void follow();
    QPointer<SeekPreview> m_source;
    qint64 m_uploaded = 0; // cacheKey of the picture in the node's texture
};
