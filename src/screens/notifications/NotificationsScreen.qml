import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// The local inbox: cards newest first, mark read, swipe to delete, mark all read, clear all.
FocusScope {
    id: screen
    objectName: "NotificationsScreen"
    property string screenName: "NotificationsScreen"
    focus: true

    NotificationsScreenController { id: controller }

    Rectangle { anchors.fill: parent; color: Theme.background }
    Keys.onEscapePressed: Navigator.pop()

    ScreenTitleBar {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: "Notifications"
        leading: NotificationIconWidget { iconSize: 24; iconColor: Theme.accent }

        Rectangle {
            objectName: "markAllRead"
            visible: !controller.isEmpty && controller.hasUnread
            width: 40; height: 40; radius: 20
            color: markMouse.containsMouse ? Theme.hover : "transparent"
            Text { anchors.centerIn: parent; text: "done_all"; font.family: Theme.iconFont; font.pixelSize: 24; color: Theme.textPrimary }
            MouseArea { id: markMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: controller.markAllAsRead() }
            ToolTip.visible: markMouse.containsMouse
            ToolTip.text: "Mark all as read"
        }
        Rectangle {
            objectName: "menuButton"
            visible: !controller.isEmpty
            width: 40; height: 40; radius: 20
            color: menuMouse.containsMouse ? Theme.hover : "transparent"
            Text { anchors.centerIn: parent; text: "more_vert"; font.family: Theme.iconFont; font.pixelSize: 24; color: Theme.textPrimary }
            MouseArea { id: menuMouse; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: menu.open() }
            Menu {
                id: menu
                y: parent.height
                MenuItem { text: "Clear All"; onTriggered: controller.requestClearAll() }
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: controller.loading
        running: visible
        Material.accent: Theme.accent
    }

    Column {
        objectName: "emptyState"
        anchors.centerIn: parent
        spacing: 12
        visible: !controller.loading && controller.isEmpty
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "notifications_none"; font.family: Theme.iconFont; font.pixelSize: 80; color: Theme.textDisabled }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "No notifications yet"; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 20; font.bold: true }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "When you receive notifications, they'll appear here"; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 14 }
    }

    ListView {
        id: list
        objectName: "notificationList"
        anchors { top: bar.bottom; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        width: Math.min(parent.width - 32, 900)
        topMargin: 16
        bottomMargin: 16
        spacing: 10
        clip: true
        visible: !controller.loading && !controller.isEmpty
        model: controller.notifications
        boundsBehavior: Flickable.DragAndOvershootBounds
        focus: true
        keyNavigationEnabled: true
        ScrollBar.vertical: ScrollBar {}
        // Pull down to reload.
        onDragEnded: if (contentY < originY - topMargin - 70) controller.reload()
        Keys.onDeletePressed: if (currentItem) controller.requestDelete(currentItem.nid)
        Keys.onReturnPressed: if (currentItem) controller.tapCard(currentItem.nid)

        delegate: SwipeDelegate {
            id: card
            required property var modelData
            required property int index
            readonly property string nid: modelData.id
            objectName: "notification_" + index
            width: list.width
            padding: 14
            hoverEnabled: true
            swipe.left: null
            swipe.right: Rectangle {
                width: parent.width
                height: parent.height
                radius: 12
                color: Theme.failureDark
                Text { anchors.right: parent.right; anchors.rightMargin: 24; anchors.verticalCenter: parent.verticalCenter; text: "delete"; font.family: Theme.iconFont; font.pixelSize: 28; color: Theme.textPrimary }
            }
            swipe.onCompleted: controller.requestDelete(nid)
            onClicked: controller.tapCard(nid)
            Connections {
                target: controller
                function onChanged() { card.swipe.close() }
            }
            background: Rectangle {
                radius: 12
                color: card.modelData.isRead ? Theme.surface : Theme.alpha(Theme.accent, 0.12)
                border.width: card.modelData.isRead ? (card.ListView.isCurrentItem && list.activeFocus ? 1 : 0) : 1
                border.color: card.modelData.isRead ? Theme.alpha(Theme.textPrimary, 0.27) : Theme.alpha(Theme.accent, 0.5)
            }
            contentItem: Item {
                implicitHeight: Math.max(48, textColumn.implicitHeight)
                Rectangle {
                    id: avatar
                    width: 44; height: 44; radius: 22
                    color: card.modelData.color
                    anchors.top: parent.top
                    Text { anchors.centerIn: parent; text: card.modelData.icon; font.family: Theme.iconFont; font.pixelSize: 24; color: Theme.textPrimary }
                }
                Column {
                    id: textColumn
                    anchors { left: avatar.right; leftMargin: 14; right: parent.right; top: parent.top }
                    spacing: 4
                    Text {
                        width: parent.width
                        text: card.modelData.title
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        font.bold: !card.modelData.isRead
                        font.weight: card.modelData.isRead ? Font.Normal : Font.Bold
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        text: card.modelData.message
                        color: Theme.alpha(Theme.textPrimary, 0.75)
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        wrapMode: Text.WordWrap
                    }
                    Row {
                        spacing: 8
                        Text {
                            text: controller.relativeTime(card.modelData.timestamp)
                            color: Theme.alpha(Theme.textPrimary, 0.5)
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                        Rectangle {
                            visible: !card.modelData.isRead
                            width: 8; height: 8; radius: 4
                            color: Theme.accent
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }
    }
}
