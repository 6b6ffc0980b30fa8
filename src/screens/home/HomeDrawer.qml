import QtQuick
import Navri

// The side drawer: a quarter of the window wide over a blurred, darkened view of the screen.
// It lives inside the home screen, so a screen opened from it covers it and Back shows it again.
Item {
    id: drawer
    property var controller
    property Item blurSource
    property bool opened: false
    readonly property real panelWidth: width / 4
    visible: opened || panel.x > -panel.width
    objectName: "homeDrawer"

    // The backdrop is a still picture, taken afresh at each opening (and when the window is
    // resized while open), so it shows the screen as it is now and costs nothing while shown.
    // The keyboard goes to the first entry and stays in the panel (Up/Down and Tab walk the
    // entries); closing gives it back to what had it before.
    property Item opener: null
    function open() {
        backdrop.scheduleUpdate()
        opener = Window.activeFocusItem
        opened = true
        KeyboardFocus.cycle(panel, true) // the first entry
    }
    onWidthChanged: if (opened) backdrop.scheduleUpdate()
    onHeightChanged: if (opened) backdrop.scheduleUpdate()
    function close() {
        const hadKeyboard = KeyboardFocus.holdsFocus(panel)
        opened = false
        if (hadKeyboard && opener && opener.visible)
            opener.forceActiveFocus(Qt.OtherFocusReason)
        opener = null
    }

    // Blurred (a small copy scaled up) and darkened view of what is behind.
    ShaderEffectSource {
        id: backdrop
        objectName: "drawerBackdrop"
        anchors.fill: parent
        sourceItem: drawer.blurSource
        live: false
        recursive: false
        textureSize: Qt.size(Math.max(1, width / 10), Math.max(1, height / 10))
        smooth: true
        visible: drawer.opened && drawer.blurSource !== null
        opacity: 1
    }
    Rectangle {
        anchors.fill: parent
        color: Theme.background
        opacity: drawer.opened ? 0.55 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
    MouseArea {
        anchors.fill: parent
        enabled: drawer.opened
        onClicked: drawer.close()
        onWheel: (wheel) => wheel.accepted = true
    }

    FocusScope {
        id: panel
        width: drawer.panelWidth
        height: parent.height
        x: drawer.opened ? 0 : -width - 2
        Behavior on x { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
        Accessible.role: Accessible.Pane
        Accessible.name: "Menu"
        Keys.onPressed: (event) => {
            switch (event.key) {
            case Qt.Key_Up:
            case Qt.Key_Down:
                KeyboardFocus.move(panel, event.key)
                break
            case Qt.Key_Left:
            case Qt.Key_Right:
                break // nothing beside the entries; the screen behind keeps still
            default:
                return
            }
            event.accepted = true
        }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: Theme.alpha(Theme.titleBar, 0.95) }
                GradientStop { position: 1.0; color: Theme.alpha(Theme.titleBar, 0.8) }
            }
        }
        Rectangle { // thin orange line on the right edge
            anchors { top: parent.top; bottom: parent.bottom; right: parent.right }
            width: 1
            color: Theme.alpha(Theme.accent, 0.7)
        }
        MouseArea { anchors.fill: parent } // clicks on the panel stay in it

        Flickable {
            anchors.fill: parent
            contentHeight: content.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: content
                width: parent.width

                // Header on an orange glow.
                Item {
                    width: parent.width
                    height: 220
                    Rectangle {
                        anchors.fill: parent
                        gradient: Gradient {
                            GradientStop { position: 0.0; color: Theme.alpha(Theme.accent, 0.4) }
                            GradientStop { position: 1.0; color: Theme.alpha(Theme.accent, 0) }
                        }
                    }
                    Row {
                        anchors.left: parent.left
                        anchors.leftMargin: 20
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 14
                        Item {
                            width: 38 * 2 + 8; height: width
                            anchors.verticalCenter: parent.verticalCenter
                            Rectangle {
                                anchors.fill: parent
                                radius: width / 2
                                color: Theme.alpha(Theme.accent, 0.2)
                                border.width: 2
                                border.color: Theme.accent
                            }
                            AvatarWidget {
                                anchors.centerIn: parent
                                radius: 38
                                showBorder: false
                            }
                        }
                        Text {
                            objectName: "drawerName"
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - 38 * 2 - 8 - 14
                            text: drawer.controller ? drawer.controller.drawerName : "User"
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: 24
                            font.bold: true
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
                Item { width: 1; height: 10 }

                Repeater {
                    model: [
                        { title: "Recommendations", subtitle: "Discover new content", icon: "recommend", route: "/recommendations", divider: false, bell: false },
                        { title: "Account Management", subtitle: "Manage your profile", icon: "account_circle", route: "/accountManagement", divider: false, bell: false },
                        { title: "Continue Watching", subtitle: "Resume your shows", icon: "play_circle", route: "/continueWatching", divider: false, bell: false },
                        { divider: true },
                        { title: "My VJs", subtitle: "Voice translators", icon: "mic", route: "/vjs", divider: false, bell: false },
                        { title: "Notifications", subtitle: "Stay updated", icon: "", route: "/notifications", divider: false, bell: true }
                    ]
                    delegate: Loader {
                        required property var modelData
                        width: content.width
                        sourceComponent: modelData.divider ? dividerComponent : entryComponent
                        onLoaded: if (!modelData.divider) item.entry = modelData
                    }
                }
                Item { width: 1; height: 20 }
            }
        }
    }

    Component {
        id: dividerComponent
        Item {
            height: 17
            Rectangle {
                anchors.centerIn: parent
                width: parent.width - 40
                height: 1
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: Theme.alpha(Theme.accent, 0) }
                    GradientStop { position: 0.5; color: Theme.accent }
                    GradientStop { position: 1.0; color: Theme.alpha(Theme.accent, 0) }
                }
            }
        }
    }

    Component {
        id: entryComponent
        Item {
            id: entryItem
            property var entry: ({})
            height: 76
            function activate() {
                if (entry.bell) {
                    drawer.close()
                    drawer.controller.openRoute(entry.route)
                } else {
                    // Opens on top; the drawer stays open for Back.
                    drawer.controller.openRoute(entry.route)
                }
            }
            Rectangle {
                id: entryBox
                objectName: "drawerEntry_" + (entryItem.entry.title || "")
                anchors.fill: parent
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.topMargin: 4
                anchors.bottomMargin: 4
                radius: 14
                color: entryMouse.containsMouse || activeFocus ? Theme.alpha(Theme.accent, 0.15) : Theme.alpha(Theme.textPrimary, 0.08)
                border.width: activeFocus ? 1.5 : 1
                border.color: activeFocus ? Theme.accent : Theme.divider
                activeFocusOnTab: true
                Accessible.role: Accessible.Button
                Accessible.name: entryItem.entry.title || ""
                Accessible.description: entryItem.entry.subtitle || ""
                Accessible.onPressAction: entryItem.activate()
                Keys.onReturnPressed: entryItem.activate()
                Keys.onEnterPressed: entryItem.activate()
                Keys.onSpacePressed: entryItem.activate()
                // Tab stays inside the open drawer (the entries handle it before the window does).
                Keys.onTabPressed: KeyboardFocus.cycle(panel, true)
                Keys.onBacktabPressed: KeyboardFocus.cycle(panel, false)
                FocusRing { targetRadius: entryBox.radius }

                Rectangle {
                    id: iconBox
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40; height: 40; radius: 10
                    color: Theme.alpha(Theme.accent, 0.15)
                    Text {
                        anchors.centerIn: parent
                        visible: !entryItem.entry.bell
                        text: entryItem.entry.icon || ""
                        font.family: Theme.iconFont
                        font.pixelSize: 22
                        color: Theme.accent
                    }
                    NotificationIconWidget {
                        objectName: entryItem.entry.bell === true ? "drawerBell" : ""
                        anchors.centerIn: parent
                        visible: entryItem.entry.bell === true
                        activeFocusOnTab: false // the entry itself takes the keyboard
                        iconSize: 22
                        iconColor: Theme.accent
                        onTapped: entryItem.activate()
                    }
                }
                Column {
                    anchors.left: iconBox.right
                    anchors.leftMargin: 12
                    anchors.right: arrow.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        width: parent.width
                        text: entryItem.entry.title || ""
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: entryItem.entry.subtitle || ""
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        elide: Text.ElideRight
                    }
                }
                Text {
                    id: arrow
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: "arrow_forward_ios"
                    font.family: Theme.iconFont
                    font.pixelSize: 14
                    color: Theme.textMuted
                }
                MouseArea {
                    id: entryMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: entryItem.activate()
                }
            }
        }
    }
}
