#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickFramebufferObject>
#include <QQuickPaintedItem>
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
