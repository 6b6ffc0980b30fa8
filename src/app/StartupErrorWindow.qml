import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// Shown instead of the app when it cannot start, for example when a setting is missing.
ApplicationWindow {
    required property string message
    title: "Navri movies"
    width: 640
    height: 300
    visible: true
    color: Theme.background
    Material.theme: Material.Dark
    Material.accent: Theme.accent

    Column {
        anchors.centerIn: parent
        width: parent.width - 80
        spacing: 24
        Text {
            text: "Navri movies cannot start"
            color: Theme.accent
            font.pixelSize: 22
            font.bold: true
        }
        Text {
            objectName: "startupErrorMessage"
            width: parent.width
            text: message
            color: Theme.textPrimary
            wrapMode: Text.Wrap
            font.pixelSize: 15
        }
        Button {
            text: "Close"
            onClicked: Qt.quit()
        }
    }
}
