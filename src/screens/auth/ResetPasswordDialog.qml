import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Navri

// The in-app fall-back for "Forgot Password?" when the website cannot be opened.
Dialog {
    id: dialog
    objectName: "resetDialog"
    property var controller
    title: "Reset Password"
    modal: true
    width: 420
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Material.background: Theme.panel
    Material.accent: Theme.accent

    onAboutToShow: {
        controller.resetDialogOpened()
        // Reopened while a send runs: the address being sent stays in view.
        if (!controller.resetSending)
            emailInput.text = ""
        emailInput.forceActiveFocus()
    }

    contentItem: ColumnLayout {
        spacing: 12
        // Before sending.
        Text {
            visible: !dialog.controller.resetSent
            Layout.fillWidth: true
            text: "Enter your email to receive a password reset link:"
            color: Theme.textPrimary
            wrapMode: Text.Wrap
            font.pixelSize: 14
        }
        TextField {
            id: emailInput
            objectName: "resetEmailField"
            visible: !dialog.controller.resetSent
            Layout.fillWidth: true
            placeholderText: "Email address"
            Accessible.name: "Email"
            color: Theme.textPrimary
            onAccepted: dialog.controller.sendResetLink(text)
        }
        Text {
            objectName: "resetError"
            visible: !dialog.controller.resetSent && dialog.controller.resetError !== ""
            Layout.fillWidth: true
            text: dialog.controller.resetError
            color: Theme.errorText
            wrapMode: Text.Wrap
            font.pixelSize: 13
        }
        // After sending.
        ColumnLayout {
            visible: dialog.controller.resetSent
            Layout.fillWidth: true
            spacing: 8
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "check_circle"; font.family: Theme.iconFont; font.pixelSize: 48; color: Theme.success
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Reset link sent!"; color: Theme.textPrimary; font.pixelSize: 17; font.bold: true
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Check your email for the password reset link."
                color: Theme.alpha(Theme.textPrimary, 0.8); wrapMode: Text.Wrap; font.pixelSize: 14
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            visible: !dialog.controller.resetSent
            text: "Cancel"
            flat: true
            font.capitalization: Font.MixedCase
            onClicked: dialog.close()
        }
        Button {
            objectName: "sendResetLinkButton"
            visible: !dialog.controller.resetSent
            enabled: !dialog.controller.resetSending
            flat: true
            font.capitalization: Font.MixedCase
            text: dialog.controller.resetSending ? "" : "Send Reset Link"
            Material.foreground: Theme.accent
            BusyIndicator {
                anchors.centerIn: parent
                width: 22; height: 22
                visible: dialog.controller.resetSending
                running: visible
            }
            onClicked: dialog.controller.sendResetLink(emailInput.text)
        }
        Button {
            visible: dialog.controller.resetSent
            text: "OK"
            flat: true
            Material.foreground: Theme.accent
            onClicked: dialog.close()
        }
    }
}
