import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Navri

// The main shell: the selected tab's screen over a black bottom bar with four items.
FocusScope {
    id: shell
    objectName: "MainNavigation"
    // Snack bars show above the bottom bar.
    readonly property real bottomInset: bar.height
    // While a tab's screen is being built, or is loading what it shows, the keyboard waits for
    // it (App.qml leaves it alone).
    readonly property bool focusSettling: tabLoader.status === Loader.Loading
                                          || (!!tabLoader.item && tabLoader.item.focusSettling === true)
    // Back closes what the tab's screen has open (the home drawer).
    function handleBack() {
        return !!tabLoader.item && typeof tabLoader.item.handleBack === "function" && tabLoader.item.handleBack()
    }

    MainNavigationController { id: controller }

    // The background, drawn only while it is seen. At rest in the root stack nothing is under the
    // shell but the window's own colour, which is the same; it is drawn while the shell comes or goes
    // over or under another screen, and while a tab's screen is being built (the other tabs' screens
    // draw their own; home has none).
    Rectangle {
        anchors.fill: parent
        color: Theme.background
        visible: tabLoader.status !== Loader.Ready || shell.StackView.status !== StackView.Active
    }

    // Only the selected tab's screen exists; switching tabs ends it and creates the next one.
    Loader {
        id: tabLoader
        objectName: "tabLoader"
        // Built between frames: a tab's screen is a large tree and the bar stays live meanwhile.
        asynchronous: true
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: bar.top }
        focus: true
        Component.onCompleted: load()
        // A tab's screen that opens takes the keyboard (on its first useful control), unless the
        // keyboard is elsewhere: on a screen above the shell.
        onLoaded: if (KeyboardFocus.holdsFocus(shell)) KeyboardFocus.enter(item)
        function load() {
            const tab = controller.tabs[controller.selectedIndex]
            setSource(tab.url, { screenName: tab.screen })
        }
        Connections {
            target: controller
            function onSelectedIndexChanged() { tabLoader.load() }
        }
    }

    // Floating download progress, pinned 80 above the bottom edge across the full width.
    Item {
        id: downloadIndicatorSlot
        objectName: "downloadIndicatorSlot"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; bottomMargin: 80 }
        height: childrenRect.height
        FloatingDownloadProgress { width: parent.width }
    }

    Rectangle {
        id: bar
        objectName: "tabBar"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 64
        color: Theme.background
        Rectangle { anchors { left: parent.left; right: parent.right; top: parent.top } height: 1; color: Theme.divider }

        RowLayout {
            anchors.fill: parent
            spacing: 0
            Accessible.role: Accessible.PageTabList
            Accessible.name: "Main tabs"
            Repeater {
                model: controller.tabs
                // A tab button reads as a page tab; any other button reads as a push button
                // whatever role it is given.
                delegate: T.TabButton {
                    id: item
                    required property var modelData
                    required property int index
                    readonly property bool selected: controller.selectedIndex === index
                    objectName: "tab_" + modelData.label
                    checkable: false
                    checked: selected
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    focusPolicy: Qt.TabFocus
                    Accessible.name: modelData.label
                    Accessible.description: "Ctrl+" + (index + 1)
                    Accessible.selectable: true
                    Accessible.selected: selected
                    onClicked: controller.selectedIndex = index
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    // Drawn just inside the tab: the bar sits on the window's bottom edge.
                    FocusRing { gap: -6 }
                    contentItem: Column {
                        anchors.centerIn: parent
                        spacing: 2
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: item.modelData.icon
                            font.family: Theme.iconFont
                            font.pixelSize: 26
                            color: item.selected ? Theme.accent : Theme.textSecondary
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            visible: item.selected
                            text: item.modelData.label
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                            color: Theme.accent
                        }
                    }
                    background: Rectangle {
                        color: item.hovered ? Theme.alpha(Theme.textPrimary, 0.08) : "transparent"
                        border.width: item.visualFocus ? 1 : 0
                        border.color: Theme.accent
                    }
                }
            }
        }
    }

    // Ctrl+F and "/" open the Search tab with its field focused (a text field that has the
    // keyboard keeps "/" as text).
    function focusSearch() {
        if (controller.selectedIndex === controller.searchTabIndex && tabLoader.item
                && tabLoader.item.focusSearchField)
            tabLoader.item.focusSearchField()
        else
            controller.selectedIndex = controller.searchTabIndex
    }
    Shortcut {
        sequences: ["Ctrl+F", "/"]
        enabled: shell.visible
        onActivated: shell.focusSearch()
    }

    // Ctrl+1 … Ctrl+4 switch tabs from the keyboard.
    Repeater {
        model: 4
        delegate: Item {
            required property int index
            Shortcut {
                sequence: "Ctrl+" + (index + 1)
                enabled: shell.visible
                onActivated: controller.selectedIndex = index
            }
        }
    }
}
