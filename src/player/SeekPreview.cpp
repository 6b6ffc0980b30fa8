#include "SeekPreview.h"

#include "player/MpvApi.h"
#include "player/MpvPlayer.h"
#include "player/PlaybackEngine.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QThreadPool>
#include <thread>

namespace {
const QString tag = QStringLiteral("SeekPreview -");
}

// The second core and its thread. Everything of the core happens on that thread.
class SeekPreview::Worker
{
public:
    Worker(SeekPreview *owner, QString url, QStringList headers)
        : m_owner(owner), m_url(std::move(url)), m_headers(std::move(headers))
    {
        m_thread = std::thread([this] { run(); });
    }

    ~Worker()
    {
        stop();
        m_thread.join();
    }

    // Nothing reaches the owner after this returns.
    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_frame.notify_all();
    }

    void ask(int second)
    {
        {
            std::lock_guard lock(m_mutex);
            m_asked = second;
        }
        m_wake.notify_all();
    }

private:
    bool stopping()
    {
        std::lock_guard lock(m_mutex);
        return m_stop;
    }
    bool newerAsked()
    {
        std::lock_guard lock(m_mutex);
        return m_stop || m_asked.has_value();
    }

    // Waits for one of the core's events (the others are read and dropped) for up to `ms`.
    bool waitEvent(mpv_event_id wanted, int ms, mpv_event_id failure = MPV_EVENT_NONE)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && !stopping()) {
            mpv_event *event = mpv_wait_event(m_handle, 0.05);
            if (event->event_id == wanted)
                return true;
            if (failure != MPV_EVENT_NONE && event->event_id == failure)
                return false;
        }
        return false;
    }

    bool start()
    {
        if (!MpvApi::load())
            return false;
        m_handle = mpv_create();
        if (!m_handle)
            return false;
        // Muted and without a window; pictures only, decoded in software on few threads, so the
        // playing video keeps the machine.
        for (const auto &[name, value] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"vo", "libmpv"}, {"ao", "null"}, {"aid", "no"}, {"sid", "no"}, {"audio", "no"},
                 {"terminal", "no"}, {"config", "no"}, {"load-scripts", "no"}, {"ytdl", "no"}, {"osc", "no"},
                 {"input-default-bindings", "no"}, {"idle", "yes"}, {"keep-open", "always"}, {"pause", "yes"},
                 {"hwdec", "no"}, {"hr-seek", "yes"}, {"vd-lavc-threads", "2"}, {"vd-lavc-skiploopfilter", "all"},
                 {"vd-lavc-fast", "yes"}, {"demuxer-max-bytes", "8MiB"}, {"cache", "no"}, {"osd-level", "0"}})
            mpv_set_option_string(m_handle, name, value);
        if (mpv_initialize(m_handle) < 0)
            return false;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_context, m_handle, params) < 0) {
            m_context = nullptr;
            return false;
        }
        mpv_render_context_set_update_callback(
            m_context,
            [](void *ctx) {
                auto *self = static_cast<Worker *>(ctx);
                {
                    std::lock_guard lock(self->m_mutex);
                    self->m_updated = true;
                }
                self->m_frame.notify_all();
            },
            this);
        MpvPlayer::setHttpHeaders(m_handle, m_headers);
        const QByteArray url = m_url.toUtf8();
        const char *load[] = {"loadfile", url.constData(), nullptr};
        mpv_command(m_handle, load);
        if (!waitEvent(MPV_EVENT_FILE_LOADED, 15000, MPV_EVENT_END_FILE))
            return false;
        waitEvent(MPV_EVENT_PLAYBACK_RESTART, 5000); // the opening's own first frame
        return true;
    }

    // The frame at `second`, or a null image (failed, or a newer second was asked meanwhile).
    QImage renderAt(int second)
    {
        {
            std::lock_guard lock(m_mutex);
            m_updated = false;
        }
        // Whatever the core reported so far and the frame the renderer still holds belong to
        // earlier seeks (or the opening): from here on only what this seek brings counts.
        while (mpv_wait_event(m_handle, 0)->event_id != MPV_EVENT_NONE) {
        }
        mpv_render_context_update(m_context);
        const QByteArray target = QByteArray::number(second);
        const char *seek[] = {"seek", target.constData(), "absolute+exact", nullptr};
        if (mpv_command(m_handle, seek) < 0)
            return {};
        if (!waitEvent(MPV_EVENT_PLAYBACK_RESTART, 5000))
            return {};
        // The new frame reaches the renderer just after the restart.
        QElapsedTimer clock;
        clock.start();
        while (!(mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME)) {
            std::unique_lock lock(m_mutex);
            if (m_stop || clock.elapsed() > 2000)
                return {};
            m_frame.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_updated || m_stop; });
            m_updated = false;
        }
        if (newerAsked())
            return {};
        int64_t w = 0, h = 0;
        mpv_get_property(m_handle, "dwidth", MPV_FORMAT_INT64, &w);
        mpv_get_property(m_handle, "dheight", MPV_FORMAT_INT64, &h);
        const int width = kWidth;
        const int height = w > 0 && h > 0 ? std::max(1, int(width * h / w)) : width * 9 / 16;
        QImage image(width, height, QImage::Format_RGB32);
        int size[2] = {width, height};
        size_t stride = size_t(image.bytesPerLine());
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                     {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_render(m_context, params) < 0)
            return {};
        // The engine leaves each pixel's fourth byte undefined; an RGB32 picture needs it 0xFF, or
        // whatever reads the picture with its alpha (a painter onto a transparent canvas) sees a
        // transparent one.
        for (int y = 0; y < height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] |= 0xFF000000u;
        }
        return image;
    }

    void run()
    {
        const bool ready = start();
        if (!ready)
            qWarning().noquote() << tag << "the preview engine could not open the video";
        while (ready) {
            int second = -1;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_asked.has_value(); });
                if (m_stop)
                    break;
                second = *m_asked;
                m_asked.reset();
            }
            QImage image = renderAt(second);
            if (image.isNull())
                continue;
            // Posted under the lock: once stop() has returned the owner may go.
            std::lock_guard lock(m_mutex);
            if (m_stop)
                break;
            SeekPreview *owner = m_owner;
            QMetaObject::invokeMethod(
                owner, [owner, second, image] { owner->deliver(second, image, -1); }, Qt::QueuedConnection);
        }
        if (m_context)
            mpv_render_context_free(m_context);
        if (m_handle)
            mpv_terminate_destroy(m_handle);
    }

    SeekPreview *m_owner;
    QString m_url;
    QStringList m_headers;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_frame;
    std::optional<int> m_asked;
    bool m_updated = false;
    bool m_stop = false;
    mpv_handle *m_handle = nullptr;
    mpv_render_context *m_context = nullptr;
};

