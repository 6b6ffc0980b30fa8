/*
 * Drives the tab shell from one constant table, whose order gives the tab indices and whose size
 * bounds them. Navigator turns an entry's screen name into its URL. A change of selection emits
 * one signal, which also makes QML read currentTabUrl again.
 */
#include "MainNavigationController.h"

#include "core/navigation/Navigator.h"

MainNavigationController::MainNavigationController(QObject *parent) : QObject(parent) {}

namespace {
struct Tab
{
    const char *label;
    const char *icon;
    const char *screen;
};
// searchTabIndex() returns a fixed 1, so Search must stay the second entry when tabs are added or
// moved.
constexpr Tab kTabs[] = {
    {"Home", "home", "HomeScreen"},
    {"Search", "search", "SearchScreen"},
    {"Downloads", "download", "DownloadsScreen"},
    {"Profile", "person", "ProfileScreen"},
};
} // namespace

// With four tabs, -1 or 4 leaves the selection as it was and emits nothing.
void MainNavigationController::setSelectedIndex(int index)
{
    if (index < 0 || index >= int(std::size(kTabs)))
        return;
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    emit selectedIndexChanged();
}

QVariantList MainNavigationController::tabs() const
{
    QVariantList out;
    for (int i = 0; i < int(std::size(kTabs)); ++i) {
        out << QVariantMap{{QStringLiteral("label"), QString::fromLatin1(kTabs[i].label)},
                           {QStringLiteral("icon"), QString::fromLatin1(kTabs[i].icon)},
                           {QStringLiteral("screen"), QString::fromLatin1(kTabs[i].screen)},
                           {QStringLiteral("url"), tabScreenUrl(i)}};
    }
    return out;
}

QString MainNavigationController::tabScreenUrl(int index)
{
    if (index < 0 || index >= int(std::size(kTabs)))
        return QString();
    return Navigator::screenUrl(QString::fromLatin1(kTabs[index].screen));
}

QString MainNavigationController::currentTabUrl() const
{
    return tabScreenUrl(m_selectedIndex);
}
