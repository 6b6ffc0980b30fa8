import QtQuick
import QtQuick.Controls
import Navri

// The home tab: title bar, then one vertical scroll of the hero, the continue-watching section
// and the rows; the side drawer over it.
//
// By keys: Left/Right move along a row (the row scrolls to keep its card in view), Up/Down move
// between the hero and the rows (the page scrolls to keep the row in view; a row keeps the card
// it had), Enter or Space opens. Up/Down with the keyboard outside the parts scroll the page.
FocusScope {
    id: screen
    objectName: "HomeScreen"
    property string screenName: "HomeScreen"
    readonly property alias controller: homeController
    readonly property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property real sidePadding: ResponsiveUtils.getHorizontalPadding(windowWidth)
    focus: true
    Accessible.role: Accessible.Pane
    Accessible.name: "Home"

    // The part of the page (a child of the scrolled column: the hero, a row) holding `item`.
    function partOf(item) {
        for (let it = item; it; it = it.parent) {
            if (it.parent === column)
                return it
        }
        return null
    }
    // Moves the keyboard to the next part up (step -1) or down (+1) that can take it, and scrolls
    // that part into view. From outside the parts, down starts at the first part in view.
    function moveBetweenParts(step) {
        const parts = column.children
        const current = partOf(Window.activeFocusItem)
        let i = -1
        for (let k = 0; k < parts.length; ++k) {
            if (current ? parts[k] === current : parts[k].y + parts[k].height > scroll.contentY) {
                i = current ? k + step : k
                break
            }
        }
        if (!current && step < 0)
            return false
        for (; i >= 0 && i < parts.length; i += step) {
            const part = parts[i].item !== undefined ? parts[i].item : parts[i] // a row's Loader
            if (part && part.visible && typeof part.enterFocus === "function" && part.enterFocus()) {
                reveal(parts[i])
                return true
            }
        }
        return false
    }
    function reveal(part) {
        const bottom = Math.max(0, scroll.contentHeight - scroll.height)
        if (part.y < scroll.contentY)
            scroll.contentY = part.y
        else if (part.y + part.height > scroll.contentY + scroll.height)
            scroll.contentY = Math.min(bottom, part.y + part.height - scroll.height)
    }

    // Whether some of the band [top, top + height) of the page is in the scroll's view. The parts
    // of the page outside it are not drawn (opacity 0): the scroll's clip hides them, but the scene
    // graph would still draw every row at every frame. Opacity, unlike `visible`, leaves the
    // layout, the keyboard's way between the parts and the accessibility tree as they are.
    function inView(top, height) {
        return top + height > scroll.contentY && top < scroll.contentY + scroll.height
    }

    HomeScreenController { id: homeController }
    InputQuiet { id: input; interval: 1000 }

    onWidthChanged: homeController.notifyWindowChanged()
    onHeightChanged: homeController.notifyWindowChanged()

    // No background of its own: the shell draws one where it would be seen.

    Item {
        id: page
        anchors.fill: parent

        HomeTitleBar {
            id: titleBar
            anchors { left: parent.left; right: parent.right; top: parent.top }
            z: 2
            onMenuClicked: drawer.open()
            onBellClicked: homeController.openRoute("/notifications")
            // Down from the title bar enters the page where home's own Down would.
            Keys.onDownPressed: (event) => { event.accepted = screen.moveBetweenParts(1) }
        }

        Flickable {
            id: scroll
            objectName: "homeScroll"
            anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom }
            contentWidth: width
            contentHeight: column.height
            boundsBehavior: Flickable.StopAtBounds
            flickDeceleration: 2500
            maximumFlickVelocity: 4000
            clip: true
            focus: true
            // While the bell's badge pulses over a still page, the page is kept as one picture and
            // each step of the pulse shows that picture instead of drawing the hero and the rows
            // again (with the software-rasterised OpenGL of a machine without a graphics card, a
            // step costs half as much). Qt redraws the picture when something in the page changes.
            // A still page: no input for a second, nothing loading, scrolling or turning; input
            // ends it at once, as the picture would then be redrawn at every frame of a scroll or a
            // swipe, and such a frame costs half as much again.
            layer.enabled: titleBar.bellPulsing && input.quiet && !scroll.moving && !hero.turning
                           && homeController.loadFinished && !continueWatching.controller.loading
            // Pixel for pixel at a whole pixel ratio (and cheapest so); smoothed at a fractional one,
            // where the picture can be a pixel larger than its place.
            layer.smooth: Screen.devicePixelRatio !== Math.round(Screen.devicePixelRatio)
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Keys.onUpPressed: {
                // Above the top of the page: the title bar.
                if (!screen.moveBetweenParts(-1) && !(scroll.contentY <= 0 && KeyboardFocus.move(titleBar, Qt.Key_Up)))
                    scroll.contentY = Math.max(0, scroll.contentY - 120)
            }
            Keys.onDownPressed: {
                if (!screen.moveBetweenParts(1))
                    scroll.contentY = Math.min(Math.max(0, scroll.contentHeight - scroll.height), scroll.contentY + 120)
            }
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_PageDown) { scroll.contentY = Math.min(Math.max(0, scroll.contentHeight - scroll.height), scroll.contentY + scroll.height * 0.9); event.accepted = true }
                else if (event.key === Qt.Key_PageUp) { scroll.contentY = Math.max(0, scroll.contentY - scroll.height * 0.9); event.accepted = true }
                else if (event.key === Qt.Key_Home) { scroll.contentY = 0; event.accepted = true }
            }

            Column {
                id: column
                width: scroll.width
                spacing: 8

                HeroCarousel {
                    id: hero
                    width: column.width
                    controller: homeController
                    readonly property bool scrolledAway: !screen.inView(y, height)
                    opacity: scrolledAway ? 0 : 1
                }

                Item {
                    id: continueWatchingSlot
                    objectName: "continueWatchingSlot"
                    width: column.width
                    height: childrenRect.height
                    function enterFocus() { return continueWatching.enterFocus() }
                    readonly property bool scrolledAway: !screen.inView(y, height)
                    opacity: scrolledAway ? 0 : 1
                    ContinueWatchingSection {
                        id: continueWatching
                        width: column.width
                        sidePadding: screen.sidePadding
                    }
                }

                // Rows (and the first cards of each) are built a slice at a time between frames, so
                // a row arriving never holds up the window.
                Repeater {
                    model: homeController.rows
                    delegate: Loader {
                        width: column.width
                        readonly property bool scrolledAway: !screen.inView(y, height)
                        opacity: scrolledAway ? 0 : 1
                        asynchronous: true
                        sourceComponent: Component {
                            HomeRow {
                                width: column.width
                                controller: homeController
                                rowKey: model.rowKey
                                rowTitle: model.rowTitle
                                rowState: model.rowState
                                message: model.message
                                gold: model.gold
                                items: model.items
                                sidePadding: screen.sidePadding
                                windowWidth: screen.windowWidth
                            }
                        }
                    }
                }
                Item { width: 1; height: 32 }
            }
        }
    }

    HomeDrawer {
        id: drawer
        anchors.fill: parent
        z: 10
        controller: homeController
        blurSource: page
    }

    // Back (Escape, Backspace, Alt+Left) closes the drawer first.
    function handleBack() {
        if (!drawer.opened)
            return false
        drawer.close()
        return true
    }
}
