import QtQuick
import Navri

// The home title bar: menu button, brand mark, notification bell.
Rectangle {
    id: bar
    signal menuClicked()
    signal bellClicked()
    readonly property bool bellPulsing: bell.pulsing
    height: 64
    gradient: Gradient {
        GradientStop { position: 0.0; color: Theme.titleBar }
        GradientStop { position: 1.0; color: Theme.titleBarBottom }
    }
    Rectangle {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 1
        color: Theme.alpha(Theme.accent, 0.6)
    }

    // Menu button: menu icon in orange on a faint orange disc.
    Rectangle {
        id: menuButton
        objectName: "drawerButton"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 42; height: 42; radius: 21
        color: menuMouse.containsMouse || activeFocus ? Theme.alpha(Theme.accent, 0.2) : Theme.alpha(Theme.accent, 0.1)
        border.width: activeFocus ? 2 : 0
        border.color: Theme.accent
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: "Menu"
        Accessible.onPressAction: bar.menuClicked()
        Keys.onReturnPressed: bar.menuClicked()
        Keys.onEnterPressed: bar.menuClicked()
        Keys.onSpacePressed: bar.menuClicked()
        FocusRing { targetRadius: menuButton.radius }
        Text {
            anchors.centerIn: parent
            text: "menu"
            font.family: Theme.iconFont
            font.pixelSize: 24
            color: Theme.accent
        }
        MouseArea {
            id: menuMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: bar.menuClicked()
        }
    }

    Row {
        anchors.centerIn: parent
        spacing: 10
        Image {
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/assets/images/android-chrome-512x512.png"
            sourceSize: Qt.size(56, 56)
            width: 28; height: 28
            smooth: true
        }
        FadingText {
            objectName: "brandNavri"
            anchors.verticalCenter: parent.verticalCenter
            text: "NAVRI"
            color: Theme.textPrimary
            endOpacity: 0.85
        }
        FadingText {
            objectName: "brandMovies"
            anchors.verticalCenter: parent.verticalCenter
            text: "MOVIES"
            color: Theme.accent
            endOpacity: 0.8
        }
    }

    // A brand word whose colour fades from full strength at the left to endOpacity at the right:
    // a few still slices of the word, each a little fainter than the one before (nothing is
    // animated and no shader is needed).
    component FadingText: Item {
        id: fading
        property alias text: probe.text
        property color color: Theme.textPrimary
        property real endOpacity: 1
        readonly property int slices: 10
        implicitWidth: probe.implicitWidth
        implicitHeight: probe.implicitHeight
        Text {
            id: probe
            visible: false
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.bold: true
            font.letterSpacing: 2.5
        }
        Repeater {
            model: fading.slices
            Item {
                required property int index
                x: Math.floor(index * fading.width / fading.slices)
                width: Math.floor((index + 1) * fading.width / fading.slices) - x
                height: fading.height
                clip: true
                Text {
                    x: -parent.x
                    text: probe.text
                    font: probe.font
                    color: fading.color
                    opacity: 1 - (1 - fading.endOpacity) * (parent.index + 0.5) / fading.slices
                }
            }
        }
    }

    NotificationIconWidget {
        id: bell
        objectName: "titleBarBell"
        anchors.right: parent.right
        anchors.rightMargin: 20 - 8
        anchors.verticalCenter: parent.verticalCenter
        iconSize: 24
        iconColor: Theme.textPrimary
        onTapped: bar.bellClicked()
    }
    FocusRing { target: bell; targetRadius: bell.width / 2; gap: 0 }
}
