#include "SeekPreview.h"

#include "player/LogCategories.h"
#include "player/MpvApi.h"
#include "player/MpvPlayer.h"
#include "player/PlaybackEngine.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QThreadPool>
#include <atomic>
#include <thread>

namespace {
const QString tag = QStringLiteral("SeekPreview -");
std::atomic<int> s_renderDelayMs{0};
}

// The second core and its thread. Everything of the core happens on that thread.
class SeekPreview::Worker
{
public:
    Worker(SeekPreview *owner, int generation, QString url, QStringList headers)
        : m_owner(owner), m_generation(generation), m_url(std::move(url)), m_headers(std::move(headers))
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

    // Replaces the request still waiting, if any (a render under way goes on).
    void ask(const Request &request)
    {
        {
            std::lock_guard lock(m_mutex);
            m_asked = request;
        }
        m_wake.notify_all();
    }
    // Drops the request still waiting.
    void cancel()
    {
        std::lock_guard lock(m_mutex);
        m_asked.reset();
    }

private:
    bool stopping()
    {
        std::lock_guard lock(m_mutex);
        return m_stop;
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
        // The opening's own first frame, rendered and dropped, so that the next frame the
        // renderer sees is the one of the first seek.
        QImage opening(kWidth, kWidth * 9 / 16, QImage::Format_RGB32);
        if (waitNewFrame(5000))
            render(opening);
        waitEvent(MPV_EVENT_PLAYBACK_RESTART, 1000);
        // The picture's height, read once while the core is idle: a property read waits for the
        // core, which may itself wait for the renderer.
        int64_t w = 0, h = 0;
        mpv_get_property(m_handle, "dwidth", MPV_FORMAT_INT64, &w);
        mpv_get_property(m_handle, "dheight", MPV_FORMAT_INT64, &h);
        if (w > 0 && h > 0)
            m_height = std::max(1, int(kWidth * h / w));
        return true;
    }

    // Waits until the renderer holds a newly decoded frame, for up to `ms`. Redraws of the last
    // frame (the core asks for one at every seek) are let go unrendered: the core waits for each
    // frame it hands over to be rendered (up to 200 ms) before it goes on.
    bool waitNewFrame(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            if (mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME) {
                mpv_render_frame_info info{};
                if (mpv_render_context_get_info(m_context, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info}) < 0)
                    return false;
                if (!(info.flags & MPV_RENDER_FRAME_INFO_REDRAW))
                    return true;
                skipFrame();
                continue;
            }
            std::unique_lock lock(m_mutex);
            if (m_stop || clock.elapsed() > ms)
                return false;
            m_frame.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_updated || m_stop; });
            m_updated = false;
        }
    }

    // Lets the renderer's frame go without drawing it.
    void skipFrame()
    {
        int skip = 1;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SKIP_RENDERING, &skip}, {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(m_context, params);
    }

    // Renders the renderer's frame into the image, scaled to its size.
    bool render(QImage &image)
    {
        int size[2] = {image.width(), image.height()};
        size_t stride = size_t(image.bytesPerLine());
        int block = 0; // a still picture: no waiting for a display time
        mpv_render_param params[] = {{MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                     {MPV_RENDER_PARAM_SW_SIZE, size},
                                     {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_render(m_context, params) < 0)
            return false;
        // The engine leaves each pixel's fourth byte undefined; an RGB32 picture needs it 0xFF, or
        // whatever reads the picture with its alpha (a painter onto a transparent canvas) sees a
        // transparent one.
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] |= 0xFF000000u;
        }
        return true;
    }

    // The frame at `second`, or a null image (failed or stopped).
    QImage renderAt(int second)
    {
        // Whatever the core reported or handed to the renderer so far belongs to earlier seeks.
        while (mpv_wait_event(m_handle, 0)->event_id != MPV_EVENT_NONE) {
        }
        if (mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME)
            skipFrame();
        const QByteArray target = QByteArray::number(second);
        const bool exact = !m_exactTooSlow && m_position >= 0 && std::abs(second - m_position) <= kExactWithin;
        const char *seek[] = {"seek", target.constData(), exact ? "absolute+exact" : "absolute+keyframes", nullptr};
        {
            std::lock_guard lock(m_mutex);
            m_updated = false;
        }
        QElapsedTimer took;
        took.start();
        if (mpv_command(m_handle, seek) < 0)
            return {};
        m_position = second;
        // The frame reaches the renderer before the core reports the seek done (it holds that
        // report until the frame is rendered).
        if (!waitNewFrame(5000))
            return {};
        if (const int delay = s_renderDelayMs.load()) {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(delay), [this] { return m_stop; });
        }
        QImage image(kWidth, m_height, QImage::Format_RGB32);
        if (!render(image))
            return {};
        if (exact && took.elapsed() > kExactBudgetMs)
            m_exactTooSlow = true;
        waitEvent(MPV_EVENT_PLAYBACK_RESTART, 1000);
        return image;
    }

    void run()
    {
        const bool ready = start();
        if (!ready)
            qCWarning(lcPlayer).noquote() << tag << "the preview engine could not open the video";
        while (ready) {
            Request request;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || m_asked.has_value(); });
                if (m_stop)
                    break;
                request = *m_asked;
                m_asked.reset();
            }
            const QImage image = renderAt(request.second);
            if (image.isNull())
                continue;
            // Posted under the lock: once stop() has returned the owner may go.
            std::lock_guard lock(m_mutex);
            if (m_stop)
                break;
            SeekPreview *owner = m_owner;
            QMetaObject::invokeMethod(
                owner, [owner, generation = m_generation, request, image] { owner->deliver(generation, request, image); },
                Qt::QueuedConnection);
        }
        if (m_context)
            mpv_render_context_free(m_context);
        if (m_handle)
            mpv_terminate_destroy(m_handle);
    }

    SeekPreview *m_owner;
    const int m_generation;
    QString m_url;
    QStringList m_headers;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_frame;
    std::optional<Request> m_asked;
    int m_position = -1; // the second of the last seek (this thread only, as the next two)
    bool m_exactTooSlow = false;
    int m_height = kWidth * 9 / 16; // of the pictures
    bool m_updated = false;
    bool m_stop = false;
    mpv_handle *m_handle = nullptr;
    mpv_render_context *m_context = nullptr;
};

