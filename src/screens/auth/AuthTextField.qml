import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// A dark rounded input with a leading icon and, for secrets, an eye button that shows or hides
// the text.
TextField {
    id: field
    property string icon: ""
    property bool secret: false
    property bool hidden: true
    // The colour of the focus frame and icon (yellow under high contrast on the password screens).
    property color accentColor: Theme.accent
    signal toggleHidden()

    implicitHeight: 56
    topPadding: 0
    bottomPadding: 0
    verticalAlignment: TextInput.AlignVCenter
    leftPadding: 48
    rightPadding: secret ? 48 : 16
    color: Theme.textPrimary
    font.pixelSize: 15
    placeholderTextColor: Theme.alpha(Theme.textPrimary, 0.45)
    selectByMouse: true
    echoMode: secret && hidden ? TextInput.Password : TextInput.Normal
    passwordCharacter: "•"
    Material.accent: accentColor

    background: Rectangle {
        radius: 12
        color: Theme.alpha(Theme.textPrimary, 0.06)
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? field.accentColor : Theme.alpha(Theme.textPrimary, 0.15)
    }

    Text {
        anchors { left: parent.left; leftMargin: 14; verticalCenter: parent.verticalCenter }
        text: field.icon
        font.family: Theme.iconFont
        font.pixelSize: 22
        color: field.activeFocus ? field.accentColor : Theme.textMuted
    }

    ToolButton {
        objectName: field.objectName + "Eye"
        visible: field.secret
        focusPolicy: Qt.NoFocus
        anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
        Accessible.name: field.hidden ? "Show password" : "Hide password"
        contentItem: Text {
            text: field.hidden ? "visibility_off" : "visibility"
            font.family: Theme.iconFont
            font.pixelSize: 22
            color: Theme.textSecondary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        onClicked: field.toggleHidden()
    }
}
