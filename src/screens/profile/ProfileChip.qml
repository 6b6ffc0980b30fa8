import QtQuick
import QtQuick.Controls
import Navri

// A filter chip: a check mark and an accent wash when selected.
AbstractButton {
    id: chip
    property bool selected: false
    implicitHeight: 34
    implicitWidth: label.implicitWidth + (selected ? 46 : 28)
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    Keys.onSpacePressed: clicked()

    background: Rectangle {
        radius: 8
        color: chip.selected ? Theme.alpha(Theme.accent, 0.25) : "transparent"
        border.width: 1
        border.color: chip.selected || chip.visualFocus ? Theme.accent : Theme.outline
    }
    contentItem: Row {
        leftPadding: 14
        spacing: 4
        Text {
            visible: chip.selected
            anchors.verticalCenter: parent.verticalCenter
            text: "check"; font.family: Theme.iconFont; font.pixelSize: 16; color: Theme.accent
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            font.pixelSize: 14
            color: Theme.textPrimary
        }
    }
}
