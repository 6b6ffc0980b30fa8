#include "KeyboardFocus.h"

#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <cmath>

namespace {

// How far a rectangle may reach back over the edge it is beyond and still count as beyond it.
constexpr qreal edgeTolerance = 2;

bool isItemView(const QQuickItem *item) { return item->inherits("QQuickItemView"); }
bool isFlickable(const QQuickItem *item) { return item->inherits("QQuickFlickable"); }
bool hasKeyNavigation(const QQuickItem *view) { return view->property("keyNavigationEnabled").toBool(); }

bool isControl(const QQuickItem *item)
{
    return item->isVisible() && item->isEnabled() && item->activeFocusOnTab() && item->width() > 0
        && item->height() > 0;
}

bool holds(const QQuickItem *outer, const QQuickItem *inner)
{
    return outer && inner && (outer == inner || outer->isAncestorOf(inner));
}

// A place the keyboard can go to: the control, and the area it takes on screen (for a list the
// keyboard is not in, the whole list).
struct Target
{
    QQuickItem *control;
    QQuickItem *area;
};

void collect(QQuickItem *item, QQuickItem *current, bool collapseLists, QList<Target> &out, bool isRoot);

// The delegate of `view` that holds `item`, or null.
QQuickItem *delegateOf(QQuickItem *view, QQuickItem *item)
{
    auto *content = view->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *it = item; it && it != view; it = it->parentItem()) {
        if (it->parentItem() == content)
            return it;
    }
    return nullptr;
}


// What stands for a list the keyboard is not in: its current item when that is a control, else
// the first control inside it, else the first control of the whole list.
QQuickItem *entryOf(QQuickItem *view)
{
    if (auto *currentItem = view->property("currentItem").value<QQuickItem *>(); currentItem && currentItem->isVisible()) {
        if (isControl(currentItem))
            return currentItem;
        QList<Target> inside;
        collect(currentItem, nullptr, true, inside, true);
        if (!inside.isEmpty())
            return inside.constFirst().control;
    }
    QList<Target> inside;
    collect(view, nullptr, true, inside, true);
    return inside.isEmpty() ? nullptr : inside.constFirst().control;
}

void collect(QQuickItem *item, QQuickItem *current, bool collapseLists, QList<Target> &out, bool isRoot)
{
    if (!item->isVisible() || !item->isEnabled())
        return;
    if (!isRoot && collapseLists && isItemView(item) && !holds(item, current)) {
        if (QQuickItem *entry = entryOf(item))
            out << Target{entry, item};
        return;
    }
    if (!isRoot && isControl(item))
        out << Target{item, item};
    // A list that moves by itself (a carousel: no key navigation) shows one delegate at a time:
    // only the one holding the keyboard counts, not those turned out of view.
    if (!isRoot && collapseLists && isItemView(item) && !hasKeyNavigation(item)) {
        if (QQuickItem *shown = delegateOf(item, current))
            collect(shown, current, collapseLists, out, false);
        return;
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, current, collapseLists, out, false);
}

QRectF sceneRect(const QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// The part of an item its clipping ancestors (inside scope) leave on screen; the whole item when
// none of it is (a control scrolled out of view is still a place to go to).
QRectF shownRect(const QQuickItem *item, const QQuickItem *scope)
{
    const QRectF whole = sceneRect(item);
    QRectF shown = whole;
    for (const QQuickItem *a = item->parentItem(); a && a != scope; a = a->parentItem()) {
        if (a->clip())
            shown &= sceneRect(a);
    }
    return shown.isEmpty() ? whole : shown;
}

qreal gapBetween(qreal aStart, qreal aEnd, qreal bStart, qreal bEnd)
{
    if (bStart >= aEnd)
        return bStart - aEnd;
    if (aStart >= bEnd)
        return aStart - bEnd;
    return 0;
}

// Scrolls a plain Flickable so that `rect` (in its content's coordinates) is in view.
void scrollFlickableTo(QQuickItem *flickable, const QRectF &rect)
{
    const auto scrollAxis = [&](const char *pos, const char *size, const char *contentSize, const char *origin,
                                const char *startMargin, const char *endMargin, qreal start, qreal end) {
        const qreal view = flickable->property(size).toReal();
        const qreal now = flickable->property(pos).toReal();
        const qreal lowest = flickable->property(origin).toReal() - flickable->property(startMargin).toReal();
        const qreal highest = qMax(lowest, flickable->property(origin).toReal() + flickable->property(contentSize).toReal()
                                               + flickable->property(endMargin).toReal() - view);
        if (highest <= lowest)
            return;
        qreal next = now;
        const qreal m = KeyboardFocus::revealMargin;
        if (end - start + 2 * m > view || start - m < now)
            next = start - m;
        else if (end + m > now + view)
            next = end + m - view;
        next = qBound(lowest, next, highest);
        if (!qFuzzyCompare(next + 1, now + 1))
            flickable->setProperty(pos, next);
    };
    scrollAxis("contentY", "height", "contentHeight", "originY", "topMargin", "bottomMargin", rect.top(), rect.bottom());
    scrollAxis("contentX", "width", "contentWidth", "originX", "leftMargin", "rightMargin", rect.left(), rect.right());
}

int indexOfDelegate(QQuickItem *view, QQuickItem *delegate)
{
    int index = -1;
    QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, index),
                              Q_ARG(qreal, delegate->x() + delegate->width() / 2),
                              Q_ARG(qreal, delegate->y() + delegate->height() / 2));
    return index;
}

} // namespace

