import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// The update-required screen: an update tile, the title, the explanation, "Update Now" and the
// running version. The back action is refused.
FocusScope {
    id: screen
    objectName: "UpdateRequiredScreen"
    property string screenName: "UpdateRequiredScreen"
    focus: true

    UpdateRequiredScreenController { id: controller }

    Rectangle { anchors.fill: parent; color: Theme.background }

    // Claiming the back keys here makes them ambiguous with the window's own Back shortcut, so
    // neither pops this screen.
    Shortcut {
        sequences: ["Alt+Left", "Back"]
        onActivated: {}
    }
    Keys.onEscapePressed: (event) => { event.accepted = true }
    // Backspace (and any other way back through the window) is refused too.
    function handleBack() { return true }

    Column {
        anchors.centerIn: parent
        width: Math.min(420, screen.width - 48)
        spacing: 24

        Rectangle {
            width: 96; height: 96; radius: 24
            color: Theme.accent
            anchors.horizontalCenter: parent.horizontalCenter
            Text {
                anchors.centerIn: parent
                text: "system_update"
                color: Theme.textPrimary
                font.family: Theme.iconFont
                font.pixelSize: 52
            }
        }
        Text {
            objectName: "updateRequiredTitle"
            width: parent.width
            text: qsTr("Update Required")
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 28
            font.bold: true
            horizontalAlignment: Text.AlignHCenter
        }
        Text {
            width: parent.width
            text: qsTr("A new version of Navri is available with important improvements and bug fixes. Please update to continue using the app.")
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 16
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        Button {
            id: button
            objectName: "updateNowButton"
            width: parent.width
            height: 52
            enabled: !controller.updating
            onClicked: controller.updateNow()
            background: Rectangle {
                radius: 10
                color: Theme.accent
                opacity: button.enabled ? 1 : 0.6
            }
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 10
                    BusyIndicator {
                        objectName: "updatingSpinner"
                        visible: controller.updating
                        running: controller.updating
                        width: 20; height: 20
                        Material.accent: Theme.textPrimary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "updateNowLabel"
                        text: controller.updating ? qsTr("Updating...") : qsTr("Update Now")
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        font.bold: true
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
        Text {
            objectName: "currentVersion"
            width: parent.width
            text: controller.currentVersionText
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
