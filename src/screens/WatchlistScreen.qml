import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// "My Watchlist": saved titles in a grid; open, remove with undo, select several.
FocusScope {
    id: screen
    objectName: "WatchlistScreen"
    property string screenName: "WatchlistScreen"
    focus: true
    readonly property alias controller: wl
    readonly property real windowWidth: Window.width > 0 ? Window.width : width

    WatchlistScreenController { id: wl }

    Rectangle { anchors.fill: parent; color: Theme.background }
    // Back leaves the selection first.
    function handleBack() {
        if (!wl.selectionMode)
            return false
        wl.leaveSelection()
        return true
    }

    Rectangle {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 64
        color: Theme.background
        Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.outline }
        RoundIconButton {
            objectName: "leadingButton"
            x: 12; anchors.verticalCenter: parent.verticalCenter
            glyph: wl.selectionMode ? "close" : "arrow_back"
            hoverFill: Theme.outline
            Accessible.name: wl.selectionMode ? "Leave selection" : "Back"
            onClicked: wl.selectionMode ? wl.leaveSelection() : Navigator.pop()
        }
        Text {
            objectName: "watchlistTitle"
            anchors.centerIn: parent
            text: wl.title
            color: Theme.textPrimary
            font.family: Theme.fontFamily; font.pixelSize: 22; font.bold: true
        }
        Row {
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            spacing: 4
            visible: wl.count > 0
            ToolButton {
                objectName: "removeSelectedButton"
                visible: wl.selectionMode && wl.selected.length > 0
                ToolTip.visible: hovered; ToolTip.text: "Remove selected items"
                Accessible.name: ToolTip.text
                focusPolicy: Qt.TabFocus
                FocusRing { targetRadius: width / 2 }
                contentItem: Text { text: "delete"; font.family: Theme.iconFont; font.pixelSize: 24; color: Theme.failure; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                onClicked: wl.removeSelected()
            }
            ToolButton {
                objectName: "selectAllButton"
                visible: wl.selectionMode
                ToolTip.visible: hovered; ToolTip.text: wl.allSelected ? "Deselect all" : "Select all"
                Accessible.name: ToolTip.text
                focusPolicy: Qt.TabFocus
                FocusRing { targetRadius: width / 2 }
                contentItem: Text { text: wl.allSelected ? "deselect" : "select_all"; font.family: Theme.iconFont; font.pixelSize: 24; color: Theme.textPrimary; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                onClicked: wl.toggleAll()
            }
            ToolButton {
                objectName: "moreButton"
                visible: !wl.selectionMode
                Accessible.name: "More options"
                Accessible.role: Accessible.ButtonMenu
                focusPolicy: Qt.TabFocus
                FocusRing { targetRadius: width / 2 }
                contentItem: Text { text: "more_vert"; font.family: Theme.iconFont; font.pixelSize: 24; color: Theme.textPrimary; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                onClicked: moreMenu.open()
                Menu {
                    id: moreMenu
                    y: parent.height
                    MenuItem { text: "Select items"; onTriggered: wl.enterSelection() }
                    MenuItem { text: "Refresh"; onTriggered: wl.refresh() }
                }
            }
        }
    }

    Column {
        anchors.centerIn: parent
        visible: wl.loading
        spacing: 16
        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: wl.loading; Material.accent: Theme.accent }
        Text { text: "Loading your watchlist..."; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 14 }
    }

    Column {
        objectName: "errorState"
        anchors.centerIn: parent
        visible: !wl.loading && wl.failed && wl.count === 0
        spacing: 12
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "wifi_off"; font.family: Theme.iconFont; font.pixelSize: 72; color: Theme.textSecondary }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Couldn't load your watchlist"; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 20; font.bold: true }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Retry"
            focus: !wl.loading && wl.failed && wl.count === 0
            Material.background: Theme.accent
            Material.foreground: Theme.textPrimary
            onClicked: wl.refresh()
            focusPolicy: Qt.TabFocus
            FocusRing { targetRadius: 4 }
        }
    }

    Column {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: !wl.loading && !wl.failed && wl.count === 0
        spacing: 12
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 110; height: 110; radius: 55
            color: Theme.panel
            Text { anchors.centerIn: parent; text: "bookmark_border"; font.family: Theme.iconFont; font.pixelSize: 56; color: Theme.accent }
        }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Your Watchlist is Empty"; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 22; font.bold: true }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Add movies and shows to watch later"; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 14 }
        Button {
            objectName: "browseButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Browse Content"
            focus: !wl.loading && !wl.failed && wl.count === 0
            Material.background: Theme.accent
            Material.foreground: Theme.textPrimary
            onClicked: wl.browse()
            focusPolicy: Qt.TabFocus
            FocusRing { targetRadius: 4 }
        }
    }

    GridView {
        id: grid
        objectName: "watchlistGrid"
        anchors { top: bar.bottom; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        width: Math.min(parent.width, 1200)
        visible: !wl.loading && wl.count > 0
        clip: true
        // The keyboard starts on the first card once there is one.
        focus: !wl.loading && wl.count > 0
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: wl.title
        readonly property int columns: wl.columns(screen.windowWidth)
        cellWidth: (width - 40 + 16) / columns
        cellHeight: (cellWidth - 16) / 0.7 + 20
        leftMargin: 20
        header: Text {
            objectName: "watchlistHeader"
            width: grid.width
            topPadding: 16; bottomPadding: 16
            text: wl.header
            color: Theme.textPrimary
            font.family: Theme.fontFamily; font.pixelSize: 18; font.bold: true
        }
        model: wl.items
        delegate: Item {
            id: cell
            required property var modelData
            required property int index
            objectName: "watchlistCard_" + index
            width: grid.cellWidth
            height: grid.cellHeight
            readonly property bool isSelected: wl.selected.indexOf(index) >= 0
            readonly property bool isRemoving: wl.removing.indexOf(index) >= 0
            function activate() { wl.selectionMode ? wl.toggle(cell.index) : wl.open(cell.index) }

            // By keys: Enter or Space opens (in a selection, ticks), Delete removes; Tab reaches
            // the remove button.
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: cell.modelData.title
            Accessible.description: cell.modelData.spokenDescription
            Accessible.checkable: wl.selectionMode
            Accessible.checked: cell.isSelected
            Accessible.onPressAction: cell.activate()
            Keys.onReturnPressed: cell.activate()
            Keys.onEnterPressed: cell.activate()
            Keys.onSpacePressed: cell.activate()
            Keys.onDeletePressed: if (!wl.selectionMode && !cell.isRemoving) wl.remove(cell.index)
            FocusRing { target: box; shown: cell.activeFocus; targetRadius: box.radius }

            Rectangle {
                id: box
                width: grid.cellWidth - 16
                height: width / 0.7
                radius: 10
                color: Theme.panel
                clip: true
                Image {
                    id: poster
                    anchors.fill: parent
                    asynchronous: true
                    fillMode: Image.PreserveAspectCrop
                    source: cell.modelData.imageUrl !== "" ? ImageUtils.source(cell.modelData.imageUrl) : ""
                    sourceSize: Qt.size(Math.ceil(width), Math.ceil(height))
                }
                Text {
                    anchors.centerIn: parent
                    visible: poster.status !== Image.Ready
                    text: "movie"; font.family: Theme.iconFont; font.pixelSize: 40; color: Theme.textSecondary
                }
                Rectangle {
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    height: parent.height * 0.4
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: "transparent" }
                        GradientStop { position: 1.0; color: Theme.alpha(Theme.background, 0.9) }
                    }
                }
                Text {
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 10 }
                    text: cell.modelData.title
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily; font.pixelSize: 14; font.weight: Font.DemiBold
                    wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: wl.open(cell.index)
                    onPressAndHold: if (!wl.selectionMode) wl.enterSelection(cell.index)
                }
                VJRibbonWidget {
                    visible: !wl.selectionMode && cell.modelData.vjName !== ""
                    vjName: cell.modelData.vjName
                    fontSize: 10
                }
                Rectangle {
                    visible: !wl.selectionMode
                    anchors.centerIn: parent
                    width: 52; height: 52; radius: 26
                    color: Theme.accent; opacity: 0.9
                    Text { anchors.centerIn: parent; text: "play_arrow"; font.family: Theme.iconFont; font.pixelSize: 32; color: Theme.textPrimary }
                    MouseArea { anchors.fill: parent; onClicked: wl.open(cell.index) }
                }
                RoundIconButton {
                    objectName: "removeButton"
                    visible: !wl.selectionMode
                    enabled: !cell.isRemoving
                    anchors { top: parent.top; right: parent.right; margins: 6 }
                    diameter: 34
                    fill: Theme.scrim
                    glyph: cell.isRemoving ? "" : "bookmark_remove"
                    glyphSize: 20
                    Accessible.name: "Remove from Watchlist"
                    Accessible.description: cell.modelData.title
                    onClicked: wl.remove(cell.index)
                    BusyIndicator { anchors.centerIn: parent; width: 24; height: 24; visible: cell.isRemoving; running: visible; Material.accent: Theme.accent }
                }
                Rectangle {
                    visible: wl.selectionMode && cell.isSelected
                    anchors.fill: parent
                    radius: 10
                    color: Theme.alpha(Theme.accent, 0.25)
                    border.width: 3
                    border.color: Theme.accent
                }
                Rectangle {
                    objectName: "checkToggle"
                    visible: wl.selectionMode
                    anchors { top: parent.top; left: parent.left; margins: 8 }
                    width: 28; height: 28; radius: 14
                    color: cell.isSelected ? Theme.accent : Theme.scrim
                    border.width: 2; border.color: Theme.textPrimary
                    Text { anchors.centerIn: parent; visible: cell.isSelected; text: "check"; font.family: Theme.iconFont; font.pixelSize: 18; color: Theme.textPrimary }
                    MouseArea { anchors.fill: parent; onClicked: wl.toggle(cell.index) }
                }
            }
        }
    }
}
