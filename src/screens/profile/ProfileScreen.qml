import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Navri

// The Profile tab: who is signed in, links to the editor and the user's lists, and sign-out.
// The keyboard starts on "Edit Profile" (signed out: on "Sign In"); Up/Down walk the entries.
FocusScope {
    id: screen
    objectName: "ProfileScreen"
    property string screenName: ""
    readonly property alias controller: ctl
    readonly property bool focusSettling: ctl.signedIn && ctl.loading
    Accessible.role: Accessible.Pane
    Accessible.name: "Profile"

    ProfileScreenController { id: ctl }

    Rectangle { anchors.fill: parent; color: Theme.background }

    // Signed out.
    Column {
        objectName: "notSignedIn"
        visible: !ctl.signedIn
        anchors.centerIn: parent
        spacing: 16
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "person_off"; font.family: Theme.iconFont; font.pixelSize: 80; color: Theme.textSecondary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Not Signed In"; font.pixelSize: 24; font.bold: true; color: Theme.textPrimary
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Please sign in to view your profile"; font.pixelSize: 16; color: Theme.textSecondary
        }
        AbstractButton {
            id: signInButton
            objectName: "signInButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 160; height: 44
            focusPolicy: Qt.StrongFocus
            focus: !ctl.signedIn
            Accessible.name: "Sign In"
            Keys.onReturnPressed: clicked()
            onClicked: ctl.signIn()
            FocusRing { targetRadius: 8 }
            background: Rectangle {
                radius: 8
                color: Theme.accent
                border.width: signInButton.visualFocus ? 2 : 0
                border.color: Theme.textPrimary
            }
            contentItem: Text {
                text: "Sign In"; font.pixelSize: 16; font.bold: true; color: Theme.textPrimary
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            }
        }
    }

    // Signed in, loading.
    Column {
        objectName: "loadingProfile"
        visible: ctl.signedIn && ctl.loading
        anchors.centerIn: parent
        spacing: 16
        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Loading profile..."; font.pixelSize: 16; color: Theme.textSecondary
        }
    }

    // Signed in, loaded.
    FocusScope {
        objectName: "profileContent"
        anchors.fill: parent
        visible: ctl.signedIn && !ctl.loading
        focus: ctl.signedIn

        Item {
            id: topBar
            anchors { left: parent.left; right: parent.right; top: parent.top }
            height: 64
            Text {
                anchors { left: parent.left; leftMargin: 24; verticalCenter: parent.verticalCenter }
                text: "Profile"; font.pixelSize: 22; font.bold: true; color: Theme.textPrimary
            }
        }

        Flickable {
            id: flick
            objectName: "profileFlick"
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
                    objectName: "accountInformationCard"
                    icon: "account_circle"
                    title: "Account Information"
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 20
                        AvatarWidget {
                            objectName: "profileAvatar"
                            radius: 40
                            showBorder: false
                            avatarUrl: ctl.avatarUrl
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            Text {
                                objectName: "displayName"
                                text: ctl.displayName
                                font.pixelSize: 22; font.bold: true; color: Theme.textPrimary
                                Layout.fillWidth: true; elide: Text.ElideRight
                            }
                            ProfileInfoRow { label: "Email"; value: ctl.emailText }
                        }
                    }
                }

                ProfileSectionCard {
                    icon: "person"
                    title: "Profile"
                    ProfileActionRow {
                        objectName: "editProfileAction"
                        focus: true
                        iconName: "edit"; title: "Edit Profile"; subtitle: "Update your name and avatar"
                        onClicked: ctl.editProfile()
                    }
                }

                ProfileSectionCard {
                    icon: "video_library"
                    title: "My Content"
                    ProfileActionRow {
                        objectName: "watchlistAction"
                        iconName: "bookmark"; title: "Watchlist"; subtitle: "Movies and series you want to watch"
                        onClicked: ctl.openWatchlist()
                    }
                    ProfileActionRow {
                        objectName: "historyAction"
                        iconName: "history"; title: "Watch History"; subtitle: "Content you've recently watched"
                        onClicked: ctl.openHistory()
                    }
                    ProfileActionRow {
                        objectName: "downloadsAction"
                        iconName: "download"; title: "Downloads"; subtitle: "Your downloaded content"
                        onClicked: ctl.openDownloads()
                    }
                }

                ProfileSectionCard {
                    icon: "manage_accounts"
                    title: "Account Actions"
                    ProfileActionRow {
                        objectName: "signOutAction"
                        destructive: true
                        iconName: "logout"; title: "Sign Out"; subtitle: "Sign out of your account"
                        onClicked: ctl.signOut()
                    }
                }
            }
        }
    }
}
