import QtQuick
import QtQuick.Controls
import Navri

// A rounded search field with a search icon and, while not empty, a clear button.
FocusScope {
    id: field
    property string placeholder: ""
    property alias text: input.text
    height: 48
    Rectangle {
        anchors.fill: parent
        radius: 24
        color: Theme.surface
        border.width: input.activeFocus ? 1.5 : 1
        border.color: input.activeFocus ? Theme.accent : Theme.outline
    }
    Text {
        id: icon
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: "search"
        font.family: Theme.iconFont
        font.pixelSize: 22
        color: Theme.textMuted
    }
    TextInput {
        id: input
        objectName: "searchInput"
        anchors { left: icon.right; right: clear.left; verticalCenter: parent.verticalCenter; leftMargin: 10; rightMargin: 8 }
        focus: true
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        Accessible.name: field.placeholder
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 15
        selectByMouse: true
        clip: true
        Text {
            anchors.fill: parent
            visible: input.text === ""
            text: field.placeholder
            color: Theme.textFaint
            font: input.font
            elide: Text.ElideRight
        }
        Keys.onEscapePressed: (event) => { if (input.text !== "") { input.text = ""; event.accepted = true } else event.accepted = false }
    }
    Text {
        id: clear
        objectName: "clearSearch"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        visible: input.text !== ""
        width: visible ? implicitWidth : 0
        text: "close"
        font.family: Theme.iconFont
        font.pixelSize: 20
        color: Theme.textSecondary
        MouseArea { anchors.fill: parent; anchors.margins: -6; cursorShape: Qt.PointingHandCursor; onClicked: input.text = "" }
    }
}
