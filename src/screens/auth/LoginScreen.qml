import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Navri

// Sign-in: e-mail and password, "Login", the forgot-password hand-off and the way to sign-up.
Item {
    id: screen
    objectName: "LoginScreen"

    LoginScreenController {
        id: controller
        onShowResetDialog: resetDialog.open()
    }

    readonly property bool desktop: ResponsiveUtils.isDesktop(width)
    readonly property real margin: desktop ? 40 : 32

    AuthBackground { anchors.fill: parent }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, form.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: form
            width: screen.desktop ? Math.min(400, flick.width - 2 * screen.margin) : flick.width - 2 * screen.margin
            anchors.horizontalCenter: parent.horizontalCenter
            y: Math.max(32, (flick.height - implicitHeight) / 2)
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
                text: "Entertainment at it's peak"
                color: Theme.textSecondary
                font.pixelSize: 13
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 28
                horizontalAlignment: Text.AlignHCenter
                text: "Log in to Your\nAccount"
                color: Theme.textPrimary
                font.pixelSize: 28
                font.weight: Font.Light
            }
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 10
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "with this application, you can watch your\nfavorite movies and shows translated by your\nfavorite VJs"
                color: Theme.textSecondary
                font.pixelSize: 14
                lineHeight: 1.2
            }

            AuthTextField {
                id: email
                objectName: "emailField"
                Layout.fillWidth: true
                Layout.topMargin: 28
                placeholderText: "Enter Your Email"
                Accessible.name: "Email"
                icon: "person"
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                focus: true
                KeyNavigation.tab: password
                onAccepted: password.forceActiveFocus()
            }
            AuthTextField {
                id: password
                objectName: "passwordField"
                Layout.fillWidth: true
                Layout.topMargin: 14
                placeholderText: "Enter Your Password"
                Accessible.name: "Password"
                icon: "lock"
                secret: true
                hidden: controller.passwordHidden
                onToggleHidden: controller.togglePasswordHidden()
                KeyNavigation.tab: loginButton
                onAccepted: controller.login(email.text, password.text)
            }

            Rectangle {
                objectName: "errorBox"
                visible: controller.errorText !== ""
                Layout.fillWidth: true
                Layout.topMargin: 14
                implicitHeight: errorLabel.implicitHeight + 20
                radius: 8
                color: Theme.alpha(Theme.failure, 0.12)
                border.color: Theme.alpha(Theme.failure, 0.4)
                Text {
                    id: errorLabel
                    objectName: "errorText"
                    anchors { fill: parent; margins: 10 }
                    text: controller.errorText
                    color: Theme.errorText
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                }
            }

            Button {
                id: loginButton
                objectName: "loginButton"
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.preferredHeight: 52
                enabled: !controller.busy
                text: "Login"
                font.capitalization: Font.MixedCase
                onClicked: controller.login(email.text, password.text)
                Keys.onReturnPressed: clicked()
                focusPolicy: Qt.TabFocus
                FocusRing { targetRadius: 12 }
                background: Rectangle {
                    radius: 12
                    color: loginButton.down ? Theme.accentPressed : (loginButton.hovered ? Theme.accentHover : Theme.accent)
                    opacity: loginButton.enabled ? 1 : 0.7
                    border.width: loginButton.visualFocus ? 2 : 0
                    border.color: Theme.textPrimary
                }
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        visible: !controller.busy
                        Text { text: "Login"; color: Theme.textPrimary; font.pixelSize: 17; font.weight: Font.DemiBold }
                        Text { text: "arrow_forward"; font.family: Theme.iconFont; font.pixelSize: 20; color: Theme.textPrimary
                               anchors.verticalCenter: parent.verticalCenter }
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        visible: controller.busy
                        running: visible
                        width: 26; height: 26
                        Material.accent: Theme.textPrimary
                    }
                }
            }

            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                text: controller.versionLine
                color: Theme.textFaint
                font.pixelSize: 12
            }
            Button {
                objectName: "forgotPasswordButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                flat: true
                text: "Forgot Password?"
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.accent
                onClicked: controller.forgotPassword()
                focusPolicy: Qt.TabFocus
                FocusRing { targetRadius: 4 }
            }
            Button {
                objectName: "signUpLink"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: "Don't have an account? Sign Up"
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.textPrimary
                onClicked: controller.openSignUp()
                focusPolicy: Qt.TabFocus
                FocusRing { targetRadius: 4 }
            }
        }
    }

    ResetPasswordDialog {
        id: resetDialog
        controller: controller
        anchors.centerIn: parent
    }

    StackView.onActivated: email.forceActiveFocus()
    Component.onCompleted: email.forceActiveFocus()
}
