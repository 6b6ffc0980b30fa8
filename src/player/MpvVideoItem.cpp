/*
 * Draws an mpv player's picture into a Qt Quick scene, either through OpenGL or through mpv's
 * software renderer. Both items take the player's core handle in setPlayer() and drop it in
 * release(), which also runs when the player announces its disposal. On the OpenGL side the item
 * only holds the handle; a renderer copies it during synchronize() and creates, uses and frees the
 * mpv render context in its own calls. The software item owns its context itself and guards it
 * with a mutex. In both, mpv's update callback posts a repaint, and the repaint fetches and draws
 * the frame.
 */
#include "MpvVideoItem.h"

#include "player/MpvApi.h"

#include <QCoreApplication>
#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QQuickWindow>
#include <cstdlib>

namespace {

// mpv calls this from its threads: only post a repaint request to the UI thread.
void requestUpdate(const QPointer<QQuickItem> &item)
{
    // Queued, so update() runs later from the UI event loop. The item may be deleted in between,
    // which is why the pointer is tested inside the lambda and not here.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [item] {
            if (item)
                item->update();
        },
        Qt::QueuedConnection);
}

// Reports from the render thread reach the player on the UI thread, where it is checked to be alive.
void reportToPlayer(const QPointer<MpvPlayer> &player, bool frame)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [player, frame] {
            if (!player)
                return;
            if (frame)
                player->reportFrameRendered();
            else
                player->reportRenderContext(true);
        },
        Qt::QueuedConnection);
}

// mpv looks up its OpenGL functions through this while the render context is being created. It
// depends on a context being current on the calling thread and gives null when there is none.
void *glProcAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(QByteArray(name))) : nullptr;
}

// m_wanted is what the item asks for and m_handle is what the context was built on. synchronize()
// changes only the first; render() notices the difference and rebuilds.
class MpvGLRenderer : public QQuickFramebufferObject::Renderer
{
public:
    explicit MpvGLRenderer(const MpvGLVideoItem *item) : m_item(const_cast<MpvGLVideoItem *>(item)) {}

    ~MpvGLRenderer() override { freeContext(); }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        return new QOpenGLFramebufferObject(size, format);
    }

    void synchronize(QQuickFramebufferObject *item) override
    {
        m_wanted = static_cast<MpvGLVideoItem *>(item)->handle();
        m_player = static_cast<MpvGLVideoItem *>(item)->player();
    }

    void render() override
    {
        // A released item hands over an empty handle: the old context is freed, createContext()
        // returns at once, and the frame below is cleared to black. After a failed creation the
        // two handles are equal, so it is not tried again on each frame.
        if (m_wanted != m_handle) {
            freeContext();
            m_handle = m_wanted;
            createContext();
        }
        QOpenGLFramebufferObject *fbo = framebufferObject();
        if (!m_context) {
            QOpenGLContext::currentContext()->functions()->glClearColor(0, 0, 0, 1);
            QOpenGLContext::currentContext()->functions()->glClear(GL_COLOR_BUFFER_BIT);
            return;
        }
        mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flipY = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        // The update flags are read before drawing, because they tell a new video frame from a
        // mere redraw, for example after a resize. Only a new frame is reported to the player.
        const bool newFrame = mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME;
        mpv_render_context_render(m_context, params);
        if (newFrame)
            reportToPlayer(m_player, true);
    }

private:
    void createContext()
    {
        if (!m_handle)
            return;
        mpv_opengl_init_params gl{&glProcAddress, nullptr};
        int advanced = 1;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
                                     {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                     {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_context, m_handle->get(), params) < 0) {
            qWarning().noquote() << "MpvGLVideoItem - could not create the OpenGL render context";
            m_context = nullptr;
            return;
        }
        // The callback gets a raw pointer to this renderer. That holds because freeContext() runs
        // in the destructor and ends the context, and its callbacks with it, before the members
        // go.
        mpv_render_context_set_update_callback(
            m_context, [](void *ctx) { requestUpdate(static_cast<MpvGLRenderer *>(ctx)->m_item); }, this);
        reportToPlayer(m_player, false);
    }

    void freeContext()
    {
        // The render context goes first, here on the render thread; the core follows when the
        // last owner of the handle lets it go, on a worker thread (never this one).
        if (m_context) {
            mpv_render_context_free(m_context);
            m_context = nullptr;
        }
        m_handle.reset();
    }

    QPointer<QQuickItem> m_item;
    QPointer<MpvPlayer> m_player; // only its thread-safe report calls are used here
    std::shared_ptr<MpvHandle> m_wanted;
    std::shared_ptr<MpvHandle> m_handle;
    mpv_render_context *m_context = nullptr;
};

} // namespace

// ---- OpenGL

