import QtQuick
import Navri

// The VJ name on a blue diagonal band crossing a card's top-left corner (45° anticlockwise).
Item {
    id: ribbon
    property string vjName: ""
    property real fontSize: 8
    x: -15
    y: 6
    width: CardHelper.ribbonWidth(vjName, fontSize)
    height: label.implicitHeight + 6
    rotation: -45
    transformOrigin: Item.Center

    Rectangle { // shadow
        anchors.fill: parent
        anchors.topMargin: 1
        anchors.leftMargin: 1
        radius: 3
        color: Theme.alpha(Theme.background, 0.4)
    }
    Rectangle {
        anchors.fill: parent
        radius: 3
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Theme.ribbonStart }
            GradientStop { position: 1.0; color: Theme.ribbonEnd }
        }
    }
    Text {
        id: label
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        text: ribbon.vjName
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: ribbon.fontSize
        font.bold: true
        font.letterSpacing: 0.3
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
