import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// The VJ list: one section per VJ with its newest movies and series.
FocusScope {
    id: screen
    objectName: "VJsScreen"
    property string screenName: "VJsScreen"
    focus: true

    VJsScreenController { id: controller }
    // The keyboard waits for the first VJ's cards, then starts on the first of them.
    readonly property bool focusSettling: controller.state === "loading" || (!!list.currentItem && list.currentItem.loading)

    Rectangle { anchors.fill: parent; color: Theme.background }

    ScreenTitleBar {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: "VJs"
        icon: "mic"
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: controller.state === "loading"
        running: visible
        Material.accent: Theme.accent
    }
    Text {
        anchors.centerIn: parent
        visible: controller.state === "error" || controller.state === "empty"
        text: controller.state === "error" ? "Error loading VJs" : "No VJs found"
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: 16
    }

    ListView {
        id: list
        objectName: "vjList"
        anchors { left: parent.left; right: parent.right; top: bar.bottom; bottom: parent.bottom }
        leftMargin: 24
        topMargin: 16
        bottomMargin: 24
        visible: controller.state === "ready"
        model: controller.vjs
        spacing: 16
        clip: true
        cacheBuffer: 1500
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        focus: true
        Accessible.role: Accessible.List
        Accessible.name: "VJs"
        // Up/Down move between the rows of cards; past the last one they scroll the page.
        Keys.onUpPressed: {
            if (!KeyboardFocus.move(screen, Qt.Key_Up))
                list.contentY = Math.max(list.originY - list.topMargin, list.contentY - 120)
        }
        Keys.onDownPressed: {
            if (!KeyboardFocus.move(screen, Qt.Key_Down))
                list.contentY = Math.min(list.originY + list.contentHeight - list.height + list.bottomMargin, list.contentY + 120)
        }
        delegate: FocusScope {
            required property var modelData
            readonly property bool loading: section.state_ === "loading"
            width: list.width - 24
            height: section.height
            VJContentSection {
                id: section
                width: parent.width
                vj: modelData
                load: controller.sectionFor(modelData)
                onOpenTitle: (record, mediaType) => controller.openTitle(record, mediaType)
                onOpenMore: controller.openMore(modelData, load)
            }
        }
    }
}
