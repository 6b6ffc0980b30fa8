import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// The hero carousel: up to five recent films, one slide per page, turning every 15 seconds.
// When it turns while it has the keyboard, the keyboard follows to the new slide's "Play".
FocusScope {
    id: hero
    property var controller
    readonly property real windowWidth: Window.width > 0 ? Window.width : width
    objectName: "heroCarousel"
    height: CardHelper.heroHeight(windowWidth)
    // The slides are moving: a turn, or a swipe.
    readonly property bool turning: pages.moving || pageAnimation.running

    // Gives the keyboard to the shown slide's first button; false while there is no slide.
    function enterFocus() {
        const slide = pages.itemAtIndex(hero.controller ? hero.controller.currentHeroIndex : 0)
        if (!slide)
            return false
        slide.enterFocus()
        return true
    }

    // No background of its own: the home screen's, of the same colour, is right under it.

    BusyIndicator {
        anchors.centerIn: parent
        visible: !hero.controller || hero.controller.heroItems.length === 0
        running: visible
        Material.accent: Theme.accent
    }

    ListView {
        id: pages
        objectName: "heroPages"
        anchors.fill: parent
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        boundsBehavior: Flickable.StopAtBounds
        highlightMoveDuration: 0
        clip: true
        model: hero.controller ? hero.controller.heroItems : []
        interactive: count > 1
        // The slides turn with the controller's timer, not by arrow keys (Left/Right move
        // between a slide's buttons).
        keyNavigationEnabled: false
        onMovementEnded: {
            const page = Math.round(contentX / Math.max(1, width))
            hero.controller.currentHeroIndex = Math.max(0, Math.min(count - 1, page))
        }
        delegate: HeroSlide {
            required property var modelData
            required property int index
            width: pages.width
            height: pages.height
            record: modelData
            windowWidth: hero.windowWidth
            onPlay: hero.controller.openHero(index)
            onMoreInfo: { infoDialog.record = modelData; infoDialog.heroIndex = index; infoDialog.open() }
        }
    }

    NumberAnimation {
        id: pageAnimation
        objectName: "heroPageAnimation"
        target: pages
        property: "contentX"
        duration: 800
        easing.type: Easing.InOutQuad
        onFinished: if (hero.activeFocus) hero.enterFocus()
    }
    Connections {
        target: hero.controller
        function onHeroAnimateTo(index) {
            pageAnimation.stop()
            // Covered by another screen or scrolled out of view: the turn happens without drawing
            // anything; the page is put in place when the carousel is shown again.
            if (!hero.drawn)
                return
            hero.shownIndex = index
            pageAnimation.from = pages.contentX
            pageAnimation.to = index * pages.width
            pageAnimation.start()
        }
    }
    readonly property bool drawn: visible && opacity > 0
    // The slide the indicators mark: it follows the current index only while the carousel is
    // drawn, so a turn unseen changes nothing in the scene and the window draws no frame for it.
    property int shownIndex: 0
    onDrawnChanged: {
        if (drawn && hero.controller && !pageAnimation.running) {
            pages.contentX = hero.controller.currentHeroIndex * pages.width
            shownIndex = hero.controller.currentHeroIndex
        }
    }
    Connections {
        target: hero.controller
        function onCurrentHeroIndexChanged() {
            if (hero.drawn)
                hero.shownIndex = hero.controller.currentHeroIndex
        }
    }

    // Page indicators, bottom-right.
    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 20
        anchors.bottomMargin: 20
        spacing: 6
        visible: pages.count > 0
        Repeater {
            model: pages.count
            delegate: Rectangle {
                required property int index
                objectName: "heroIndicator"
                width: 3
                height: 40
                radius: 1.5
                color: Theme.accent
                opacity: hero.shownIndex === index ? 1.0 : 0.3
            }
        }
    }

    HeroInfoDialog {
        id: infoDialog
        property int heroIndex: 0
        onWatchNow: hero.controller.openHero(heroIndex)
    }
}
