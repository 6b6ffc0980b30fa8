import QtQuick
import QtQuick.Controls
import Navri

// Shows the messenger's snack bars at the bottom of the window, one at a time.
Item {
    id: host
    height: bar.visible ? bar.height + 24 : 0

    property int currentId: 0

    Rectangle {
        id: bar
        objectName: "snackBar"
        property string text: ""
        property string actionLabel: ""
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
            spacing: 16
            Text {
                id: label
                text: bar.text
                color: "white"
                font.pixelSize: 14
                wrapMode: Text.Wrap
                width: Math.min(implicitWidth, host.width - 200)
                anchors.verticalCenter: parent.verticalCenter
            }
            Button {
                visible: bar.actionLabel !== ""
                text: bar.actionLabel
                flat: true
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

    function show(id, text, color, durationMs, actionLabel) {
        host.currentId = id
        bar.text = text
        bar.color = color
        bar.actionLabel = actionLabel
        bar.opacity = 1
        hideTimer.interval = durationMs
        hideTimer.restart()
    }

    Connections {
        target: Messenger
        function onSnackBarRequested(id, text, color, durationMs, actionLabel) {
            host.currentId = id
            bar.text = text
            bar.color = color
            bar.actionLabel = actionLabel
            bar.opacity = 1
            hideTimer.interval = durationMs
            hideTimer.restart()
        }
        function onSnackBarHideRequested() {
            bar.opacity = 0
        }
    }
}
