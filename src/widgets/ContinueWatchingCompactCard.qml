import QtQuick
import Navri

// One row of the continue-watching list page: thumbnail, title, subtitle, progress, play and
// remove icons. By keys: Enter or Space resumes, Delete removes; Tab reaches the remove button.
Rectangle {
    id: card
    property var item: ({})
    property string refreshKey: ""
    signal tapped()
    signal removeClicked()
    height: 77
    radius: 8
    color: mouse.containsMouse ? Theme.panelHover : Theme.panel
    readonly property string imageUrl: item.bestThumbnailUrl ? item.bestThumbnailUrl : ""
    property string shownUrl: imageUrl
    onRefreshKeyChanged: if (thumb.status === Image.Error) { shownUrl = ""; shownUrl = Qt.binding(() => imageUrl) }
    readonly property string progressText: ContinueWatchingHelper.progressText(item.progress || 0)

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: item.displayTitle || ""
    Accessible.description: [item.subtitle || "", progressText].filter(t => t !== "").join(", ")
    Accessible.onPressAction: card.tapped()
    Keys.onReturnPressed: card.tapped()
    Keys.onEnterPressed: card.tapped()
    Keys.onSpacePressed: card.tapped()
    Keys.onDeletePressed: card.removeClicked()
    FocusRing { targetRadius: card.radius }

    MouseArea { id: mouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: card.tapped() }

    Rectangle {
        id: thumbBox
        x: 16; anchors.verticalCenter: parent.verticalCenter
        width: 80; height: 45; radius: 4
        color: Theme.background
        clip: true
        Image {
            id: thumb
            anchors.fill: parent
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            source: card.shownUrl !== "" ? ImageUtils.source(card.shownUrl) : ""
            sourceSize: Qt.size(160, 90)
        }
        Column {
            anchors.centerIn: parent
            visible: thumb.status === Image.Error
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: "wifi_off"; font.family: Theme.iconFont; font.pixelSize: 16; color: Theme.textSecondary }
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Offline"; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 9 }
        }
    }

    Column {
        anchors { left: thumbBox.right; leftMargin: 14; right: icons.left; rightMargin: 14; verticalCenter: parent.verticalCenter }
        spacing: 4
        Text {
            objectName: "compactTitle"
            width: parent.width
            text: card.item.displayTitle || ""
            color: Theme.textPrimary
            font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.DemiBold
            elide: Text.ElideRight; maximumLineCount: 1
        }
        Text {
            objectName: "compactSubtitle"
            width: parent.width
            text: card.item.subtitle || ""
            color: Theme.textSecondary
            font.family: Theme.fontFamily; font.pixelSize: 12
            elide: Text.ElideRight; maximumLineCount: 1
        }
        Rectangle {
            width: parent.width; height: 3; radius: 1.5
            color: Theme.outline
            Accessible.role: Accessible.ProgressBar
            Accessible.name: card.progressText
            Rectangle { width: parent.width * Math.max(0, Math.min(1, card.item.progress || 0)); height: parent.height; radius: 1.5; color: Theme.accent }
        }
    }

    Row {
        id: icons
        anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
        spacing: 6
        Text { text: "play_circle_filled"; font.family: Theme.iconFont; font.pixelSize: 30; color: Theme.accent; anchors.verticalCenter: parent.verticalCenter }
        RoundIconButton {
            objectName: "removeButton"
            anchors.verticalCenter: parent.verticalCenter
            diameter: 32
            glyph: "close"
            glyphSize: 20
            glyphColor: Theme.textSecondary
            hoverFill: Theme.outline
            Accessible.name: "Remove"
            Accessible.description: card.item.displayTitle || ""
            onClicked: card.removeClicked()
        }
    }
}
