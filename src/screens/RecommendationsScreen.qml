import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// Twenty titles picked at random from the catalogue.
FocusScope {
    id: screen
    objectName: "RecommendationsScreen"
    property string screenName: "RecommendationsScreen"
    readonly property real windowWidth: Window.width > 0 ? Window.width : width
    focus: true

    RecommendationsScreenController { id: controller }

    Rectangle { anchors.fill: parent; color: Theme.background }

    ScreenTitleBar {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: "Recommendations"
        icon: "recommend"
        centered: true
        fontSize: Theme.textSize(22, 26)
    }

    Column {
        anchors.centerIn: parent
        spacing: 14
        visible: controller.state === "loading"
        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible; Material.accent: Theme.accentText }
        Text { text: "Loading recommendations..."; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: Theme.textSize(16, 20) }
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(480, parent.width - 40)
        spacing: 14
        visible: controller.state === "error"
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "error_outline"; font.family: Theme.iconFont; font.pixelSize: Theme.textSize(64, 80); color: Theme.accentText }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Oops! Something went wrong"; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: Theme.textSize(20, 24); font.bold: true }
        Text {
            objectName: "recommendationsError"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: controller.errorMessage !== "" ? controller.errorMessage : "An unexpected error occurred"
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.textSize(15, 18)
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            enabled: !controller.retrying
            focus: controller.state === "error"
            focusPolicy: Qt.TabFocus
            Accessible.name: controller.retrying ? "Retrying..." : "Try Again"
            onClicked: controller.retry()
            FocusRing { targetRadius: 8 }
            contentItem: Row {
                spacing: 8
                BusyIndicator { visible: controller.retrying; running: visible; width: 18; height: 18; Material.accent: Theme.onAccentText }
                Text { visible: !controller.retrying; text: "refresh"; font.family: Theme.iconFont; font.pixelSize: 20; color: Theme.onAccentText }
                Text { text: controller.retrying ? "Retrying..." : "Try Again"; color: Theme.onAccentText; font.family: Theme.fontFamily; font.pixelSize: 15; font.bold: true }
            }
            background: Rectangle { radius: 8; color: parent.enabled ? Theme.accentText : Theme.textDisabled }
        }
    }

    Column {
        anchors.centerIn: parent
        spacing: 14
        visible: controller.state === "empty"
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "movie"; font.family: Theme.iconFont; font.pixelSize: 64; color: Theme.accentText }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "No Recommendations Yet"; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 20; font.bold: true }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Start rating movies to get personalized recommendations!"; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 15 }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Refresh"
            focus: controller.state === "empty"
            focusPolicy: Qt.TabFocus
            onClicked: controller.retry()
            FocusRing { targetRadius: 4 }
        }
    }

    GridView {
        id: grid
        objectName: "recommendationsGrid"
        anchors { top: bar.bottom; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter; topMargin: 20 }
        width: Math.min(parent.width - 40, ResponsiveUtils.getMaxContentWidth(screen.windowWidth))
        visible: controller.state === "ready"
        clip: true
        model: controller.items
        readonly property int columns: ResponsiveUtils.isDesktop(screen.windowWidth) ? 4 : 2
        readonly property real ratio: ResponsiveUtils.isDesktop(screen.windowWidth) ? 0.65 : 0.68
        cellWidth: Math.floor(width / columns)
        cellHeight: Math.max(cellWidth / ratio, 300)
        keyNavigationEnabled: true
        activeFocusOnTab: true
        // The keyboard starts on the first card once there is one.
        focus: controller.state === "ready"
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: "Recommendations"
        delegate: FocusScope {
            width: grid.cellWidth
            height: grid.cellHeight
            MovieCardWidget {
                objectName: "recommendation_" + index
                focus: true
                anchors.horizontalCenter: parent.horizontalCenter
                record: model.record
                nominalWidth: 160
                nominalHeight: 240
                onTapped: controller.open(index)
            }
        }
    }
}
