import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// "/continueWatching": every continue-watching item in a two-column grid; play, long press for
// the menu, remove with a question.
FocusScope {
    id: screen
    objectName: "ContinueWatchingScreen"
    property string screenName: "ContinueWatchingScreen"
    focus: true
    readonly property alias controller: cw

    ContinueWatchingScreenController { id: cw }

    Rectangle { anchors.fill: parent; color: Theme.background }

    ScreenTitleBar {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        centered: true
        title: ""
        Item { width: 1; height: 1 }
    }
    Text {
        anchors.centerIn: bar
        text: "Continue Watching"
        color: Theme.accent
        font.family: Theme.fontFamily; font.pixelSize: 22; font.bold: true
    }

    Column {
        anchors.centerIn: parent
        visible: cw.loading
        spacing: 16
        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: cw.loading; Material.accent: Theme.accent }
        Text { text: "Loading your watch history..."; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 14 }
    }

    Column {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: !cw.loading && cw.count === 0
        spacing: 12
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "play_circle_outline"; font.family: Theme.iconFont; font.pixelSize: 96; color: Theme.textSecondary }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Start Watching"; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 22; font.bold: true }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Your watch history will appear here"; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 14 }
        Item { width: 1; height: 8 }
        Button {
            objectName: "browseButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Browse Content"
            icon.source: ""
            focus: !cw.loading && cw.count === 0
            focusPolicy: Qt.TabFocus
            FocusRing { targetRadius: 4 }
            Material.background: Theme.accent
            Material.foreground: Theme.textPrimary
            contentItem: Row {
                spacing: 8
                Text { text: "explore"; font.family: Theme.iconFont; font.pixelSize: 20; color: Theme.textPrimary; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "Browse Content"; font.family: Theme.fontFamily; font.pixelSize: 15; font.bold: true; color: Theme.textPrimary; anchors.verticalCenter: parent.verticalCenter }
            }
            onClicked: cw.browse()
        }
    }

    GridView {
        id: grid
        objectName: "continueWatchingGrid"
        anchors { top: bar.bottom; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        width: Math.min(parent.width, 900)
        visible: !cw.loading && cw.count > 0
        clip: true
        // The keyboard starts on the first card once there is one.
        focus: !cw.loading && cw.count > 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: "Continue Watching"
        readonly property real cardWidth: (width - 32 - 12) / 2
        cellWidth: (width - 32) / 2 + 6
        cellHeight: cardWidth / 0.75 + 16
        leftMargin: 16 - 6 / 2
        header: Text {
            objectName: "gridHeading"
            width: grid.width
            leftPadding: 6; topPadding: 16; bottomPadding: 16
            text: cw.heading
            color: Theme.textPrimary
            font.family: Theme.fontFamily; font.pixelSize: 20; font.bold: true
        }
        model: cw.items
        // Back from the player, the keyboard returns to the title it played, wherever the list
        // (which puts the latest watched first) has moved it.
        readonly property string focusKeyRole: "id"
        delegate: Item {
            id: cell
            required property var modelData
            required property int index
            objectName: "cwGridCard_" + index
            width: grid.cellWidth
            height: grid.cellHeight
            readonly property string thumbUrl: ContinueWatchingHelper.gridThumbnailUrl(modelData.thumbnailUrl)
            readonly property string kindIcon: modelData.type === "movie" ? "movie" : "tv"
            readonly property string progressText: ContinueWatchingHelper.progressText(modelData.progress || 0)

            // By keys: Enter or Space plays, the menu key (or Shift+F10) opens the item's actions,
            // Delete removes; Tab reaches the remove button.
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: cell.modelData.displayTitle || ""
            Accessible.description: [cell.modelData.vjName || "", ContinueWatchingHelper.watchedText(cell.modelData.currentPosition),
                                     cell.progressText].filter(t => t !== "").join(", ")
            Accessible.onPressAction: cw.play(cell.index)
            Keys.onReturnPressed: cw.play(cell.index)
            Keys.onEnterPressed: cw.play(cell.index)
            Keys.onSpacePressed: cw.play(cell.index)
            Keys.onDeletePressed: cw.remove(cell.index)
            Keys.onPressed: (event) => {
                if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                    menu.openFor(cell.index, cell.modelData.displayTitle)
                    event.accepted = true
                }
            }
            FocusRing { target: cardBox; shown: cell.activeFocus; targetRadius: cardBox.radius }

            Rectangle {
                id: cardBox
                x: 3
                width: grid.cardWidth
                height: grid.cardWidth / 0.75
                radius: 10
                color: Theme.panel
                clip: true

                Item {
                    id: imageArea
                    width: parent.width
                    height: parent.height * 4 / 6
                    Rectangle { anchors.fill: parent; color: Theme.panel }
                    Image {
                        id: gridImage
                        anchors.fill: parent
                        asynchronous: true
                        fillMode: Image.PreserveAspectCrop
                        property string shown: cell.thumbUrl
                        source: shown !== "" ? ImageUtils.source(shown) : ""
                        sourceSize: Qt.size(Math.ceil(width), Math.ceil(height))
                        Connections {
                            target: cw
                            function onRefreshKeyChanged() { if (gridImage.status === Image.Error) { gridImage.shown = ""; gridImage.shown = Qt.binding(() => cell.thumbUrl) } }
                        }
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: cell.thumbUrl === "" || gridImage.status === Image.Error
                        text: cell.kindIcon
                        font.family: Theme.iconFont; font.pixelSize: 48
                        color: gridImage.status === Image.Error ? Theme.accent : Theme.textSecondary
                    }
                    RoundIconButton {
                        objectName: "playButton"
                        anchors.centerIn: parent
                        diameter: 56
                        fill: Theme.accent
                        opacity: 0.92
                        glyph: "play_arrow"
                        glyphSize: 34
                        Accessible.name: "Play"
                        Accessible.description: cell.modelData.displayTitle || ""
                        onClicked: cw.play(cell.index)
                        onPressAndHold: menu.openFor(cell.index, cell.modelData.displayTitle)
                    }
                }

                Column {
                    anchors { top: imageArea.bottom; left: parent.left; right: parent.right; margins: 10 }
                    spacing: 4
                    Text {
                        width: parent.width
                        text: cell.modelData.displayTitle
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.DemiBold
                        elide: Text.ElideRight; maximumLineCount: 1
                    }
                    Text {
                        text: ContinueWatchingHelper.watchedText(cell.modelData.currentPosition)
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily; font.pixelSize: 12
                    }
                }

                VJRibbonWidget {
                    visible: (cell.modelData.vjName || "") !== ""
                    vjName: cell.modelData.vjName || ""
                    fontSize: 9
                }

                RoundIconButton {
                    objectName: "removeButton"
                    anchors { top: parent.top; right: parent.right; margins: 6 }
                    diameter: 28
                    fill: Theme.scrim
                    glyph: "close"
                    glyphSize: 18
                    Accessible.name: "Remove"
                    Accessible.description: cell.modelData.displayTitle || ""
                    onClicked: cw.remove(cell.index)
                }

                Rectangle {
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    height: 4
                    color: Theme.scrim
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: cell.progressText
                    Rectangle { width: parent.width * Math.max(0, Math.min(1, cell.modelData.progress || 0)); height: 4; color: Theme.accent }
                }
            }
        }
    }

    // Long press on a play button: the item's actions.
    Popup {
        id: menu
        property int index: -1
        property string itemTitle: ""
        function openFor(i, t) { index = i; itemTitle = t; open() }
        parent: Overlay.overlay
        width: Math.min(screen.width, 600)
        x: (screen.width - width) / 2
        y: screen.height - height
        modal: true
        focus: true
        padding: 0
        background: Rectangle { color: Theme.panel; radius: 16 }
        contentItem: Column {
            id: menuColumn
            topPadding: 10; bottomPadding: 16
            // The actions by keys: Up/Down between them, Enter or Space to choose; Escape closes.
            Keys.onUpPressed: KeyboardFocus.move(menuColumn, Qt.Key_Up)
            Keys.onDownPressed: KeyboardFocus.move(menuColumn, Qt.Key_Down)
            Rectangle { anchors.horizontalCenter: parent.horizontalCenter; width: 40; height: 4; radius: 2; color: Theme.textSecondary }
            Text {
                width: menu.width; padding: 16
                text: menu.itemTitle
                color: Theme.textPrimary
                font.family: Theme.fontFamily; font.pixelSize: 18; font.bold: true
                elide: Text.ElideRight
            }
            Repeater {
                model: [
                    { icon: "play_arrow", title: "Resume Playing", line: "Continue from where you left off", action: "resume" },
                    { icon: "replay", title: "Start Over", line: "Play from the beginning", action: "restart" },
                    { icon: "info_outline", title: "View Details", line: "See more information", action: "details" },
                    { icon: "delete_outline", title: "Remove from Continue Watching", line: "Clear watch progress", action: "remove" }
                ]
                delegate: Rectangle {
                    id: entry
                    required property var modelData
                    required property int index
                    objectName: "menu_" + modelData.action
                    width: menu.width; height: 60
                    color: entryMouse.containsMouse || activeFocus ? Theme.outline : "transparent"
                    focus: index === 0
                    activeFocusOnTab: true
                    Accessible.role: Accessible.MenuItem
                    Accessible.name: modelData.title
                    Accessible.description: modelData.line
                    Accessible.onPressAction: choose()
                    Keys.onReturnPressed: choose()
                    Keys.onEnterPressed: choose()
                    Keys.onSpacePressed: choose()
                    function choose() {
                        const i = menu.index
                        menu.close()
                        if (modelData.action === "resume") cw.play(i)
                        else if (modelData.action === "restart") cw.play(i, true)
                        else if (modelData.action === "details") cw.viewDetails(i)
                        else cw.remove(i)
                    }
                    FocusRing { gap: -4 }
                    Text { x: 20; anchors.verticalCenter: parent.verticalCenter; text: modelData.icon; font.family: Theme.iconFont; font.pixelSize: 24; color: modelData.action === "remove" ? Theme.failure : Theme.accent }
                    Column {
                        x: 60; anchors.verticalCenter: parent.verticalCenter
                        Text { text: modelData.title; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 15 }
                        Text { text: modelData.line; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 12 }
                    }
                    MouseArea {
                        id: entryMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: entry.choose()
                    }
                }
            }
        }
    }
}
