import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// One home row: accent bar, title (gold for "Navri" rows), "More", and the cards (or a spinner,
// an error text, an empty text).
Column {
    id: row
    property var controller
    property string rowKey
    property string rowTitle
    property string rowState
    property string message
    property bool gold: false
    property var items: null
    property real sidePadding: 40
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
            ListView {
                id: cards
                objectName: "cards_" + row.rowTitle
                width: row.width
                height: 280
                orientation: ListView.Horizontal
                model: row.items
                leftMargin: row.sidePadding - 4
                rightMargin: row.sidePadding - 4
                clip: true
                spacing: 4
                // Only the cards in view exist: cards kept built beyond it (a 1,200-pixel buffer
                // on each side) nearly doubled the objects of a home of 25 rows, which the script
                // engine's collector walks at each of its pauses and the renderer at every frame.
                cacheBuffer: 0
                reuseItems: false
                boundsBehavior: Flickable.StopAtBounds
                activeFocusOnTab: true
                keyNavigationEnabled: true
                highlightFollowsCurrentItem: true
                highlightMoveDuration: 250
                preferredHighlightBegin: row.sidePadding
                preferredHighlightEnd: width - row.sidePadding - 150
                highlightRangeMode: ListView.ApplyRange
                flickDeceleration: 3000
                Accessible.role: Accessible.List
                Accessible.name: row.rowTitle

                // A vertical wheel over a row scrolls the page; a horizontal one (or Shift+wheel) the row.
                WheelHandler {
                    acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                    orientation: Qt.Horizontal
                    property: "contentX"
                    rotationScale: -1
                    onWheel: (event) => {
                        const max = Math.max(cards.originX - cards.leftMargin,
                                             cards.originX + cards.contentWidth + cards.rightMargin - cards.width)
                        cards.contentX = Math.max(cards.originX - cards.leftMargin, Math.min(max, cards.contentX))
                    }
                }

                delegate: MovieCardWidget {
                    objectName: "card_" + index
                    imageUrl: model.imageUrl
                    vjName: model.vjName
                    cardTitle: model.title
                    exclusive: model.exclusive
                    spokenDescription: model.spokenDescription
                    nominalWidth: 140
                    nominalHeight: 220
                    onTapped: row.controller.openCard(row.rowKey, index)
                    onActiveFocusChanged: if (activeFocus) cards.currentIndex = index
                }
            }
        }
    }
}
