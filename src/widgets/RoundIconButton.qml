import QtQuick
import QtQuick.Controls
import Navri

// A round button showing one icon glyph: the back arrow of a title bar, a card's remove or play
// button. Tab and the arrow keys reach it (a click leaves the keyboard where it was), Space or
// Enter presses it, and a screen reader reads `Accessible.name`, which every use sets.
AbstractButton {
    id: button
    property string glyph: ""
    property real diameter: 40
    property real glyphSize: 24
    property color glyphColor: Theme.textPrimary
    property color fill: "transparent"
    // The fill while the pointer is over it.
    property color hoverFill: fill
    implicitWidth: diameter
    implicitHeight: diameter
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    padding: 0

    background: Rectangle {
        radius: button.width / 2
        color: button.hovered ? button.hoverFill : button.fill
    }
    contentItem: Text {
        text: button.glyph
        font.family: Theme.iconFont
        font.pixelSize: button.glyphSize
        color: button.glyphColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    FocusRing { targetRadius: button.width / 2; gap: 2 }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
}
