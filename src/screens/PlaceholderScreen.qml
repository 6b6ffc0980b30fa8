import QtQuick
import QtQuick.Controls
import Navri

// A plain page for screens that are still to come in this build.
Item {
    id: page
    property string screenName: ""
    property var content: ({})
    property string mediaType: ""
    objectName: "PlaceholderScreen"

    Rectangle { anchors.fill: parent; color: Theme.background }

    Column {
        anchors.centerIn: parent
        spacing: 16
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.content && page.content.title ? page.content.title : page.screenName
            color: Theme.textPrimary
            font.pixelSize: 24
            font.bold: true
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: page.mediaType !== ""
            text: page.mediaType
            color: Theme.textSecondary
            font.pixelSize: 16
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Coming soon"
            color: Theme.alpha(Theme.textPrimary, 0.5)
            font.pixelSize: 14
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: Navigator.depth > 1
            text: "Back"
            onClicked: Navigator.pop()
        }
    }
    Keys.onEscapePressed: Navigator.pop()
}
