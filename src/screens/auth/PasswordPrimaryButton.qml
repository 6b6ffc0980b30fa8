import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// The screens' main button: accent filled (yellow with black text under high contrast), a
// spinner in place of the text while busy.
Button {
    id: button
    property bool busy: false
    property PasswordScreenStyle style: PasswordScreenStyle {}

    implicitHeight: 52
    enabled: !busy
    font.capitalization: Font.MixedCase
    Accessible.name: text
    Keys.onReturnPressed: clicked()
    background: Rectangle {
        radius: 12
        color: Theme.accentText
        opacity: button.enabled ? (button.down ? 0.8 : 1) : 0.6
        border.width: button.visualFocus ? 2 : 0
        border.color: Theme.textPrimary
    }
    contentItem: Item {
        Text {
            anchors.centerIn: parent
            visible: !button.busy
            text: button.text
            color: Theme.onAccentText
            font.pixelSize: button.style.size(16, 20)
            font.weight: Font.DemiBold
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: visible
            width: 26; height: 26
            Material.accent: Theme.onAccentText
        }
    }
}
