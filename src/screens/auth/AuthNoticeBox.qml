import QtQuick
import QtQuick.Layouts
import Navri

// A tinted box with an icon: red for an error, green for a success.
Rectangle {
    id: box
    property string text: ""
    property bool success: false
    property real textSize: 14
    readonly property color tone: success ? Theme.success : Theme.failure

    visible: text !== ""
    implicitHeight: row.implicitHeight + 24
    radius: 8
    color: Theme.alpha(tone, 0.12)
    border.color: Theme.alpha(tone, 0.5)
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    RowLayout {
        id: row
        anchors { fill: parent; margins: 12 }
        spacing: 10
        Text {
            Layout.alignment: Qt.AlignTop
            text: box.success ? "check_circle" : "error_outline"
            font.family: Theme.iconFont
            font.pixelSize: 20
            color: box.tone
        }
        Text {
            objectName: box.objectName + "Text"
            Layout.fillWidth: true
            text: box.text
            color: box.tone
            wrapMode: Text.Wrap
            font.pixelSize: box.textSize
        }
    }
}
