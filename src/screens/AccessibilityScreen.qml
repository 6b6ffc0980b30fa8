import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// Two switches, large text and high contrast, and a preview that follows them.
Item {
    id: screen
    objectName: "AccessibilityScreen"

    Rectangle { anchors.fill: parent; color: Theme.background }

    // Title bar: black, no elevation, a centred row of the icon and the title in orange.
    Item {
        id: titleBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 64
        ToolButton {
            objectName: "backButton"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            visible: Navigator.depth > 1
            contentItem: Text {
                text: "arrow_back"; font.family: Theme.iconFont; font.pixelSize: 24; color: Theme.textPrimary
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            }
            onClicked: Navigator.pop()
        }
        Row {
            anchors.centerIn: parent
            spacing: 8
            Text {
                text: "accessibility"; font.family: Theme.iconFont; font.pixelSize: 28; color: Theme.accent
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: "Accessibility"; color: Theme.accent; font.pixelSize: 24; font.bold: true; font.letterSpacing: 1
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    Pane {
        id: card
        anchors.centerIn: parent
        width: Math.min(520, screen.width - 48)
        padding: 24
        Material.elevation: 8
        Material.background: Theme.panel
        background: Rectangle { color: Theme.panel; radius: 20 }

        Column {
            width: parent.width
            spacing: 8

            SwitchRow {
                objectName: "largeTextSwitch"
                title: "Large Text"
                checked: ContrastSettings.largeText
                onToggled: (value) => ContrastSettings.setLargeText(value)
            }
            SwitchRow {
                objectName: "highContrastSwitch"
                title: "High Contrast"
                checked: ContrastSettings.highContrast
                onToggled: (value) => ContrastSettings.setHighContrast(value)
            }
            Item { width: 1; height: 24 }
            Text {
                objectName: "preview"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Preview"
                font.bold: true
                color: Theme.emphasisText
                font.pixelSize: ContrastSettings.largeText ? 28 : 18
            }
        }
    }

    Keys.onEscapePressed: Navigator.pop()
}
