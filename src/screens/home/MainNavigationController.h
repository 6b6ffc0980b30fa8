#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

// The main shell: four tabs, one shown at a time. Only the selected tab's screen exists, so
// leaving a tab ends its screen and returning creates it anew.
class MainNavigationController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(QString currentTabUrl READ currentTabUrl NOTIFY selectedIndexChanged)
    Q_PROPERTY(int searchTabIndex READ searchTabIndex CONSTANT)

public:
    explicit MainNavigationController(QObject *parent = nullptr);

    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    // Each tab: {"label", "icon" (Material icon name), "url" (the tab screen), "screen"}.
    QVariantList tabs() const;
    QString currentTabUrl() const;
    static QString tabScreenUrl(int index);
    static int searchTabIndex() { return 1; }

signals:
    void selectedIndexChanged();

private:
    int m_selectedIndex = 0;
};
