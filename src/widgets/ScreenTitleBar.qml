import QtQuick
import Navri

// The title bar of a pushed screen: back button, optional icon, title, optional subtitle.
Rectangle {
    id: bar
    property string title: ""
    property string subtitle: ""
    property string icon: ""
    property bool showBack: true
    property bool centered: false
    property real fontSize: 22
    default property alias actions: actionRow.data
    property alias leading: leadingSlot.data
    height: 64
    color: Theme.titleBar
    Rectangle { anchors { left: parent.left; right: parent.right; bottom: parent.bottom } height: 1; color: Theme.alpha(Theme.accent, 0.4) }

    RoundIconButton {
        id: back
        visible: bar.showBack
        objectName: "backButton"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: visible ? 40 : 0
        glyph: "arrow_back"
        hoverFill: Theme.hover
        Accessible.name: "Back"
        onClicked: Navigator.pop()
    }
    Row {
        id: titleRow
        anchors.verticalCenter: parent.verticalCenter
        x: bar.centered ? (bar.width - width) / 2 : back.x + back.width + 12
        spacing: 10
        Item { id: leadingSlot; width: childrenRect.width; height: childrenRect.height; anchors.verticalCenter: parent.verticalCenter }
        Text {
            visible: bar.icon !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: bar.icon
            font.family: Theme.iconFont
            font.pixelSize: bar.fontSize + 4
            color: Theme.accent
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                text: bar.title
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: bar.fontSize
                font.bold: true
                elide: Text.ElideRight
                width: Math.min(implicitWidth, bar.width - 200)
            }
            Text {
                visible: bar.subtitle !== ""
                text: bar.subtitle
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }
    Row {
        id: actionRow
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
