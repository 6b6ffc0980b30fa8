import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Navri

// One action: icon, title, subtitle and a trailing arrow. A destructive action is red throughout.
ItemDelegate {
    id: row
    property string iconName: ""
    property string title: ""
    property string subtitle: ""
    property bool destructive: false
    property color accentColor: Theme.accent
    property color titleColor: Theme.textPrimary
    property int titleSize: 16
    property int subtitleSize: 14
    readonly property color iconColor: destructive ? Theme.failure : accentColor

    Layout.fillWidth: true
    implicitHeight: Math.max(64, content.implicitHeight + 20)
    Accessible.name: title
    Accessible.description: subtitle
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    FocusRing { targetRadius: 8 }

    background: Rectangle {
        radius: 8
        color: row.hovered ? Theme.outline : "transparent"
        opacity: row.hovered ? 0.4 : 1
        border.width: row.visualFocus ? 1 : 0
        border.color: row.iconColor
    }
    contentItem: RowLayout {
        id: content
        spacing: 16
        Text {
            text: row.iconName
            font.family: Theme.iconFont
            font.pixelSize: 24
            color: row.iconColor
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                text: row.title
                font.pixelSize: row.titleSize
                font.weight: Font.DemiBold
                color: row.destructive ? Theme.failure : row.titleColor
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            Text {
                text: row.subtitle
                font.pixelSize: row.subtitleSize
                color: Theme.textSecondary
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
        }
        Text {
            text: "chevron_right"
            font.family: Theme.iconFont
            font.pixelSize: 24
            color: row.destructive ? Theme.failure : Theme.textSecondary
        }
    }
}
