import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// The home screen's "Continue Watching" row: placeholders while loading, nothing at all when
// empty, otherwise the heading ("See All" with more than three items) over a row of poster cards.
// It follows the store, so a position the player saves shows without reopening home.
Column {
    id: section
    objectName: "continueWatchingSection"
    property real sidePadding: 40
    readonly property alias controller: cw
    spacing: 6
    visible: cw.loading || cw.count > 0
    height: visible ? implicitHeight : 0

    ContinueWatchingListController { id: cw }

    // Gives the keyboard to the row's current card; false while the row shows none.
    function enterFocus() {
        if (!list.visible || list.count === 0)
            return false
        list.forceActiveFocus()
        return true
    }

    Item {
        width: section.width
        height: 44
        Rectangle {
            id: accentBar
            x: section.sidePadding
            anchors.verticalCenter: parent.verticalCenter
            width: 4; height: 24; radius: 2
            color: Theme.accent
        }
        Text {
            anchors { left: accentBar.right; leftMargin: 10; verticalCenter: parent.verticalCenter }
            text: "Continue Watching"
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.bold: true
        }
        LinkButton {
            id: seeAll
            objectName: "seeAllButton"
            visible: !cw.loading && cw.showSeeAll
            anchors { right: parent.right; rightMargin: section.sidePadding; verticalCenter: parent.verticalCenter }
            text: "See All"
            Accessible.description: "Continue Watching"
            onClicked: cw.openAll()
        }
    }

    Row {
        visible: cw.loading
        x: section.sidePadding
        spacing: 12
        height: visible ? 280 : 0
        Repeater {
            model: cw.loading ? 3 : 0
            Column {
                spacing: 8
                Rectangle {
                    width: 140; height: 220; radius: 8; color: Theme.panel
                    BusyIndicator { anchors.centerIn: parent; width: 28; height: 28; running: parent.visible; Material.accent: Theme.accent }
                }
                Rectangle { width: 120; height: 10; radius: 3; color: Theme.outline }
                Rectangle { width: 80; height: 10; radius: 3; color: Theme.outline }
            }
        }
    }

    ListView {
        id: list
        objectName: "continueWatchingRow"
        visible: !cw.loading && cw.count > 0
        width: section.width
        height: visible ? 280 : 0
        orientation: ListView.Horizontal
        leftMargin: section.sidePadding
        rightMargin: section.sidePadding
        spacing: 12
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.List
        Accessible.name: "Continue Watching"
        model: cw.items
        delegate: ContinueWatchingCard {
            objectName: "cwCard_" + index
            required property var modelData
            required property int index
            item: modelData
            refreshKey: cw.refreshKey
            onTapped: cw.play(index)
        }
    }
}
