import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Navri

// Account management: the e-mail, password change and reset, sign-out. Follows the
// accessibility settings through the controller's look.
Item {
    id: screen
    objectName: "AccountManagementScreen"
    readonly property alias controller: ctl

    AccountManagementScreenController { id: ctl }
    readonly property var look: ctl.look
    readonly property color accentColor: Theme[look.accentRole]
    readonly property color valueColor: Theme[look.valueRole]

    Rectangle { anchors.fill: parent; color: Theme.background }

    Item {
        id: topBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 64
        ToolButton {
            objectName: "backButton"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            contentItem: Text {
                text: "arrow_back"; font.family: Theme.iconFont; font.pixelSize: 24; color: screen.accentColor
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            }
            onClicked: ctl.back()
        }
        Text {
            objectName: "title"
            anchors { left: parent.left; leftMargin: 64; verticalCenter: parent.verticalCenter }
            text: "Account Management"
            color: screen.accentColor
            font.pixelSize: screen.look.titleSize
            font.bold: true
        }
    }

    BusyIndicator {
        objectName: "loadingSpinner"
        anchors.centerIn: parent
        visible: ctl.loading
        running: visible
        Material.accent: screen.accentColor
    }

    Flickable {
        id: flick
        visible: !ctl.loading
        anchors { left: parent.left; right: parent.right; top: topBar.bottom; bottom: parent.bottom }
        contentWidth: width
        contentHeight: column.height + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            width: Math.min(flick.width - 32, 800)
            x: (flick.width - width) / 2
            y: 8
            spacing: 16

            ProfileSectionCard {
                icon: "account_circle"; title: "Account Information"
                accentColor: screen.accentColor; titleSize: screen.look.sectionTitleSize
                ProfileInfoRow {
                    label: "Email"; value: ctl.emailText
                    labelSize: screen.look.infoLabelSize; valueSize: screen.look.infoValueSize
                    valueColor: screen.valueColor
                }
            }
            ProfileSectionCard {
                icon: "security"; title: "Security"
                accentColor: screen.accentColor; titleSize: screen.look.sectionTitleSize
                ProfileActionRow {
                    objectName: "changePasswordAction"
                    iconName: "lock"; title: "Change Password"; subtitle: "Update your account password"
                    accentColor: screen.accentColor; titleColor: screen.valueColor
                    titleSize: screen.look.actionTitleSize; subtitleSize: screen.look.actionSubtitleSize
                    onClicked: ctl.changePassword()
                }
                ProfileActionRow {
                    objectName: "resetPasswordAction"
                    iconName: "email"; title: "Reset Password via Email"; subtitle: "Send password reset link to your email"
                    accentColor: screen.accentColor; titleColor: screen.valueColor
                    titleSize: screen.look.actionTitleSize; subtitleSize: screen.look.actionSubtitleSize
                    onClicked: ctl.resetPassword()
                }
            }
            ProfileSectionCard {
                icon: "manage_accounts"; title: "Account Actions"
                accentColor: screen.accentColor; titleSize: screen.look.sectionTitleSize
                ProfileActionRow {
                    objectName: "signOutAction"
                    destructive: true
                    iconName: "logout"; title: "Sign Out"; subtitle: "Sign out of your account"
                    titleSize: screen.look.actionTitleSize; subtitleSize: screen.look.actionSubtitleSize
                    onClicked: ctl.signOut()
                }
            }
        }
    }
}
