pragma ComponentBehavior: Bound
import QtQuick
import Navri

// The cards of one home row, side by side; a row scrolls along them by wheel, drag or keys.
ListView {
    id: cards
    property HomeScreenController controller
    property string rowKey
    property string rowTitle
    property RecordListModel items: null
    property real sidePadding: 40
    // The window's width, which the cards' size follows.
    property real windowWidth: 1280

    height: 280
    orientation: ListView.Horizontal
    model: items
    leftMargin: sidePadding - 4
    rightMargin: sidePadding - 4
    clip: true
    spacing: 4
    // Only the cards in view exist: cards kept built beyond it (a 1,200-pixel buffer on each
    // side) nearly doubled the objects of a home of 25 rows, which the script engine's collector
    // walks at each of its pauses and the renderer at every frame. A card scrolled out of view is
    // kept for the next one scrolling in, which takes its record instead of a card being built.
    cacheBuffer: 0
    reuseItems: true
    boundsBehavior: Flickable.StopAtBounds
    activeFocusOnTab: true
    keyNavigationEnabled: true
    highlightFollowsCurrentItem: true
    highlightMoveDuration: 250
    preferredHighlightBegin: sidePadding
    preferredHighlightEnd: width - sidePadding - 150
    highlightRangeMode: ListView.ApplyRange
    flickDeceleration: 3000
    Accessible.role: Accessible.List
    Accessible.name: rowTitle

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

    // A card's fields are the row's roles, set straight on the card (and again when a recycled
    // card takes another record), with no script looking them up.
    delegate: MovieCardWidget {
        id: card
        required property int index
        required property string title
        required imageUrl
        required vjName
        required exclusive
        required spokenDescription
        // A card kept for reuse is out of the view (hidden and nameless): Tab never lands on it
        // and neither a screen reader nor a test finds it with its last record.
        property bool kept: false
        visible: !kept
        objectName: kept ? "" : "card_" + index
        cardTitle: title
        windowWidth: cards.windowWidth
        nominalWidth: 140
        nominalHeight: 220
        onTapped: cards.controller.openCard(cards.rowKey, index)
        onActiveFocusChanged: if (activeFocus) cards.currentIndex = index
        ListView.onPooled: {
            kept = true
            card.settle()
        }
        ListView.onReused: kept = false
    }
}
