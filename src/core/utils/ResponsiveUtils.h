#pragma once

#include <QMarginsF>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

// Window-width breakpoints: desktop from 1024 units, tablet from 768.
class ResponsiveUtils : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ResponsiveUtils(QObject *parent = nullptr) : QObject(parent) {}

    static bool isDesktopWidth(qreal width) { return width >= 1024; }
    static bool isTabletWidth(qreal width) { return width >= 768 && width < 1024; }

    Q_INVOKABLE bool isDesktop(qreal width) const { return isDesktopWidth(width); }
    Q_INVOKABLE bool isTablet(qreal width) const { return isTabletWidth(width); }
    Q_INVOKABLE int getCrossAxisCount(qreal width) const { return isDesktopWidth(width) ? 5 : isTabletWidth(width) ? 4 : 2; }
    Q_INVOKABLE qreal getHorizontalPadding(qreal width) const { return horizontalPadding(width); }
    Q_INVOKABLE qreal getVerticalPadding(qreal width) const { return screenPadding(width).top(); }
    Q_INVOKABLE qreal getMaxContentWidth(qreal width) const { return isDesktopWidth(width) ? 1200 : width; }
    Q_INVOKABLE qreal getFontSize(qreal width) const { return isDesktopWidth(width) ? 22 : 20; }

    static qreal horizontalPadding(qreal width) { return isDesktopWidth(width) ? 40 : isTabletWidth(width) ? 30 : 20; }

    // The screen's padding: the horizontal padding left and right, the vertical one top and bottom
    // (to QML as "left", "top", "right", "bottom").
    static QMarginsF screenPadding(qreal width)
    {
        const qreal h = horizontalPadding(width);
        const qreal v = isDesktopWidth(width) ? 30 : isTabletWidth(width) ? 25 : 20;
        return QMarginsF(h, v, h, v);
    }
    Q_INVOKABLE QVariantMap getScreenPadding(qreal width) const
    {
        const QMarginsF m = screenPadding(width);
        return {{QStringLiteral("left"), m.left()}, {QStringLiteral("top"), m.top()},
                {QStringLiteral("right"), m.right()}, {QStringLiteral("bottom"), m.bottom()}};
    }

    // The onboarding column: at most 600 wide on desktop widths, otherwise the full width, always
    // inside the horizontal padding.
    Q_INVOKABLE qreal onboardingContentWidth(qreal width) const
    {
        const qreal available = qMax<qreal>(0, width - 2 * horizontalPadding(width));
        return isDesktopWidth(width) ? qMin<qreal>(600, available) : available;
    }
};
