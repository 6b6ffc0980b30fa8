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
// software renderer into a small image.
//
// A render that has started always finishes, and of the requests made meanwhile only the newest
// runs after it (the others are dropped), so a pointer that keeps moving still gets pictures.
// The picture shown stays until a picture of a newer request is ready. A jump of more than
// kExactWithin seconds from the last picture seeks to a keyframe (one frame to decode: the
// picture of the keyframe before that second); a shorter step seeks exactly, unless an exact
// seek of this video has taken longer than kExactBudgetMs (far-apart keyframes, a slow stream),
// after which every step seeks to a keyframe. Pictures are kept by whole second (the newest
// kCacheSize); a second in the cache shows at once. Nothing runs while nothing is asked.
class SeekPreview : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The player page makes its seek preview")
    // The picture shown (null before the first one, and after close()) and the second it shows.
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
    Q_PROPERTY(int second READ second NOTIFY imageChanged)

public:
    static constexpr int kCacheSize = 120;
    static constexpr int kWidth = 192; // pixels; the height follows the video's shape
    static constexpr int kExactWithin = 3;     // seconds
    static constexpr int kExactBudgetMs = 100; // from the seek to the picture

    explicit SeekPreview(QObject *parent = nullptr);
    ~SeekPreview() override;

    // Opens the media (once); later calls with another address start over.
    void open(const QString &url, const QStringList &httpHeaders);
    // Asks for the picture at this second (whole seconds; the newest request wins).
    Q_INVOKABLE void request(double seconds);
    // Ends the engine and forgets the pictures of this media; the shown picture goes too.
    void close();
    // Tests: each render takes this much longer (a slow video), counted as the render's time.
    static void setRenderDelayForTesting(int ms);

    QImage image() const { return m_image; }
    int second() const { return m_second; }
    int cachedCount() const { return int(m_cache.size()); }

signals:
    void imageChanged();
    // A picture arrived (tests, benchmark): its second and the time from its request (0: from the
    // cache). A picture of an older request than the one shown is kept but not shown.
    void previewReady(int second, double milliseconds);

private:
    class Worker;
    struct Request
    {
        int second = -1;
        quint64 sequence = 0; // order of the requests
        qint64 askedNs = 0;   // on m_clock
    };
    void deliver(int generation, const Request &request, const QImage &image);
    void show(int second, const QImage &image, quint64 sequence);

    std::unique_ptr<Worker> m_worker;
    int m_generation = 0; // one per opened engine; pictures of an earlier one are dropped
    QString m_url;
    QHash<int, QImage> m_cache;
    std::list<int> m_order; // oldest first
    QImage m_image;
    int m_second = -1;
    quint64 m_shownSequence = 0;
    quint64 m_sequence = 0;
    int m_wanted = -1;
    QElapsedTimer m_clock;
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
