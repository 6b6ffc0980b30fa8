#include "AccessiblePress.h"

#include <QAccessible>
#include <QMetaMethod>
#include <QQuickItem>

namespace {

// Lives as a child of one button and clicks it when its `Accessible` object asks for a press.
class PressClicks : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void press()
    {
        auto *button = qobject_cast<QQuickItem *>(parent());
        if (!button || !button->isEnabled() || !button->isVisible())
            return;
        if (button->property("checkable").toBool()) {
            QMetaObject::invokeMethod(button, "toggle");
            QMetaObject::invokeMethod(button, "toggled");
        }
        QMetaObject::invokeMethod(button, "clicked");
    }
};

QObject *accessibleAttached(QObject *button)
{
    for (QObject *child : button->children())
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return child;
    return nullptr;
}

// Asked once per object, before Qt Quick's own factory: it only connects the press and leaves
// the interface to Qt.
QAccessibleInterface *connectPress(const QString &, QObject *object)
{
    if (!object || !object->inherits("QQuickAbstractButton") || object->findChild<PressClicks *>(QString(), Qt::FindDirectChildrenOnly))
        return nullptr;
    QObject *attached = accessibleAttached(object);
    if (!attached)
        return nullptr;
    const QMetaObject *meta = attached->metaObject();
    const QMetaMethod pressSignal = meta->method(meta->indexOfSignal("pressAction()"));
    auto *clicks = new PressClicks(object);
    const QMetaMethod pressSlot = clicks->metaObject()->method(clicks->metaObject()->indexOfSlot("press()"));
    QObject::connect(attached, pressSignal, clicks, pressSlot);
    return nullptr;
}

} // namespace

void AccessiblePress::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(connectPress);
        return true;
    }();
    Q_UNUSED(installed);
}

#include "AccessiblePress.moc"
