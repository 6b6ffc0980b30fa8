import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// Shows the messenger's snack bars at the bottom of the window, one at a time: an optional icon,
// the text (white unless the bar asks for another colour, e.g. black on a high-contrast yellow
// bar) and at most one action.
Item {
    id: host
    height: bar.visible ? bar.height + 24 : 0

    property int currentId: 0

    Rectangle {
        id: bar
        objectName: "snackBar"
        property string text: ""
        property string actionLabel: ""
        property string icon: ""
        property color textColor: Theme.textPrimary
        property color iconColor: Theme.textPrimary
        property color actionColor: Theme.textPrimary
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(host.width - 32, Math.max(360, row.implicitWidth + 32))
        height: Math.max(48, row.implicitHeight + 24)
        radius: 6
        visible: opacity > 0
        opacity: 0
        Behavior on opacity { NumberAnimation { duration: 180 } }

        Row {
            id: row
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 16
            spacing: 12
            Text {
                objectName: "snackBarIcon"
                visible: bar.icon !== ""
                text: bar.icon
                color: bar.iconColor
                font.family: Theme.iconFont
                font.pixelSize: 20
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                objectName: "snackBarText"
                text: bar.text
                color: bar.textColor
                font.family: Theme.fontFamily
                font.pixelSize: 14
                wrapMode: Text.Wrap
                width: Math.min(implicitWidth, host.width - 200)
                anchors.verticalCenter: parent.verticalCenter
            }
            Button {
                visible: bar.actionLabel !== ""
                text: bar.actionLabel
                flat: true
                Material.foreground: bar.actionColor
                anchors.verticalCenter: parent.verticalCenter
                onClicked: {
                    Messenger.triggerSnackBarAction(host.currentId)
                    bar.opacity = 0
                }
            }
        }
    }

    Timer {
        id: hideTimer
        onTriggered: bar.opacity = 0
    }

    // style: "icon", "iconColor", "textColor", "actionColor" (colours as texts, "" when unset).
    function show(id, text, color, durationMs, actionLabel, style) {
        const s = style || {}
        host.currentId = id
        bar.text = text
        bar.color = color
        bar.actionLabel = actionLabel
        bar.icon = s.icon || ""
        bar.textColor = s.textColor || Theme.textPrimary
        bar.iconColor = s.iconColor || bar.textColor
        bar.actionColor = s.actionColor || bar.textColor
        bar.opacity = 1
        hideTimer.interval = durationMs
        hideTimer.restart()
    }

    Connections {
        target: Messenger
        function onSnackBarRequested(id, text, color, durationMs, actionLabel, style) {
            host.show(id, text, color, durationMs, actionLabel, style)
        }
        function onSnackBarHideRequested() {
            bar.opacity = 0
        }
    }
}
