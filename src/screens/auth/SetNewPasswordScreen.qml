import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Navri

// Opened by a recovery link: checks the link, then sets the new password. No way back; the
// choices are the form, a new reset request or sign-in.
Item {
    id: screen
    objectName: "SetNewPasswordScreen"

    // Route arguments (null when the link had none).
    property var accessToken: null
    property var refreshToken: null

    SetNewPasswordScreenController {
        id: controller
        accessToken: screen.accessToken
        refreshToken: screen.refreshToken
    }
    PasswordScreenStyle { id: screenStyle }

    readonly property real margin: ResponsiveUtils.isDesktop(width) ? 40 : 24

    AuthBackground { anchors.fill: parent }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(400, flick.width - 2 * screen.margin)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(32, (flick.height - implicitHeight) / 2)
            spacing: 0

            // Validating.
            ColumnLayout {
                objectName: "validatingState"
                visible: controller.validating
                Layout.fillWidth: true
                spacing: 16
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: parent.visible
                    Material.accent: Theme.accentText
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Validating reset link..."
                    color: Theme.textSecondary
                    font.pixelSize: screenStyle.size(15, 18)
                }
            }

            // The link cannot be used.
            ColumnLayout {
                objectName: "errorState"
                visible: !controller.validating && !controller.linkValid
                Layout.fillWidth: true
                spacing: 0
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "error_outline"
                    font.family: Theme.iconFont
                    font.pixelSize: screenStyle.size(80, 100)
                    color: Theme.failure
                    Accessible.ignored: true
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 16
                    horizontalAlignment: Text.AlignHCenter
                    text: "Invalid Reset Link"
                    color: Theme.textPrimary
                    font.pixelSize: screenStyle.size(26, 30)
                    font.weight: Font.Bold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "invalidLinkText"
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    horizontalAlignment: Text.AlignHCenter
                    text: controller.invalidLinkText
                    color: Theme.textSecondary
                    font.pixelSize: screenStyle.size(15, 18)
                    wrapMode: Text.Wrap
                }
                PasswordPrimaryButton {
                    objectName: "requestNewLinkButton"
                    Layout.fillWidth: true
                    Layout.topMargin: 28
                    text: "Request New Reset Link"
                    style: screenStyle
                    onClicked: controller.requestNewLink()
                }
                Button {
                    objectName: "backToSignInLink"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 6
                    flat: true
                    text: "Back to Sign In"
                    font.capitalization: Font.MixedCase
                    font.pixelSize: screenStyle.size(14, 17)
                    Material.foreground: Theme.accentText
                    onClicked: controller.backToSignIn()
                }
            }

            // The form.
            ColumnLayout {
                objectName: "formState"
                visible: !controller.validating && controller.linkValid
                Layout.fillWidth: true
                spacing: 0
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "lock_reset"
                    font.family: Theme.iconFont
                    font.pixelSize: screenStyle.size(72, 90)
                    color: Theme.accentText
                    Accessible.ignored: true
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 14
                    horizontalAlignment: Text.AlignHCenter
                    text: "Set New Password"
                    color: Theme.emphasisText
                    font.pixelSize: screenStyle.size(28, 32)
                    font.weight: Font.Bold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    horizontalAlignment: Text.AlignHCenter
                    text: "Please enter your new password below"
                    color: Theme.textSecondary
                    font.pixelSize: screenStyle.size(15, 18)
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "accountNotice"
                    visible: text !== ""
                    Layout.fillWidth: true
                    Layout.topMargin: 10
                    horizontalAlignment: Text.AlignHCenter
                    text: controller.accountNotice
                    color: Theme.textPrimary
                    font.pixelSize: screenStyle.size(14, 17)
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
                PasswordForm {
                    id: form
                    Layout.fillWidth: true
                    Layout.topMargin: 24
                    controller: controller
                    buttonText: "Reset Password"
                    style: screenStyle
                    onSubmit: (password, confirmation) => controller.resetPassword(password, confirmation)
                }
                Button {
                    objectName: "cancelButton"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 6
                    flat: true
                    enabled: !controller.saving
                    text: "Cancel"
                    font.capitalization: Font.MixedCase
                    font.pixelSize: screenStyle.size(14, 17)
                    Material.foreground: Theme.textSecondary
                    onClicked: controller.backToSignIn()
                }
            }
        }
    }
}