SeekPreview::SeekPreview(QObject *parent) : QObject(parent) {}

SeekPreview::~SeekPreview()
{
    close();
}

void SeekPreview::open(const QString &url, const QStringList &httpHeaders)
{
    if (m_worker && url == m_url)
        return;
    close();
    m_url = url;
    m_worker = std::make_unique<Worker>(this, url, httpHeaders);
}

void SeekPreview::close()
{
    // The core ends on a worker thread: its end waits for the engine's threads.
    if (m_worker) {
        m_worker->stop();
        QThreadPool::globalInstance()->start([worker = m_worker.release()] { delete worker; });
    }
    m_cache.clear();
    m_order.clear();
    m_wanted = -1;
}

void SeekPreview::request(double seconds)
{
    const int second = std::max(0, int(seconds));
    if (second == m_wanted)
        return;
    m_wanted = second;
    m_askedAt.restart();
    if (const auto it = m_cache.constFind(second); it != m_cache.cend()) {
        show(second, *it);
        emit previewReady(second, 0);
        return;
    }
    if (m_worker)
        m_worker->ask(second);
}

void SeekPreview::deliver(int second, QImage image, double)
{
    if (!m_cache.contains(second)) {
        m_cache.insert(second, image);
        m_order.push_back(second);
        while (int(m_order.size()) > kCacheSize) {
            m_cache.remove(m_order.front());
            m_order.pop_front();
        }
    }
    if (second == m_wanted) {
        show(second, image);
        emit previewReady(second, m_askedAt.nsecsElapsed() / 1e6);
    }
}

void SeekPreview::show(int second, const QImage &image)
{
    m_second = second;
    m_image = image;
    emit imageChanged();
}

// ---- The picture

SeekPreviewItem::SeekPreviewItem(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    follow();
}

void SeekPreviewItem::setSource(SeekPreview *source)
{
    if (m_source == source)
        return;
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source)
        connect(source, &SeekPreview::imageChanged, this, &SeekPreviewItem::follow);
    emit sourceChanged();
    follow();
}

void SeekPreviewItem::follow()
{
    const QImage image = m_source ? m_source->image() : QImage();
    setImplicitSize(SeekPreview::kWidth, image.isNull() ? SeekPreview::kWidth * 9 / 16 : image.height());
    update();
}

QSGNode *SeekPreviewItem::updatePaintNode(QSGNode *node, UpdatePaintNodeData *)
{
    const QImage image = m_source ? m_source->image() : QImage();
    if (image.isNull() || width() <= 0 || height() <= 0 || !window()) {
        delete node;
        m_uploaded = 0;
        return nullptr;
    }
    auto *picture = static_cast<QSGImageNode *>(node);
    if (!picture) {
        picture = window()->createImageNode();
        picture->setOwnsTexture(true);
        picture->setFiltering(QSGTexture::Linear);
        m_uploaded = 0;
    }
    if (m_uploaded != image.cacheKey()) {
        picture->setTexture(window()->createTextureFromImage(image));
        m_uploaded = image.cacheKey();
    }
    picture->setRect(boundingRect());
    return picture;
}