void SeekPreview::setRenderDelayForTesting(int ms)
{
    s_renderDelayMs = ms;
}

SeekPreview::SeekPreview(QObject *parent) : QObject(parent)
{
    m_clock.start();
}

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
    m_worker = std::make_unique<Worker>(this, m_generation, url, httpHeaders);
}

void SeekPreview::close()
{
    // The core ends on a worker thread: its end waits for the engine's threads.
    if (m_worker) {
        m_worker->stop();
        QThreadPool::globalInstance()->start([worker = m_worker.release()] {
            delete worker;
            PlaybackEngine::releaseFreedMemory();
        });
    }
    ++m_generation;
    m_cache.clear();
    m_order.clear();
    m_wanted = -1;
    if (!m_image.isNull() || m_second >= 0)
        show(-1, QImage(), m_sequence);
}

void SeekPreview::request(double seconds)
{
    const int second = std::max(0, int(seconds));
    if (second == m_wanted)
        return;
    m_wanted = second;
    const Request asked{second, ++m_sequence, m_clock.nsecsElapsed()};
    if (const auto it = m_cache.constFind(second); it != m_cache.cend()) {
        if (m_worker)
            m_worker->cancel();
        show(second, *it, asked.sequence);
        emit previewReady(second, 0);
        return;
    }
    if (m_worker)
        m_worker->ask(asked);
}

void SeekPreview::deliver(int generation, const Request &request, const QImage &image)
{
    if (generation != m_generation)
        return;
    if (!m_cache.contains(request.second)) {
        m_cache.insert(request.second, image);
        m_order.push_back(request.second);
        while (int(m_order.size()) > kCacheSize) {
            m_cache.remove(m_order.front());
            m_order.pop_front();
        }
    }
    if (request.sequence > m_shownSequence)
        show(request.second, image, request.sequence);
    emit previewReady(request.second, (m_clock.nsecsElapsed() - request.askedNs) / 1e6);
}

void SeekPreview::show(int second, const QImage &image, quint64 sequence)
{
    m_second = second;
    m_image = image;
    m_shownSequence = sequence;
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
