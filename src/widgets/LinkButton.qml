import QtQuick
import QtQuick.Controls
import Navri

// A short accent text that acts ("See All", "Clear All"): reached by Tab and the arrow keys,
// pressed with Space or Enter, read by its text.
AbstractButton {
    id: button
    focusPolicy: Qt.TabFocus
    hoverEnabled: true
    padding: 0
    font.family: Theme.fontFamily
    font.pixelSize: 15
    font.weight: Font.DemiBold
    Accessible.name: text
    contentItem: Text {
        text: button.text
        color: Theme.accent
        font: button.font
    }
    background: Item {}
    // Clicks land a little outside the text too.
    MouseArea {
        anchors.fill: parent
        anchors.margins: -8
        cursorShape: Qt.PointingHandCursor
        onClicked: button.clicked()
    }
    FocusRing { targetRadius: 4; gap: 4 }
}
