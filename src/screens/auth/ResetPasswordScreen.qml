import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Navri

// The reset request: an e-mail address, "Send Reset Link", then where to look for the e-mail.
Item {
    id: screen
    objectName: "ResetPasswordScreen"

    ResetPasswordScreenController { id: controller }
    PasswordScreenStyle { id: screenStyle }

    readonly property bool desktop: ResponsiveUtils.isDesktop(width)
    readonly property real margin: desktop ? 40 : 24

    AuthBackground { anchors.fill: parent }

    ToolButton {
        id: backButton
        objectName: "backButton"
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
        onClicked: controller.close()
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
                objectName: "headerIcon"
                Layout.alignment: Qt.AlignHCenter
                text: controller.emailSent ? "mark_email_read" : "lock_reset"
                font.family: Theme.iconFont
                font.pixelSize: screenStyle.size(80, 100)
                color: Theme.accentText
                Accessible.ignored: true
            }
            Text {
                objectName: "title"
                Layout.fillWidth: true
                Layout.topMargin: 16
                horizontalAlignment: Text.AlignHCenter
                text: controller.title
                color: Theme.emphasisText
                font.pixelSize: screenStyle.size(32, 36)
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "subtitle"
                Layout.fillWidth: true
                Layout.topMargin: 12
                horizontalAlignment: Text.AlignHCenter
                text: controller.subtitle
                color: Theme.textSecondary
                font.pixelSize: screenStyle.size(15, 18)
                wrapMode: Text.Wrap
                lineHeight: 1.2
            }

            AuthTextField {
                id: email
                objectName: "emailField"
                visible: !controller.emailSent
                Layout.fillWidth: true
                Layout.topMargin: 28
                placeholderText: "Enter your email address"
                Accessible.name: "Email"
                icon: "email"
                accentColor: Theme.accentText
                font.pixelSize: screenStyle.size(15, 18)
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                enabled: !controller.loading
                focus: true
                KeyNavigation.tab: sendButton
                onAccepted: controller.sendResetLink(text)
            }
            Text {
                objectName: "emailError"
                visible: !controller.emailSent && text !== ""
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.leftMargin: 12
                text: controller.emailError
                color: Theme.failure
                font.pixelSize: screenStyle.size(12, 15)
            }

            AuthNoticeBox {
                objectName: "errorBox"
                Layout.fillWidth: true
                Layout.topMargin: 16
                text: controller.errorText
                textSize: screenStyle.size(14, 17)
            }
            AuthNoticeBox {
                objectName: "successBox"
                Layout.fillWidth: true
                Layout.topMargin: 16
                success: true
                text: controller.successText
                textSize: screenStyle.size(14, 17)
            }

            PasswordPrimaryButton {
                id: sendButton
                objectName: "sendButton"
                visible: !controller.emailSent
                Layout.fillWidth: true
                Layout.topMargin: 22
                text: "Send Reset Link"
                busy: controller.loading
                style: screenStyle
                onClicked: controller.sendResetLink(email.text)
            }
            Button {
                objectName: "backToSignInLink"
                visible: !controller.emailSent
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 6
                flat: true
                enabled: !controller.loading
                text: "Back to Sign In"
                font.capitalization: Font.MixedCase
                font.pixelSize: screenStyle.size(14, 17)
                Material.foreground: Theme.accentText
                onClicked: controller.close()
            }

            PasswordPrimaryButton {
                objectName: "backToSignInButton"
                visible: controller.emailSent
                Layout.fillWidth: true
                Layout.topMargin: 22
                text: "Back to Sign In"
                style: screenStyle
                onClicked: controller.close()
            }
            Button {
                objectName: "sendAgainLink"
                visible: controller.emailSent
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 6
                flat: true
                text: "Didn't receive the email? Send again"
                font.capitalization: Font.MixedCase
                font.pixelSize: screenStyle.size(14, 17)
                Material.foreground: Theme.accentText
                onClicked: controller.sendAgain()
            }

            Rectangle {
                objectName: "helpBox"
                Layout.fillWidth: true
                Layout.topMargin: 28
                implicitHeight: helpColumn.implicitHeight + 28
                radius: 10
                color: Theme.panel
                border.color: Theme.outline
                ColumnLayout {
                    id: helpColumn
                    anchors { fill: parent; margins: 14 }
                    spacing: 8
                    RowLayout {
                        spacing: 8
                        Text { text: "help_outline"; font.family: Theme.iconFont; font.pixelSize: 20; color: Theme.accentText }
                        Text {
                            text: "Need Help?"
                            color: Theme.textPrimary
                            font.pixelSize: screenStyle.size(15, 18)
                            font.weight: Font.DemiBold
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: controller.helpText
                        color: Theme.textSecondary
                        font.pixelSize: screenStyle.size(13, 16)
                        wrapMode: Text.Wrap
                        lineHeight: 1.3
                    }
                }
            }
        }
    }

    StackView.onActivated: email.forceActiveFocus()
}
