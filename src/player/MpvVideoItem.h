#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickFramebufferObject>
#include <QQuickPaintedItem>
#include <array>
#include <memory>
#include <mutex>

#include "player/MpvPlayer.h"

struct mpv_render_context;

// The video picture of an MpvPlayer, drawn through mpv's render API with OpenGL. Used when the
// scene graph renders with OpenGL; the render context lives on the render thread and is freed
// there, before the core is let go.
class MpvGLVideoItem : public QQuickFramebufferObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MpvPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)

public:
    explicit MpvGLVideoItem(QQuickItem *parent = nullptr);
    Renderer *createRenderer() const override;

    MpvPlayer *player() const { return m_player; }
    void setPlayer(MpvPlayer *player);
    // Read by the renderer while the UI thread is blocked (synchronize).
    std::shared_ptr<MpvHandle> handle() const { return m_handle; }

signals:
    void playerChanged();

private:
    void release();
    QPointer<MpvPlayer> m_player;
    std::shared_ptr<MpvHandle> m_handle;
};

class MpvUnderlayRenderer;

// The picture drawn straight into the window's own framebuffer before the scene graph draws the
// rest of the window on top (an underlay): no offscreen framebuffer and no second full-frame pass.
// The item draws nothing itself; it reserves its rectangle, which the engine is told as margins
// of the window, so the engine letterboxes the picture into exactly that place. Everything drawn
// below it in the scene must leave that place uncovered (the page hides its background while
// the underlay shows). Needs the OpenGL scene graph and an item that is not rotated or scaled;
// for anything else the framebuffer item (MpvGLVideoItem) is the way. The render context lives
// on the render thread and is freed there.
class MpvUnderlayVideoItem : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MpvPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)

public:
    explicit MpvUnderlayVideoItem(QQuickItem *parent = nullptr);
    ~MpvUnderlayVideoItem() override;

    MpvPlayer *player() const { return m_player; }
    void setPlayer(MpvPlayer *player);

    // The place of a rectangle within a window as the engine's margin ratios (left, top, right,
    // bottom), each kept within 0..1.
    static std::array<double, 4> marginRatios(const QRectF &rect, const QSizeF &window);

signals:
    void playerChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void releaseResources() override;

private:
    void sync();          // render thread, UI thread blocked
    void cleanup();       // render thread, the scene graph goes away
    void applyMargins(std::array<double, 4> margins);
    void release();
    void attachWindow(QQuickWindow *window);

    QPointer<MpvPlayer> m_player;
    std::shared_ptr<MpvHandle> m_handle;
    MpvUnderlayRenderer *m_renderer = nullptr; // used on the render thread
    QPointer<QQuickWindow> m_window;
    std::array<double, 4> m_margins{-1, -1, -1, -1}; // as last sent to the engine
};

// The same picture drawn by mpv's software renderer into an image (software scene graph,
// offscreen windows, tests). Rendering happens when the scene graph paints the item.
class MpvSoftwareVideoItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MpvPlayer *player READ player WRITE setPlayer NOTIFY playerChanged)

public:
    explicit MpvSoftwareVideoItem(QQuickItem *parent = nullptr);
    ~MpvSoftwareVideoItem() override;

    void paint(QPainter *painter) override;
    MpvPlayer *player() const { return m_player; }
    void setPlayer(MpvPlayer *player);

signals:
    void playerChanged();

private:
    void release();
    QPointer<MpvPlayer> m_player;
    QPointer<QQuickItem> m_self{this}; // copied by mpv's threads, used on the UI thread
    std::shared_ptr<MpvHandle> m_handle;
    std::mutex m_mutex; // guards the render context against a paint on another thread
    mpv_render_context *m_context = nullptr;
    std::unique_ptr<uchar, void (*)(void *)> m_buffer{nullptr, &std::free};
    QSize m_bufferSize;
    qsizetype m_stride = 0;
};
