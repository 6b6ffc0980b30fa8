import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// Every continue-watching item as a row: resume, remove one, clear all.
FocusScope {
    id: screen
    objectName: "ContinueWatchingFullScreen"
    property string screenName: "ContinueWatchingFullScreen"
    focus: true
    readonly property alias controller: cw

    ContinueWatchingFullScreenController { id: cw }

    Rectangle { anchors.fill: parent; color: Theme.background }

    ScreenTitleBar {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: "Continue Watching"
        LinkButton {
            objectName: "clearAllButton"
            visible: cw.count > 0
            anchors.verticalCenter: parent.verticalCenter
            rightPadding: 8
            text: "Clear All"
            onClicked: cw.clearAll()
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: cw.loading
        running: visible
        Material.accent: Theme.accent
    }

    Column {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: !cw.loading && cw.count === 0
        spacing: 12
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "play_circle_outline"; font.family: Theme.iconFont; font.pixelSize: 72; color: Theme.textSecondary }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "No Continue Watching Items"; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 20; font.bold: true }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Start watching movies and series to see them here"; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 14 }
    }

    ListView {
        id: list
        objectName: "continueWatchingList"
        anchors { top: bar.bottom; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        width: Math.min(parent.width, 900)
        topMargin: 16; bottomMargin: 16
        visible: !cw.loading && cw.count > 0
        spacing: 10
        clip: true
        // The keyboard starts on the first row once there is one.
        focus: !cw.loading && cw.count > 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: "Continue Watching"
        model: cw.items
        // Back from the player or a details page, the keyboard returns to the same title, wherever
        // the list (which puts the latest watched first) has moved it.
        readonly property string focusKeyRole: "id"
        delegate: ContinueWatchingCompactCard {
            objectName: "cwRow_" + index
            required property var modelData
            required property int index
            x: 16
            width: list.width - 32
            item: modelData
            refreshKey: cw.refreshKey
            onTapped: cw.open(index)
            onRemoveClicked: cw.remove(index)
        }
    }
}
