import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// A row with a bold white title and a switch that is orange when on.
Item {
    id: row
    property string title
    property bool checked
    signal toggled(bool value)
    width: parent ? parent.width : 300
    height: 56

    Text {
        anchors { left: parent.left; verticalCenter: parent.verticalCenter }
        text: row.title
        color: Theme.textPrimary
        font.bold: true
        font.pixelSize: 16
    }
    Switch {
        id: toggle
        objectName: row.objectName + "Control"
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
        checked: row.checked
        Material.accent: Theme.accent
        Accessible.name: row.title
        onToggled: row.toggled(checked)
    }
    MouseArea {
        anchors { left: parent.left; right: toggle.left; top: parent.top; bottom: parent.bottom }
        onClicked: row.toggled(!row.checked)
    }
}
