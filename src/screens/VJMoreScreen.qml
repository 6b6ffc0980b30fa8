import QtQuick
import QtQuick.Controls
import Navri

// One VJ's titles: search, "All" / "Movies" / "Series" chips and a grid of poster cards.
FocusScope {
    id: screen
    objectName: "VJMoreScreen"
    property string screenName: "VJMoreScreen"
    property string vjName: ""
    property var movies: []
    property var series: []
    focus: true

    VJMoreScreenController {
        id: controller
        vjName: screen.vjName
        movies: screen.movies
        series: screen.series
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    ScreenTitleBar {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: controller.vjName
        subtitle: controller.countText
    }

    SearchField {
        id: search
        anchors { left: parent.left; right: parent.right; top: bar.bottom; margins: 20 }
        placeholder: controller.searchHint
        onTextChanged: controller.searchText = text
        focus: true
    }

    Row {
        id: chips
        anchors { left: parent.left; top: search.bottom; leftMargin: 20; topMargin: 12 }
        spacing: 10
        Accessible.role: Accessible.Grouping
        Accessible.name: "Show"
        Repeater {
            model: ["All", "Movies", "Series"]
            delegate: Rectangle {
                required property string modelData
                required property int index
                readonly property bool selected: controller.filter === modelData
                objectName: "chip_" + modelData
                height: 34
                width: chipText.implicitWidth + 28
                radius: 17
                color: selected ? Theme.accent : Theme.panel
                border.width: 1
                border.color: selected ? Theme.accent : Theme.outline
                activeFocusOnTab: true
                Accessible.role: Accessible.RadioButton
                Accessible.name: controller.chipLabels[index]
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: controller.filter = modelData
                Keys.onReturnPressed: controller.filter = modelData
                Keys.onEnterPressed: controller.filter = modelData
                Keys.onSpacePressed: controller.filter = modelData
                FocusRing { targetRadius: parent.radius }
                Text {
                    id: chipText
                    anchors.centerIn: parent
                    text: controller.chipLabels[index]
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: parent.selected ? Font.DemiBold : Font.Normal
                }
                MouseArea { anchors.fill: parent; cursorShape: Qt.PointingHandCursor; onClicked: controller.filter = parent.modelData }
            }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 10
        visible: controller.shown.count === 0
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "search_off"; font.family: Theme.iconFont; font.pixelSize: 64; color: Theme.textDisabled }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "No content found"; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 20; font.bold: true }
        Text { anchors.horizontalCenter: parent.horizontalCenter; visible: controller.searchText !== ""; text: "Try adjusting your search terms"; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 14 }
    }

    GridView {
        id: grid
        anchors { left: parent.left; right: parent.right; top: chips.bottom; bottom: parent.bottom; margins: 20; topMargin: 12 }
        visible: controller.shown.count > 0
        clip: true
        model: controller.shown
        readonly property int columns: controller.columns(screen.width)
        cellWidth: Math.floor(width / columns)
        cellHeight: cellWidth / 0.65
        keyNavigationEnabled: true
        activeFocusOnTab: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: controller.vjName
        delegate: FocusScope {
            width: grid.cellWidth
            height: grid.cellHeight
            MovieCardWidget {
                objectName: "vjTitle_" + index
                focus: true
                anchors.horizontalCenter: parent.horizontalCenter
                record: model.record
                nominalWidth: Math.min(160, grid.cellWidth - 16)
                nominalHeight: nominalWidth * 1.5
                onTapped: controller.open(index)
            }
        }
    }
}
