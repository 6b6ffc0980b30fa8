import QtQuick
import Navri

// The VJ name on a blue diagonal band crossing a card's top-left corner (45° anticlockwise), a
// soft shadow a pixel below and right of it. The band is the root (its shadow, at z -1, is drawn
// under it), so a ribbon is three objects.
Rectangle {
    id: ribbon
    property string vjName: ""
    property real fontSize: 8
    x: -15
    y: 6
    width: CardHelper.ribbonWidth(vjName, fontSize)
    height: label.implicitHeight + 6
    rotation: -45
    transformOrigin: Item.Center
    radius: 3
    gradient: Theme.ribbonBand

    Rectangle { // shadow
        z: -1
        x: 1
        y: 1
        width: ribbon.width - 1
        height: ribbon.height - 1
        radius: 3
        color: Theme.ribbonShadow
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
