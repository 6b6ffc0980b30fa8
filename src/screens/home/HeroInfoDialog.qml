import QtQuick
import QtQuick.Controls
import Navri

// The hero's information dialog: title with the VJ badge, the synopsis, "Close" and "Watch Now".
Popup {
    id: dialog
    property var record: ({})
    signal watchNow()
    objectName: "heroInfoDialog"
    parent: Overlay.overlay
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(560, (parent ? parent.width : 600) - 48)
    padding: 24
    Overlay.modal: Rectangle { color: Theme.scrim }

    background: Rectangle { radius: 16; color: Theme.panel }

    contentItem: Column {
        spacing: 16
        Flow {
            width: parent.width
            spacing: 10
            Text {
                text: CardHelper.title(dialog.record)
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 20
                font.bold: true
                wrapMode: Text.WordWrap
                width: Math.min(implicitWidth, parent.width)
            }
            Rectangle {
                visible: CardHelper.vjName(dialog.record) !== ""
                width: badge.implicitWidth + 16
                height: badge.implicitHeight + 6
                radius: 12
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: Theme.ribbonStart }
                    GradientStop { position: 1.0; color: Theme.ribbonEnd }
                }
                Text {
                    id: badge
                    anchors.centerIn: parent
                    text: CardHelper.vjName(dialog.record)
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.bold: true
                }
            }
        }
        ScrollView {
            width: parent.width
            height: Math.min(body.implicitHeight, 260)
            clip: true
            Text {
                id: body
                width: dialog.availableWidth
                text: CardHelper.synopsis(dialog.record, "No description available.")
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 16
                lineHeight: 1.5
                wrapMode: Text.WordWrap
            }
        }
        Row {
            anchors.right: parent.right
            spacing: 12
            Button {
                text: "Close"
                flat: true
                onClicked: dialog.close()
            }
            Button {
                id: watch
                text: "Watch Now"
                onClicked: { dialog.close(); dialog.watchNow() }
                contentItem: Text { text: watch.text; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 15; font.bold: true; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                background: Rectangle { radius: 8; color: watch.hovered ? Theme.glow : Theme.accent }
            }
        }
    }
}
