import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// Poster card of a continue-watching item: picture with progress bar and "RESUME" badge, the VJ
// ribbon, the display title under it. The refresh key renews the picture request after a
// reconnection.
Item {
    id: card
    property var item: ({})
    property string refreshKey: ""
    signal tapped()
    width: 140
    height: 220 + 8 + titleText.height
    readonly property string imageUrl: item.bestThumbnailUrl ? item.bestThumbnailUrl : ""
    property string shownUrl: imageUrl
    onRefreshKeyChanged: if (image.status === Image.Error) { shownUrl = ""; shownUrl = Qt.binding(() => imageUrl) }
    readonly property string progressText: ContinueWatchingHelper.progressText(item.progress || 0)

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: item.displayTitle || ""
    Accessible.description: [item.vjName || "", progressText].filter(t => t !== "").join(", ")
    Accessible.onPressAction: card.tapped()
    Keys.onReturnPressed: card.tapped()
    Keys.onEnterPressed: card.tapped()
    Keys.onSpacePressed: card.tapped()

    Item {
        id: frame
        width: 140
        height: 220
        clip: true

        Rectangle { anchors.fill: parent; color: Theme.panel; radius: 8 }
        Image {
            id: image
            anchors.fill: parent
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            source: card.shownUrl !== "" ? ImageUtils.source(card.shownUrl) : ""
            sourceSize: Qt.size(140, 220)
        }
        BusyIndicator {
            anchors.centerIn: parent
            width: 28; height: 28
            running: visible
            visible: image.status === Image.Loading
            Material.accent: Theme.accent
        }
        Column {
            anchors.centerIn: parent
            visible: image.status === Image.Error
            spacing: 4
            Text { anchors.horizontalCenter: parent.horizontalCenter; text: "wifi_off"; font.family: Theme.iconFont; font.pixelSize: 28; color: Theme.textSecondary }
            Text { anchors.horizontalCenter: parent.horizontalCenter; horizontalAlignment: Text.AlignHCenter; text: "No internet\nconnection"; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 11 }
        }

        VJRibbonWidget {
            visible: (card.item.vjName || "") !== ""
            vjName: card.item.vjName || ""
            fontSize: 9
        }

        Rectangle {
            objectName: "resumeBadge"
            anchors { top: parent.top; right: parent.right; margins: 6 }
            width: badgeRow.width + 10; height: 20; radius: 4
            color: Theme.scrim
            Row {
                id: badgeRow
                anchors.centerIn: parent
                spacing: 2
                Text { text: "play_arrow"; font.family: Theme.iconFont; font.pixelSize: 13; color: Theme.accent; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "RESUME"; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 9; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
            }
        }

        Rectangle {
            objectName: "progressTrack"
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 4
            color: Theme.scrim
            Accessible.role: Accessible.ProgressBar
            Accessible.name: card.progressText
            Rectangle {
                objectName: "progressBar"
                width: parent.width * Math.max(0, Math.min(1, card.item.progress || 0))
                height: parent.height
                color: Theme.accent
            }
        }
    }

    FocusRing { target: frame; shown: card.activeFocus; targetRadius: 8; gap: 2 }

    Text {
        id: titleText
        objectName: "cardTitle"
        anchors { top: frame.bottom; topMargin: 8; left: parent.left; right: parent.right }
        text: card.item.displayTitle || ""
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tapped()
    }
}
