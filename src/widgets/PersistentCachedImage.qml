import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// A network picture through the disk-cached image provider: a dark panel with a small orange
// spinner while it loads, the same panel with an orange error icon when it fails.
Item {
    id: root
    property string url: ""
    property int fillMode: Image.PreserveAspectCrop
    property color panelColor: Theme.panel
    property color errorColor: Theme.accent
    property bool showSpinner: true
    readonly property int status: image.status

    Rectangle {
        anchors.fill: parent
        color: root.panelColor
        visible: image.status !== Image.Ready
    }

    Image {
        id: image
        anchors.fill: parent
        asynchronous: true
        cache: true
        smooth: true
        fillMode: root.fillMode
        source: root.url !== "" ? ImageUtils.source(root.url) : ""
        sourceSize: root.width > 0 && root.height > 0 ? Qt.size(Math.ceil(root.width), Math.ceil(root.height))
                                                       : undefined
    }

    BusyIndicator {
        anchors.centerIn: parent
        width: Math.min(28, parent.width / 3)
        height: width
        running: visible
        visible: root.showSpinner && image.status === Image.Loading
        Material.accent: Theme.accent
    }

    Text {
        anchors.centerIn: parent
        visible: image.status === Image.Error
        text: "error_outline"
        font.family: Theme.iconFont
        font.pixelSize: Math.min(32, parent.width / 3)
        color: root.errorColor
    }
}
