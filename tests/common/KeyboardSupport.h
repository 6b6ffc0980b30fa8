#pragma once

// What the keyboard and a screen reader meet in the app's window: the accessibility tree of a
// screen checked for controls without a name, and where the keyboard is with its focus ring.
#include "TestSupport.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <functional>

// Fails the test with what a check says is wrong (an empty text: nothing).
#define REQUIRE(check)                                                                                                 \
    do {                                                                                                               \
        const QString problem_ = (check);                                                                              \
        QVERIFY2(problem_.isEmpty(), qPrintable(problem_));                                                            \
    } while (false)

namespace TestSupport {

inline QString describeObject(const QObject *object)
{
    return object ? QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(object->metaObject()->className()),
                                                   object->objectName())
                  : QStringLiteral("(no object)");
}

struct AccessibleWalk
{
    QStringList unnamed; // the shown controls that take the keyboard but have no name
    int focusable = 0;   // the shown focusable nodes of the tree
};

// Walks the accessibility tree under `root` (QAccessible must be active, as with a screen reader
// running) and every shown item under it: each node that can take the keyboard, and each item that
// Tab reaches, must have a name a screen reader can say. `visit` sees every node of the tree.
inline AccessibleWalk walkAccessibleTree(QQuickItem *root, const std::function<void(QAccessibleInterface *)> &visit = {})
{
    AccessibleWalk walk;
    // The tree is walked from the window: an item without accessible properties of its own (the
    // root may be one) is not a node, its accessible descendants are the window's.
    auto inRoot = [&](QAccessibleInterface *node) {
        auto *item = qobject_cast<QQuickItem *>(node->object());
        return item && (item == root || root->isAncestorOf(item));
    };
    std::function<void(QAccessibleInterface *)> nodes = [&](QAccessibleInterface *node) {
        if (inRoot(node)) {
            const QAccessible::State state = node->state();
            if (state.focusable && !state.invisible) {
                ++walk.focusable;
                if (node->text(QAccessible::Name).trimmed().isEmpty())
                    walk.unnamed << describeObject(node->object());
            }
            if (visit)
                visit(node);
        }
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface *child = node->child(i))
                nodes(child);
        }
    };
    if (QAccessibleInterface *top = QAccessible::queryAccessibleInterface(root->window()))
        nodes(top);
    // An item that takes the keyboard but has no accessible side at all is missing from the tree
    // above: look for those in the item tree.
    std::function<void(QQuickItem *)> items = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        if (item->activeFocusOnTab() && item->isEnabled()) {
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(item);
            if (!node || node->text(QAccessible::Name).trimmed().isEmpty())
                walk.unnamed << describeObject(item) + QStringLiteral(" (item)");
        }
        for (QQuickItem *child : item->childItems())
            items(child);
    };
    items(root);
    walk.unnamed.removeDuplicates();
    return walk;
}

// Every shown focus ring of the window.
inline QList<QQuickItem *> shownFocusRings(QQuickWindow *window)
{
    QList<QQuickItem *> rings;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        if (item->objectName() == QLatin1String("focusRing"))
            rings << item;
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    collect(window->contentItem());
    return rings;
}

// Whether the keyboard is on something a person sees: a shown item other than the window's
// content, marked by exactly one shown focus ring, which surrounds that item (or a part of it). A
// text field marks itself (its frame and caret); at most one ring shows with it, on what Enter in
// it opens. Says what is wrong otherwise.
inline QString focusProblem(QQuickWindow *window)
{
    QQuickItem *focused = window->activeFocusItem();
    if (!focused || focused == window->contentItem())
        return QStringLiteral("the keyboard is nowhere");
    if (!focused->isVisible())
        return QStringLiteral("the keyboard is on a hidden item: ") + describeObject(focused);
    const QList<QQuickItem *> rings = shownFocusRings(window);
    if (focused->inherits("QQuickTextInput") && rings.size() <= 1)
        return QString(); // its own frame; a ring may mark what Enter in it opens
    auto ringsAround = [&] {
        QStringList around;
        for (QQuickItem *ring : rings) {
            QStringList chain;
            for (QQuickItem *owner = ring->parentItem(); owner && chain.size() < 4; owner = owner->parentItem())
                chain << describeObject(owner);
            around << chain.join(QStringLiteral(" < ")) + QStringLiteral(" shown=") + ring->property("shown").toString();
        }
        return around.join(QStringLiteral(", "));
    };
    if (rings.size() != 1)
        return QStringLiteral("%1 focus rings are shown (in %2), the keyboard is on %3")
            .arg(rings.size())
            .arg(ringsAround(), describeObject(focused));
    auto *target = rings.constFirst()->property("target").value<QQuickItem *>();
    if (!target || !(target == focused || focused->isAncestorOf(target)))
        return QStringLiteral("the ring is on %1 (in %2), the keyboard on %3").arg(describeObject(target), ringsAround(), describeObject(focused));
    return QString();
}

} // namespace TestSupport
