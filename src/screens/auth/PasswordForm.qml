import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Navri

// The new-password form of the set-new-password and update-password screens: two masked
// inputs with eye buttons, the requirements checklist, the error and success texts and the
// main button. The controller holds the state and runs the checks.
ColumnLayout {
    id: form
    property var controller
    property string buttonText
    property PasswordScreenStyle style: PasswordScreenStyle {}
    signal submit(string password, string confirmation)
    spacing: 0

    function doSubmit() { form.submit(newPassword.text, confirmation.text) }

    AuthTextField {
        id: newPassword
        objectName: "newPasswordField"
        Layout.fillWidth: true
        placeholderText: "New Password"
        Accessible.name: "New Password"
        icon: "lock"
        secret: true
        hidden: form.controller.newPasswordHidden
        accentColor: Theme.accentText
        font.pixelSize: form.style.size(15, 18)
        enabled: !form.controller.saving
        focus: true
        onToggleHidden: form.controller.toggleNewPasswordHidden(newPassword.text, confirmation.text)
        KeyNavigation.tab: confirmation
        onAccepted: confirmation.forceActiveFocus()
    }
    Text {
        objectName: "newPasswordError"
        visible: text !== ""
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.leftMargin: 12
        text: form.controller.newPasswordError
        color: Theme.failure
        font.pixelSize: form.style.size(12, 15)
        wrapMode: Text.Wrap
    }
    AuthTextField {
        id: confirmation
        objectName: "confirmationField"
        Layout.fillWidth: true
        Layout.topMargin: 14
        placeholderText: "Confirm New Password"
        Accessible.name: "Confirm New Password"
        icon: "lock_outline"
        secret: true
        hidden: form.controller.confirmationHidden
        accentColor: Theme.accentText
        font.pixelSize: form.style.size(15, 18)
        enabled: !form.controller.saving
        onToggleHidden: form.controller.toggleConfirmationHidden(newPassword.text, confirmation.text)
        KeyNavigation.tab: submitButton
        onAccepted: form.doSubmit()
    }
    Text {
        objectName: "confirmationError"
        visible: text !== ""
        Layout.fillWidth: true
        Layout.topMargin: 6
        Layout.leftMargin: 12
        text: form.controller.confirmationError
        color: Theme.failure
        font.pixelSize: form.style.size(12, 15)
        wrapMode: Text.Wrap
    }
    PasswordRequirementsBox {
        objectName: "requirementsBox"
        Layout.fillWidth: true
        Layout.topMargin: 18
        lengthMet: form.controller.lengthMet
        lettersAndDigitsMet: form.controller.lettersAndDigitsMet
        matchMet: form.controller.matchMet
        style: form.style
    }
    AuthNoticeBox {
        objectName: "errorBox"
        Layout.fillWidth: true
        Layout.topMargin: 14
        text: form.controller.errorText
        textSize: form.style.size(14, 17)
    }
    AuthNoticeBox {
        objectName: "successBox"
        Layout.fillWidth: true
        Layout.topMargin: 14
        success: true
        text: form.controller.successText
        textSize: form.style.size(14, 17)
    }
    PasswordPrimaryButton {
        id: submitButton
        objectName: "submitButton"
        Layout.fillWidth: true
        Layout.topMargin: 22
        text: form.buttonText
        busy: form.controller.saving
        style: form.style
        onClicked: form.doSubmit()
    }
}
