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

    Rectangle { anchors.fill: parent; color: Theme.background }
    Keys.onEscapePressed: Navigator.pop()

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
        Keys.onUpPressed: list.contentY = Math.max(list.originY - list.topMargin, list.contentY - 120)
        Keys.onDownPressed: list.contentY = Math.min(list.originY + list.contentHeight - list.height + list.bottomMargin, list.contentY + 120)
        delegate: VJContentSection {
            required property var modelData
            width: list.width - 24
            vj: modelData
            load: controller.sectionFor(modelData)
            onOpenTitle: (record, mediaType) => controller.openTitle(record, mediaType)
            onOpenMore: controller.openMore(modelData, load)
        }
    }
}
