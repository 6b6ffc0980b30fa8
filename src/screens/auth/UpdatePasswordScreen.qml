import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Navri

// Changes the signed-in user's password (from account management). With an access token it
// uses the reset wording and has no way back.
Item {
    id: screen
    objectName: "UpdatePasswordScreen"

    property var accessToken: null

    UpdatePasswordScreenController {
        id: controller
        accessToken: screen.accessToken
    }
    PasswordScreenStyle { id: screenStyle }

    readonly property real margin: ResponsiveUtils.isDesktop(width) ? 40 : 24

    Rectangle { anchors.fill: parent; color: Theme.background }

    ToolButton {
        objectName: "backButton"
        visible: !controller.resetWording
        z: 1
        anchors { left: parent.left; top: parent.top; margins: 8 }
        Accessible.name: "Back"
        contentItem: Text {
            text: "arrow_back"
            font.family: Theme.iconFont
            font.pixelSize: 24
            color: Theme.textPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: controller.cancel()
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 96)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(400, flick.width - 2 * screen.margin)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(56, (flick.height - implicitHeight) / 2)
            spacing: 0

            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "password"
                font.family: Theme.iconFont
                font.pixelSize: screenStyle.size(72, 90)
                color: Theme.accentText
                Accessible.ignored: true
            }
            Text {
                objectName: "title"
                Layout.fillWidth: true
                Layout.topMargin: 14
                horizontalAlignment: Text.AlignHCenter
                text: controller.title
                color: Theme.emphasisText
                font.pixelSize: screenStyle.size(28, 32)
                font.weight: Font.Bold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "subtitle"
                Layout.fillWidth: true
                Layout.topMargin: 10
                horizontalAlignment: Text.AlignHCenter
                text: controller.subtitle
                color: Theme.textSecondary
                font.pixelSize: screenStyle.size(15, 18)
                wrapMode: Text.Wrap
            }
            PasswordForm {
                Layout.fillWidth: true
                Layout.topMargin: 24
                controller: controller
                buttonText: "Update Password"
                style: screenStyle
                onSubmit: (password, confirmation) => controller.updatePassword(password, confirmation)
            }
            Button {
                objectName: "cancelButton"
                visible: !controller.resetWording
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 6
                flat: true
                enabled: !controller.saving
                text: "Cancel"
                font.capitalization: Font.MixedCase
                font.pixelSize: screenStyle.size(14, 17)
                Material.foreground: Theme.textSecondary
                onClicked: controller.cancel()
            }
        }
    }
}
