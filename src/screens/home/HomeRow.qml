import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// One home row: accent bar, title (gold for "Navri" rows), "More", and the cards (or a spinner,
// an error text, an empty text).
Column {
    id: row
    property HomeScreenController controller
    property string rowKey
    property string rowTitle
    property string rowState
    property string message
    property bool gold: false
    property RecordListModel items: null
    property real sidePadding: 40
    // The window's width, which the cards' size follows.
    property real windowWidth: 1280
    objectName: "homeRow_" + rowTitle
    spacing: 6

    // Gives the keyboard to the row's current card; false while the row has no cards.
    function enterFocus() {
        const cards = cardsLoader.item
        if (!cards || cards.count === 0)
            return false
        cards.forceActiveFocus()
        return true
    }

    Item {
        width: row.width
        height: 44
        Rectangle {
            id: accentBar
            x: row.sidePadding
            anchors.verticalCenter: parent.verticalCenter
            width: 4; height: 24; radius: 2
            color: row.gold ? Theme.gold : Theme.accent
        }
        Text {
            anchors.left: accentBar.right
            anchors.leftMargin: 10
            anchors.right: more.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: row.rowTitle
            color: row.gold ? Theme.gold : Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.bold: true
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        MoreButtonWidget {
            id: more
            objectName: "more_" + row.rowTitle
            anchors.right: parent.right
            anchors.rightMargin: row.sidePadding
            anchors.verticalCenter: parent.verticalCenter
            Accessible.description: row.rowTitle
            onClicked: row.controller.openMore(row.rowKey)
        }
    }

    Item {
        visible: row.rowState === "loading"
        width: row.width
        height: visible ? 220 : 0
        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
            Material.accent: Theme.accent
        }
    }
    Text {
        visible: row.rowState === "error" || row.rowState === "empty"
        x: row.sidePadding
        height: visible ? 48 : 0
        verticalAlignment: Text.AlignVCenter
        text: row.message
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: 16
    }

    // The cards exist only while the row is ready; they are built between frames (a row turning
    // ready never holds up the window) and cards further along as they scroll into view.
    Loader {
        id: cardsLoader
        width: row.width
        height: active ? 280 : 0
        active: row.rowState === "ready"
        asynchronous: true
        sourceComponent: Component {
            HomeRowCards {
                objectName: "cards_" + row.rowTitle
                width: row.width
                controller: row.controller
                rowKey: row.rowKey
                rowTitle: row.rowTitle
                items: row.items
                sidePadding: row.sidePadding
                windowWidth: row.windowWidth
            }
        }
    }
}
