import QtQuick
import QtQuick.Layouts
import Navri

// A dark panel with an icon and a title over its rows.
Rectangle {
    id: card
    property string icon: ""
    property string title: ""
    property color accentColor: Theme.accent
    property int titleSize: 18
    default property alias rows: body.data

    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight + 32
    height: implicitHeight
    radius: 12
    color: Theme.panel

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 12
        RowLayout {
            spacing: 10
            Text {
                text: card.icon
                font.family: Theme.iconFont
                font.pixelSize: card.titleSize + 4
                color: card.accentColor
            }
            Text {
                objectName: "sectionTitle"
                text: card.title
                font.pixelSize: card.titleSize
                font.bold: true
                color: card.accentColor
            }
        }
        ColumnLayout {
            id: body
            Layout.fillWidth: true
            spacing: 4
        }
    }
}
