import QtQuick
import Navri

// The bell with the unread badge. Reads the count when created and again 500 ms after a tap.
Item {
    id: bell
    property real iconSize: 24
    property color iconColor: Theme.textPrimary
    property var onTap: null
    signal tapped()
    readonly property int count: badge.count
    // The unread badge is pulsing now (each step redraws the window).
    readonly property bool pulsing: pulse.active

    implicitWidth: iconSize + 16
    implicitHeight: iconSize + 16
    width: implicitWidth
    height: implicitHeight
    Accessible.role: Accessible.Button
    Accessible.name: "Notifications"
    activeFocusOnTab: true
    Keys.onReturnPressed: activate()
    Keys.onEnterPressed: activate()

    NotificationIconController { id: badge }

    function activate() {
        if (typeof bell.onTap === "function")
            bell.onTap()
        bell.tapped()
        badge.tapped()
    }

    Rectangle { // faint accent circle with a ring when something is unread
        anchors.centerIn: parent
        width: bell.iconSize + 12
        height: width
        radius: width / 2
        visible: badge.active
        color: Theme.alpha(Theme.accent, 0.12)
        border.width: 1
        border.color: Theme.alpha(Theme.accent, 0.5)
    }
    Rectangle {
        anchors.centerIn: parent
        width: bell.iconSize + 12
        height: width
        radius: width / 2
        color: "transparent"
        border.width: bell.activeFocus ? 2 : 0
        border.color: Theme.accent
    }
    Text {
        anchors.centerIn: parent
        text: badge.active ? "notifications_active" : "notifications_none"
        font.family: Theme.iconFont
        font.pixelSize: bell.iconSize
        color: bell.iconColor
    }
    Rectangle {
        id: badgeBox
        objectName: "notificationBadge"
        visible: badge.active
        x: parent.width / 2 + bell.iconSize / 2 - width / 2 - 2
        y: 0
        height: badge.badgeFontSize + 8
        width: Math.max(badge.badgeMinWidth, badgeLabel.implicitWidth + 8)
        radius: height / 2
        color: Theme.accent
        border.width: 1.5
        border.color: Theme.background
        Text {
            id: badgeLabel
            anchors.centerIn: parent
            text: badge.badgeText
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: badge.badgeFontSize
            font.bold: true
        }
        scale: pulse.value
        Pulse {
            id: pulse
            objectName: "badgePulse"
            // Pulses only while the bell is on screen (not under another screen). Each change
            // redraws the whole window. The badge's edge moves 1.35 px each way (18 px × 0.15 / 2),
            // in four equal steps of a third of a pixel: eight changes every 3 s. All bells' badges
            // share one pulse: one that comes into view (the drawer's) joins the swing in step.
            group: "notificationBadge"
            running: badge.active && bell.visible
            from: 1.0
            to: 1.15
            duration: 1500
            easingType: Easing.InOutQuad
            steps: 4
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: bell.activate()
    }
}
