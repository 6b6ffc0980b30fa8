import QtQuick
import QtQuick.Controls
import Navri

// A home row's full list: search field, count line, and a grid of pictures.
FocusScope {
    id: screen
    objectName: "MoreMoviesScreen"
    property string screenName: "MoreMoviesScreen"
    property string title: ""
    property var records: []
    property bool isSeries: false
    readonly property real windowWidth: Window.width > 0 ? Window.width : width
    focus: true

    MoreMoviesScreenController {
        id: controller
        title: screen.title
        isSeries: screen.isSeries
        records: screen.records
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    ScreenTitleBar {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: screen.title
        fontSize: ResponsiveUtils.getFontSize(screen.windowWidth)
    }

    Item {
        id: body
        anchors { top: bar.bottom; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        width: Math.min(parent.width, ResponsiveUtils.getMaxContentWidth(screen.windowWidth))

        SearchField {
            id: search
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 20 }
            placeholder: controller.searchHint
            onTextChanged: controller.searchText = text
            focus: true
            KeyNavigation.down: grid
        }
        Text {
            id: countLine
            objectName: "countLine"
            anchors { left: parent.left; top: search.bottom; leftMargin: 20; topMargin: 12 }
            text: controller.countLine
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }

        Column {
            anchors.centerIn: parent
            spacing: 10
            visible: controller.shown.count === 0
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: "search_off"; font.family: Theme.iconFont; font.pixelSize: 64; color: Theme.textDisabled }
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: controller.emptyTitle; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 20; font.bold: true }
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Try adjusting your search terms"; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 14 }
        }

        GridView {
            id: grid
            objectName: "moreGrid"
            anchors { left: parent.left; right: parent.right; top: countLine.bottom; bottom: parent.bottom; margins: 20; topMargin: 12 }
            visible: controller.shown.count > 0
            clip: true
            model: controller.shown
            readonly property int columns: ResponsiveUtils.getCrossAxisCount(screen.windowWidth)
            readonly property real ratio: ResponsiveUtils.isDesktop(screen.windowWidth) ? 0.68 : 0.65
            cellWidth: Math.floor(width / columns)
            cellHeight: cellWidth / ratio
            cacheBuffer: 800
            keyNavigationEnabled: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: screen.title
            delegate: GridCell {
                objectName: "moreCell_" + index
                width: grid.cellWidth
                height: grid.cellHeight
                imageUrl: model.imageUrl
                vjName: model.vjName
                cellTitle: model.title
                description: CardHelper.spokenDescription(model.record)
                onTapped: controller.open(index)
            }
        }
    }
}
