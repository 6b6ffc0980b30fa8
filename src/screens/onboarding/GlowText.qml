import QtQuick
import Qt5Compat.GraphicalEffects
import Navri

// One piece of the onboarding greeting: bold 32 text with a soft glow of its own colour.
Item {
    id: root
    property alias text: label.text
    property alias color: label.color
    property color glowColor: Theme.textPrimary
    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    Glow {
        objectName: "greetingGlow"
        anchors.fill: label
        source: label
        radius: 12
        samples: 25
        spread: 0.3
        color: root.glowColor
        visible: root.glowColor.a > 0
    }
    Text {
        id: label
        font.pixelSize: 32
        font.bold: true
        font.letterSpacing: 2
    }
}