int KeyboardFocus::nearestInDirection(const QRectF &from, const QList<QRectF> &candidates, int key)
{
    int best = -1;
    qreal bestScore = 0;
    for (int i = 0; i < candidates.size(); ++i) {
        const QRectF &r = candidates.at(i);
        bool beyond = false;
        qreal along = 0;
        qreal across = 0;
        qreal misalignment = 0;
        switch (key) {
        case Qt::Key_Down:
            beyond = r.top() >= from.bottom() - edgeTolerance;
            along = qMax<qreal>(0, r.top() - from.bottom());
            break;
        case Qt::Key_Up:
            beyond = r.bottom() <= from.top() + edgeTolerance;
            along = qMax<qreal>(0, from.top() - r.bottom());
            break;
        case Qt::Key_Right:
            beyond = r.left() >= from.right() - edgeTolerance;
            along = qMax<qreal>(0, r.left() - from.right());
            break;
        case Qt::Key_Left:
            beyond = r.right() <= from.left() + edgeTolerance;
            along = qMax<qreal>(0, from.left() - r.right());
            break;
        default:
            return -1;
        }
        if (!beyond)
            continue;
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            across = gapBetween(from.left(), from.right(), r.left(), r.right());
            misalignment = gapBetween(from.left(), from.left(), r.left(), r.right());
        } else {
            across = gapBetween(from.top(), from.bottom(), r.top(), r.bottom());
            misalignment = gapBetween(from.top(), from.top(), r.top(), r.bottom());
        }
        const qreal score = along + 2 * across + misalignment / 100;
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

QList<QQuickItem *> KeyboardFocus::controlsIn(QQuickItem *scope, QQuickItem *current)
{
    QList<Target> targets;
    if (scope)
        collect(scope, current, true, targets, true);
    QList<QQuickItem *> out;
    for (const Target &t : std::as_const(targets))
        out << t.control;
    return out;
}

bool KeyboardFocus::move(QQuickItem *scope, int key)
{
    QQuickWindow *window = scope ? scope->window() : nullptr;
    QQuickItem *current = window ? window->activeFocusItem() : nullptr;
    if (!current)
        return false;
    QList<Target> all;
    collect(scope, current, true, all, true);
    if (current == scope) {
        if (all.isEmpty())
            return false;
        all.constFirst().control->forceActiveFocus(Qt::TabFocusReason);
        return true;
    }
    QList<QRectF> rects;
    QList<QQuickItem *> targets;
    for (const Target &t : std::as_const(all)) {
        if (holds(t.control, current) || holds(current, t.control))
            continue;
        targets << t.control;
        rects << shownRect(t.area, scope);
    }
    const int nearest = nearestInDirection(shownRect(current, scope), rects, key);
    if (nearest < 0)
        return false;
    targets.at(nearest)->forceActiveFocus(Qt::TabFocusReason);
    return true;
}

bool KeyboardFocus::cycle(QQuickItem *scope, bool forward)
{
    if (!scope || !scope->window())
        return false;
    QList<Target> targets;
    collect(scope, nullptr, false, targets, true);
    if (targets.isEmpty())
        return false;
    QList<QQuickItem *> controls;
    for (const Target &t : std::as_const(targets))
        controls << t.control;
    QQuickItem *current = scope->window()->activeFocusItem();
    int at = -1;
    for (int i = 0; i < controls.size(); ++i) {
        if (holds(controls.at(i), current))
            at = i;
    }
    const int n = int(controls.size());
    const int next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : -1) + n) % n;
    controls.at(next)->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// A list that holds the keyboard itself while it has items (its model was reset, so it has no
// current item): its first item should have it.
static bool isListWithoutCurrent(const QQuickItem *item)
{
    return isItemView(item) && item->property("count").toInt() > 0 && item->property("currentIndex").toInt() < 0;
}