MpvGLVideoItem::MpvGLVideoItem(QQuickItem *parent) : QQuickFramebufferObject(parent)
{
    // mpv draws into the framebuffer the OpenGL way up (FLIP_Y 0), which is how Qt Quick shows a
    // framebuffer object's texture: no mirroring.
}

QQuickFramebufferObject::Renderer *MpvGLVideoItem::createRenderer() const
{
    return new MpvGLRenderer(this);
}

// The old player is let go before the new one is stored, since release() disconnects whatever
// m_player points to. A player already disposed is remembered but gives no handle, so the picture
// stays black.
void MpvGLVideoItem::setPlayer(MpvPlayer *player)
{
    if (m_player == player)
        return;
    release();
    m_player = player;
    if (player && !player->isDisposed()) {
        m_handle = player->handle();
        connect(player, &MpvPlayer::disposing, this, &MpvGLVideoItem::release);
    }
    emit playerChanged();
    update();
}

void MpvGLVideoItem::release()
{
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_handle.reset(); // the renderer frees its context on its next frame or when it is deleted
    update();
}

// ---- Software

MpvSoftwareVideoItem::MpvSoftwareVideoItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setOpaquePainting(true);
    setFillColor(Qt::black);
}

// The render context's callback holds a raw pointer to this item, so the context has to be freed
// before the members are destroyed.
MpvSoftwareVideoItem::~MpvSoftwareVideoItem()
{
    release();
}

void MpvSoftwareVideoItem::setPlayer(MpvPlayer *player)
{
    if (m_player == player)
        return;
    // This must stay ahead of the lock below: release() takes the same mutex, which is not
    // recursive, and would deadlock if called with it held.
    release();
    m_player = player;
    if (player && !player->isDisposed() && player->handle()) {
        std::lock_guard lock(m_mutex);
        m_handle = player->handle();
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        // When creation fails the handle is still kept and the disposing signal still connected;
        // paint() then fills the item with black until the player changes.
        if (mpv_render_context_create(&m_context, m_handle->get(), params) < 0) {
            qWarning().noquote() << "MpvSoftwareVideoItem - could not create the software render context";
            m_context = nullptr;
        } else {
            mpv_render_context_set_update_callback(
                m_context,
                [](void *ctx) { requestUpdate(static_cast<MpvSoftwareVideoItem *>(ctx)->m_self); },
                this);
            player->reportRenderContext(true);
        }
        connect(player, &MpvPlayer::disposing, this, &MpvSoftwareVideoItem::release);
    }
    emit playerChanged();
    update();
}

void MpvSoftwareVideoItem::release()
{
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    std::lock_guard lock(m_mutex);
    // The context is freed before the handle is dropped, because this may be the last owner of the
    // core the context belongs to.
    if (m_context) {
        mpv_render_context_free(m_context);
        m_context = nullptr;
    }
    m_handle.reset();
    update();
}

void MpvSoftwareVideoItem::paint(QPainter *painter)
{
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // mpv renders in device pixels: an item of 640x360 at a ratio of 1.5 needs a 960x540 buffer.
    const QSize size = (QSizeF(width(), height()) * dpr).toSize();
    if (size.isEmpty())
        return;
    // Held until the image is drawn, so release() on another thread cannot free the context
    // halfway through a frame.
    std::lock_guard lock(m_mutex);
    if (!m_context) {
        painter->fillRect(QRectF(0, 0, width(), height()), Qt::black);
        return;
    }
    if (size != m_bufferSize) {
        // Stride and pointer aligned to 64 bytes for mpv's fast paths.
        m_stride = ((qsizetype(size.width()) * 4 + 63) / 64) * 64;
        // The stride was rounded up to a multiple of 64: a width of 1001 gives 4004 bytes, stored
        // as 4032. That also makes the total size a multiple of the alignment, as aligned_alloc
        // requires.
        m_buffer.reset(static_cast<uchar *>(std::aligned_alloc(64, size_t(m_stride * size.height()))));
        m_bufferSize = size;
    }
    int renderSize[2] = {size.width(), size.height()};
    size_t stride = size_t(m_stride);
    mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, renderSize},
                                 {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("bgr0")},
                                 {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                 {MPV_RENDER_PARAM_SW_POINTER, m_buffer.get()},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    const bool newFrame = mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME;
    if (mpv_render_context_render(m_context, params) < 0) {
        painter->fillRect(QRectF(0, 0, width(), height()), Qt::black);
        return;
    }
    // The image wraps the buffer without copying it, so it must not outlive this call. The device
    // pixel ratio set next makes it cover the item's logical size.
    QImage frame(m_buffer.get(), size.width(), size.height(), m_stride, QImage::Format_RGB32);
    frame.setDevicePixelRatio(dpr);
    painter->drawImage(QPointF(0, 0), frame);
    if (newFrame && m_player)
        m_player->reportFrameRendered();
}
