#pragma once

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QRectF>

class QQuickItem;

// Where the keyboard goes when no screen says otherwise.
//
// - Arrow keys a control leaves unused move the keyboard to the nearest control on screen in that
//   direction (move). A control is an item that Tab reaches: visible, enabled, activeFocusOnTab. A
//   list or grid other than the one holding the keyboard counts as one control as large as the
//   list, and moving into it lands on its current item: where it was left, not on whichever card
//   happens to be nearest.
// - A control that takes the keyboard is scrolled into view (reveal): a list or grid with key
//   navigation makes it its current item (and keeps it in view itself), a plain Flickable scrolls
//   just enough to show it with a margin.
// - A screen that takes the keyboard gives it to its own choice (the child with `focus: true`), or,
//   when that is hidden or there is none, to its first control in reading order (enter). The
//   keyboard never stays on a hidden item or on the bare screen.
// - Tab inside a part that keeps the keyboard to itself (the open drawer) wraps around (cycle).
class KeyboardFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit KeyboardFocus(QObject *parent = nullptr) : QObject(parent) {}
    static KeyboardFocus *create(QQmlEngine *, QJSEngine *) { return new KeyboardFocus(); }

    // Room kept between a revealed control and the edge of what scrolls it (its ring sits 6 outside).
    static constexpr qreal revealMargin = 24;

    // The index of the rectangle nearest to `from` in the direction of `key` (Qt::Key_Up/Down/Left/
    // Right), or -1. A rectangle counts when it lies beyond `from`'s edge on that side (touching or
    // overlapping by a pixel or two is allowed). Nearest: the gap along the direction, plus twice
    // the gap across it (zero while the two overlap across), plus a hundredth of how far the
    // rectangle lies from `from`'s starting edge across (its left edge going up or down, its top
    // edge going sideways), so of several overlapping ones the one under that edge wins: Down from
    // a wide field lands on the first of the chips under it.
    static int nearestInDirection(const QRectF &from, const QList<QRectF> &candidates, int key);

    // The controls inside `scope` in reading (tree) order, with each list or grid that does not
    // hold `current` standing for its current item (or the first control inside that item).
    static QList<QQuickItem *> controlsIn(QQuickItem *scope, QQuickItem *current);

    // Moves the keyboard from the window's focused item (inside `scope` or not) to the nearest
    // control of `scope` in the direction of `key`; false when there is none.
    Q_INVOKABLE bool move(QQuickItem *scope, int key);
    // Tab (forward) or Shift+Tab inside `scope`, wrapping at its ends; false when it has no control.
    Q_INVOKABLE bool cycle(QQuickItem *scope, bool forward);
    // Gives `scope` the keyboard: to its focus child when that is shown, else to its first control.
    Q_INVOKABLE bool enter(QQuickItem *scope);
    // Scrolls what holds `item` so that it is in view.
    Q_INVOKABLE void reveal(QQuickItem *item);
    // Whether the keyboard is on something shown inside `scope` other than `scope` itself (the item
    // a screen chose with `focus: true`, or a control), and not on a list that has items but no
    // current one (it should be on the first of them), nor on a list itself while its current item
    // is a control (it should be on that item).
    Q_INVOKABLE bool hasShownFocus(QQuickItem *scope) const;
    // Whether the keyboard is on `scope` or inside it.
    Q_INVOKABLE bool holdsFocus(QQuickItem *scope) const;

    // The list or grid (with key navigation) whose delegate holds `item`, and that delegate's index:
    // what a screen remembers to put the keyboard back on the same card after its list was rebuilt.
    Q_INVOKABLE QQuickItem *listOf(QQuickItem *item) const;
    Q_INVOKABLE int indexInList(QQuickItem *item) const;
    // A list whose entries name what they show (its `focusKeyRole`, the field of its model's
    // entries that holds, say, a title id) puts the keyboard back on the same entry rather than on
    // the same place: keyInList gives the key of the entry whose delegate holds `item` (an invalid
    // value when the list names none), indexOfKey the index of the entry with that key now, or -1.
    Q_INVOKABLE QVariant keyInList(QQuickItem *item) const;
    Q_INVOKABLE int indexOfKey(QQuickItem *view, const QVariant &key) const;
};
