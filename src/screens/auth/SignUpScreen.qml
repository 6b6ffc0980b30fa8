import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Navri

// Sign-up: e-mail, password and its confirmation.
Item {
    id: screen
    objectName: "SignUpScreen"

    SignUpScreenController { id: controller }

    AuthBackground { anchors.fill: parent }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, form.implicitHeight + 40)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form
            width: Math.min(400, flick.width - 64)
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(20, (flick.height - implicitHeight) / 2)
            spacing: 0

            Image {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 80; Layout.preferredHeight: 80
                source: "qrc:/assets/images/android-chrome-512x512.png"
                sourceSize: Qt.size(160, 160)
                mipmap: true
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                horizontalAlignment: Text.AlignHCenter
                text: "Entertainment at its\npeak"
                color: Theme.textSecondary
                font.pixelSize: 13
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 24
                horizontalAlignment: Text.AlignHCenter
                text: "Sign Up to Your\nAccount"
                color: Theme.textPrimary
                font.pixelSize: 28
                font.weight: Font.Light
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 10
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "with this application, you can watch your\nbroadcasts using the link you receive ip tv\nservice"
                color: Theme.textSecondary
                font.pixelSize: 14
                lineHeight: 1.2
            }

            AuthTextField {
                id: email
                objectName: "emailField"
                Layout.fillWidth: true
                Layout.topMargin: 24
                placeholderText: "Email"
                Accessible.name: placeholderText
                icon: "mail"
                focus: true
                KeyNavigation.tab: password
                onAccepted: password.forceActiveFocus()
            }
            AuthTextField {
                id: password
                objectName: "passwordField"
                Layout.fillWidth: true
                Layout.topMargin: 14
                placeholderText: "Password"
                Accessible.name: placeholderText
                icon: "lock"
                secret: true
                hidden: controller.passwordHidden
                onToggleHidden: controller.togglePasswordHidden()
                KeyNavigation.tab: confirmation
                onAccepted: confirmation.forceActiveFocus()
            }
            AuthTextField {
                id: confirmation
                objectName: "confirmationField"
                Layout.fillWidth: true
                Layout.topMargin: 14
                placeholderText: "Confirm Password"
                Accessible.name: placeholderText
                icon: "lock"
                secret: true
                hidden: controller.confirmationHidden
                onToggleHidden: controller.toggleConfirmationHidden()
                KeyNavigation.tab: signUpButton
                onAccepted: controller.signUp(email.text, password.text, confirmation.text)
            }

            Text {
                objectName: "errorText"
                visible: controller.errorText !== ""
                Layout.fillWidth: true
                Layout.topMargin: 14
                text: controller.errorText
                color: Theme.accent
                wrapMode: Text.Wrap
                font.pixelSize: 14
            }
            Text {
                objectName: "successText"
                visible: controller.successText !== ""
                Layout.fillWidth: true
                Layout.topMargin: 14
                text: controller.successText
                color: Theme.success
                wrapMode: Text.Wrap
                font.pixelSize: 14
            }

            BusyIndicator {
                visible: controller.busy
                running: visible
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 20
                Material.accent: Theme.accent
            }
            Button {
                id: signUpButton
                objectName: "signUpButton"
                visible: !controller.busy
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.preferredHeight: 52
                text: "Sign Up"
                font.capitalization: Font.MixedCase
                font.pixelSize: 17
                font.weight: Font.DemiBold
                onClicked: controller.signUp(email.text, password.text, confirmation.text)
                Keys.onReturnPressed: clicked()
                background: Rectangle {
                    radius: 12
                    color: signUpButton.down ? Theme.accentPressed : (signUpButton.hovered ? Theme.accentHover : Theme.accent)
                    border.width: signUpButton.visualFocus ? 2 : 0
                    border.color: Theme.textPrimary
                }
                contentItem: Text {
                    text: signUpButton.text; font: signUpButton.font; color: Theme.textPrimary
                    horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                }
            }
            Button {
                objectName: "signInLink"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                flat: true
                text: "Already have an account? Sign In"
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.textPrimary
                onClicked: controller.backToSignIn()
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: controller.versionLine
                color: Theme.textFaint
                font.pixelSize: 12
            }
        }
    }

    Keys.onEscapePressed: controller.backToSignIn()
    StackView.onActivated: email.forceActiveFocus()
    Component.onCompleted: email.forceActiveFocus()
}
