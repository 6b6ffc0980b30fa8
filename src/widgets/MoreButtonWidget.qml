import QtQuick
import QtQuick.Controls
import Navri

// The "More" link of a row header: a pill with a faint orange border.
AbstractButton {
    id: button
    objectName: "moreButton"
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 34
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.name: "More"
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing { shown: button.visualFocus; targetRadius: button.height / 2 }

    background: Rectangle {
        radius: height / 2
        color: button.hovered || button.visualFocus ? Theme.alpha(Theme.accent, 0.15) : Theme.alpha(Theme.accent, 0.05)
        border.width: button.visualFocus ? 2 : 1
        border.color: button.visualFocus ? Theme.accent : Theme.alpha(Theme.accent, 0.4)
    }
    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 4
            Text {
                text: "More"
                color: Theme.accent
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.bold: true
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: "arrow_forward_ios"
                color: Theme.accent
                font.family: Theme.iconFont
                font.pixelSize: 12
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
