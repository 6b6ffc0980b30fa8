#include "MpvVideoItem.h"

#include "player/LogCategories.h"
#include "player/MpvApi.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QRunnable>
#include <cstdlib>

namespace {

// mpv calls this from its threads: only post a repaint request to the UI thread.
void requestUpdate(const QPointer<QQuickItem> &item)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [item] {
            if (!item)
                return;
            // The underlay draws nothing of its own: the whole window is drawn again.
            if (item->flags() & QQuickItem::ItemHasContents)
                item->update();
            else if (item->window())
                item->window()->update();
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

// The window system's display for the engine's hardware decoding interop (VA-API and VDPAU
// share the picture with OpenGL through it). Null where the platform gives none.
void *x11Display()
{
#if QT_CONFIG(xcb)
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return x11->display();
#endif
    return nullptr;
}

void *waylandDisplay()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#if QT_CONFIG(wayland)
    if (auto *wayland = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>() : nullptr)
        return wayland->display();
#endif
#endif
    return nullptr;
}

// mpv looks up its OpenGL functions through this while the render context is being created. It
// depends on a context being current on the calling thread and gives null when there is none.
void *glProcAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(QByteArray(name))) : nullptr;
}

// An OpenGL render context of the engine for the current OpenGL context (render thread) that asks
// the item for a repaint when the engine has a new frame; null (with a warning) when it fails.
// `item` is the renderer's own pointer to its item, which outlives the context.
mpv_render_context *createGLRenderContext(const std::shared_ptr<MpvHandle> &handle, QPointer<QQuickItem> *item)
{
    mpv_opengl_init_params gl{&glProcAddress, nullptr};
    int advanced = 1;
    mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
                                 {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
                                 {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
                                 {MPV_RENDER_PARAM_INVALID, nullptr},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    // The display the interop needs, when there is one (the list ends at the first INVALID).
    if (void *x11 = x11Display())
        params[3] = {MPV_RENDER_PARAM_X11_DISPLAY, x11};
    else if (void *wayland = waylandDisplay())
        params[3] = {MPV_RENDER_PARAM_WL_DISPLAY, wayland};
    mpv_render_context *context = nullptr;
    if (mpv_render_context_create(&context, handle->get(), params) < 0) {
        qCWarning(lcPlayer).noquote() << "MpvVideoItem - could not create the OpenGL render context";
        return nullptr;
    }
    mpv_render_context_set_update_callback(
        context, [](void *ctx) { requestUpdate(*static_cast<QPointer<QQuickItem> *>(ctx)); }, item);
    return context;
}

void freeGLRenderContext(mpv_render_context *context)
{
    if (context)
        mpv_render_context_free(context); // no update callback runs after this
}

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
        const bool newFrame = mpv_render_context_update(m_context) & MPV_RENDER_UPDATE_FRAME;
        mpv_render_context_render(m_context, params);
        if (newFrame) {
            m_handle->countRenderedFrame();
            reportToPlayer(m_player, true);
        }
    }

private:
    void createContext()
    {
        if (!m_handle)
            return;
        m_context = createGLRenderContext(m_handle, &m_item);
        if (m_context)
            reportToPlayer(m_player, false);
    }

    void freeContext()
    {
        // The render context goes first, here on the render thread; the core follows when the
        // last owner of the handle lets it go, on a worker thread (never this one).
        freeGLRenderContext(m_context);
        m_context = nullptr;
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

// ---- Underlay

// Lives on the render thread: creates the engine's render context there and draws into the
// window's framebuffer at the start of every frame the scene graph draws.
class MpvUnderlayRenderer : public QObject
{
public:
    QPointer<QQuickItem> item;
    QPointer<QQuickWindow> window;
    QPointer<MpvPlayer> player;     // only its thread-safe report calls are used here
    std::shared_ptr<MpvHandle> wanted;
    std::shared_ptr<MpvHandle> handle;
    mpv_render_context *context = nullptr;
    bool visible = false;
    QSize target; // the window in device pixels

    ~MpvUnderlayRenderer() override { freeContext(); }

    void freeContext()
    {
        freeGLRenderContext(context);
        context = nullptr;
        handle.reset();
    }

    void paint()
    {
        if (wanted != handle) {
            freeContext();
            handle = wanted;
            if (handle) {
                context = createGLRenderContext(handle, &item);
                if (context)
                    reportToPlayer(player, false);
            }
        }
        if (!visible || !context || target.isEmpty() || !window)
            return;
        window->beginExternalCommands();
        // The scene graph leaves its own OpenGL state behind (blending, depth and stencil tests,
        // scissor, bound buffers); under it the engine's picture does not reach the framebuffer
        // and only its black background shows. The engine expects the defaults.
        QQuickOpenGLUtils::resetOpenGLState();
        QOpenGLContext *gl = QOpenGLContext::currentContext();
        // The window's own framebuffer, bottom-up as OpenGL keeps it.
        mpv_opengl_fbo fbo{int(gl->defaultFramebufferObject()), target.width(), target.height(), 0};
        int flipY = 1;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flipY},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        const bool newFrame = mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME;
        mpv_render_context_render(context, params);
        window->endExternalCommands();
        if (newFrame) {
            handle->countRenderedFrame();
            reportToPlayer(player, true);
        }
    }
};

namespace {
class UnderlayCleanup : public QRunnable
{
public:
    explicit UnderlayCleanup(MpvUnderlayRenderer *renderer) : m_renderer(renderer) {}
    void run() override { delete m_renderer; }

private:
    MpvUnderlayRenderer *m_renderer;
};
} // namespace

MpvUnderlayVideoItem::MpvUnderlayVideoItem(QQuickItem *parent) : QQuickItem(parent)
{
    // Draws nothing of its own: the picture is below the scene.
}

MpvUnderlayVideoItem::~MpvUnderlayVideoItem()
{
    // The base class' destructor leaves the window without calling this class' override.
    releaseResources();
    release();
}

std::array<double, 4> MpvUnderlayVideoItem::marginRatios(const QRectF &rect, const QSizeF &window)
{
    if (window.width() <= 0 || window.height() <= 0)
        return {0, 0, 0, 0};
    auto ratio = [](double part, double whole) { return std::clamp(part / whole, 0.0, 1.0); };
    return {ratio(rect.left(), window.width()), ratio(rect.top(), window.height()),
            ratio(window.width() - rect.right(), window.width()), ratio(window.height() - rect.bottom(), window.height())};
}

void MpvUnderlayVideoItem::setPlayer(MpvPlayer *player)
{
    if (m_player == player)
        return;
    release();
    m_player = player;
    m_margins = {-1, -1, -1, -1};
    if (player && !player->isDisposed()) {
        m_handle = player->handle();
        connect(player, &MpvPlayer::disposing, this, &MpvUnderlayVideoItem::release);
    }
    emit playerChanged();
    if (window())
        window()->update();
}

void MpvUnderlayVideoItem::release()
{
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_handle.reset(); // the renderer frees its context on the next frame or when it goes
    if (m_window)
        m_window->update();
}

void MpvUnderlayVideoItem::itemChange(ItemChange change, const ItemChangeData &data)
{
    if (change == ItemSceneChange)
        attachWindow(data.window);
    else if (change == ItemVisibleHasChanged && window())
        window()->update();
    QQuickItem::itemChange(change, data);
}

void MpvUnderlayVideoItem::attachWindow(QQuickWindow *window)
{
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (!window)
        return;
    connect(window, &QQuickWindow::beforeSynchronizing, this, &MpvUnderlayVideoItem::sync, Qt::DirectConnection);
    connect(window, &QQuickWindow::sceneGraphInvalidated, this, &MpvUnderlayVideoItem::cleanup, Qt::DirectConnection);
    window->update();
}

void MpvUnderlayVideoItem::sync()
{
    QQuickWindow *w = window();
    if (!w)
        return;
    if (!m_renderer) {
        m_renderer = new MpvUnderlayRenderer;
        m_renderer->item = this;
        m_renderer->window = w;
        connect(w, &QQuickWindow::beforeRenderPassRecording, m_renderer, &MpvUnderlayRenderer::paint,
                Qt::DirectConnection);
    }
    m_renderer->wanted = m_handle;
    m_renderer->player = m_player;
    m_renderer->visible = isVisible() && width() > 0 && height() > 0;
    const qreal dpr = w->effectiveDevicePixelRatio();
    m_renderer->target = (QSizeF(w->size()) * dpr).toSize();
    // The engine places the picture in this item's rectangle of the window. Told from the UI
    // thread: the engine's property calls may wait for a frame this thread is drawing.
    const auto margins = marginRatios(mapRectToScene(boundingRect()), w->size());
    if (margins != m_margins && m_player) {
        m_margins = margins;
        QMetaObject::invokeMethod(this, [this, margins] { applyMargins(margins); }, Qt::QueuedConnection);
    }
}

void MpvUnderlayVideoItem::applyMargins(std::array<double, 4> margins)
{
    if (!m_player)
        return;
    const char *names[] = {"video-margin-ratio-left", "video-margin-ratio-top", "video-margin-ratio-right",
                           "video-margin-ratio-bottom"};
    for (int i = 0; i < 4; ++i)
        m_player->setOption(names[i], QByteArray::number(margins[size_t(i)], 'f', 6));
}

void MpvUnderlayVideoItem::cleanup()
{
    delete m_renderer;
    m_renderer = nullptr;
}

void MpvUnderlayVideoItem::releaseResources()
{
    // The renderer goes on the render thread, with its OpenGL context current.
    if (m_renderer && window())
        window()->scheduleRenderJob(new UnderlayCleanup(m_renderer), QQuickWindow::BeforeSynchronizingStage);
    else
        delete m_renderer;
    m_renderer = nullptr;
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
    release();
    m_player = player;
    if (player && !player->isDisposed() && player->handle()) {
        std::lock_guard lock(m_mutex);
        m_handle = player->handle();
        mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&m_context, m_handle->get(), params) < 0) {
            qCWarning(lcPlayer).noquote() << "MpvSoftwareVideoItem - could not create the software render context";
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
    const QSize size = (QSizeF(width(), height()) * dpr).toSize();
    if (size.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    if (!m_context) {
        painter->fillRect(QRectF(0, 0, width(), height()), Qt::black);
        return;
    }
    if (size != m_bufferSize) {
        // Stride and pointer aligned to 64 bytes for mpv's fast paths.
        m_stride = ((qsizetype(size.width()) * 4 + 63) / 64) * 64;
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
    QImage frame(m_buffer.get(), size.width(), size.height(), m_stride, QImage::Format_RGB32);
    frame.setDevicePixelRatio(dpr);
    painter->drawImage(QPointF(0, 0), frame);
    if (newFrame) {
        m_handle->countRenderedFrame();
        if (m_player)
            m_player->reportFrameRendered();
    }
}
