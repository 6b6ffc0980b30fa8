#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QTimer>

// Whether nobody has used its window (pointer, wheel, keys, touch) for `interval` ms. `quiet`
// turns false as an input event reaches the window, before any item sees it, so what the event
// sets going is drawn with `quiet` already false. An item that draws nothing.
class InputQuiet : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool quiet READ quiet NOTIFY quietChanged)

public:
    explicit InputQuiet(QQuickItem *parent = nullptr);

    int interval() const { return m_timer.interval(); }
    void setInterval(int ms);
    bool quiet() const { return m_quiet; }

signals:
    void intervalChanged();
    void quietChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch(QQuickWindow *window);
    void setQuiet(bool quiet);
    void touched();

    QTimer m_timer;
    QPointer<QQuickWindow> m_window;
    bool m_quiet = false;
};