// The current item of a list that holds the keyboard itself although that item could take it
// (the card inside the list that had it went away, the header's row of a download, say), or null.
static QQuickItem *currentControlPassedOver(const QQuickItem *item)
{
    if (!isItemView(item))
        return nullptr;
    auto *current = item->property("currentItem").value<QQuickItem *>();
    return current && isControl(current) ? current : nullptr;
}

bool KeyboardFocus::hasShownFocus(QQuickItem *scope) const
{
    QQuickItem *item = scope && scope->window() ? scope->window()->activeFocusItem() : nullptr;
    return item && item != scope && scope->isAncestorOf(item) && item->isVisible() && !isListWithoutCurrent(item)
        && !currentControlPassedOver(item);
}

bool KeyboardFocus::holdsFocus(QQuickItem *scope) const
{
    return scope && scope->window() && holds(scope, scope->window()->activeFocusItem());
}

bool KeyboardFocus::enter(QQuickItem *scope)
{
    if (!scope || !scope->window())
        return false;
    scope->forceActiveFocus(Qt::OtherFocusReason);
    if (QQuickItem *item = scope->window()->activeFocusItem(); item && item->isVisible() && isListWithoutCurrent(item))
        item->setProperty("currentIndex", 0); // the list gives the keyboard to its first item
    if (QQuickItem *item = scope->window()->activeFocusItem(); item && item->isVisible()) {
        if (QQuickItem *current = currentControlPassedOver(item))
            current->forceActiveFocus(Qt::TabFocusReason);
    }
    if (hasShownFocus(scope))
        return true;
    const QList<QQuickItem *> controls = controlsIn(scope, nullptr);
    if (controls.isEmpty())
        return false;
    controls.constFirst()->forceActiveFocus(Qt::TabFocusReason);
    return true;
}

void KeyboardFocus::reveal(QQuickItem *item)
{
    if (!item)
        return;
    for (QQuickItem *a = item->parentItem(); a; a = a->parentItem()) {
        if (isItemView(a)) {
            if (!hasKeyNavigation(a))
                continue;
            QQuickItem *delegate = delegateOf(a, item);
            if (!delegate)
                continue;
            const int index = indexOfDelegate(a, delegate);
            if (index < 0)
                continue;
            if (a->property("currentIndex").toInt() != index)
                a->setProperty("currentIndex", index);
            // A view without a highlight range does not always follow its current item.
            const QRectF inView = delegate->mapRectToItem(a, QRectF(0, 0, delegate->width(), delegate->height()));
            if (a->property("highlightRangeMode").toInt() == 0 && !QRectF(0, 0, a->width(), a->height()).contains(inView)) {
                constexpr int contain = 4; // ItemView.Contain
                QMetaObject::invokeMethod(a, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, contain));
            }
        } else if (isFlickable(a)) {
            auto *content = a->property("contentItem").value<QQuickItem *>();
            if (content)
                scrollFlickableTo(a, item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height())));
        }
    }
}

QQuickItem *KeyboardFocus::listOf(QQuickItem *item) const
{
    for (QQuickItem *a = item ? item->parentItem() : nullptr; a; a = a->parentItem()) {
        if (isItemView(a) && hasKeyNavigation(a) && delegateOf(a, item))
            return a;
    }
    return nullptr;
}

int KeyboardFocus::indexInList(QQuickItem *item) const
{
    QQuickItem *view = listOf(item);
    QQuickItem *delegate = view ? delegateOf(view, item) : nullptr;
    return delegate ? indexOfDelegate(view, delegate) : -1;
}

namespace {
QString focusKeyRole(const QQuickItem *view) { return view ? view->property("focusKeyRole").toString() : QString(); }
// The entries of a list's model when it is a list of records (a QVariantList or a script array).
QVariantList modelEntries(const QQuickItem *view)
{
    QVariant model = view->property("model");
    if (model.canConvert<QJSValue>())
        model = model.value<QJSValue>().toVariant();
    return model.toList();
}
} // namespace

QVariant KeyboardFocus::keyInList(QQuickItem *item) const
{
    QQuickItem *view = listOf(item);
    const QString role = focusKeyRole(view);
    QQuickItem *delegate = view ? delegateOf(view, item) : nullptr;
    if (role.isEmpty() || !delegate)
        return {};
    const QVariant key = delegate->property("modelData").toMap().value(role);
    return key.isNull() ? QVariant() : key;
}

int KeyboardFocus::indexOfKey(QQuickItem *view, const QVariant &key) const
{
    const QString role = focusKeyRole(view);
    if (role.isEmpty() || !key.isValid() || key.isNull())
        return -1;
    const QVariantList entries = modelEntries(view);
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).toMap().value(role) == key)
            return i;
    }
    return -1;
}
