import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Navri

// The profile editor: avatar, display name and favourite genres and VJs, saved in two steps.
Item {
    id: screen
    objectName: "ProfileEditorScreen"
    property var profile: null
    readonly property alias controller: ctl

    ProfileEditorScreenController {
        id: ctl
        profile: screen.profile
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    Item {
        id: topBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 64
        ToolButton {
            objectName: "backButton"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            contentItem: Text {
                text: "arrow_back"; font.family: Theme.iconFont; font.pixelSize: 24; color: Theme.textPrimary
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            }
            onClicked: ctl.back()
        }
        Text {
            anchors { left: parent.left; leftMargin: 64; verticalCenter: parent.verticalCenter }
            text: "Edit Profile"; color: Theme.textPrimary; font.pixelSize: 20; font.bold: true
        }
        ToolButton {
            objectName: "saveAction"
            visible: !ctl.loadingOptions
            anchors { right: parent.right; rightMargin: 12; verticalCenter: parent.verticalCenter }
            enabled: !ctl.saving
            contentItem: Text {
                text: "Save"; font.pixelSize: 16; font.bold: true
                color: ctl.saving ? Theme.textSecondary : Theme.accent
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            }
            onClicked: ctl.save()
        }
    }

    Column {
        objectName: "loadingOptions"
        visible: ctl.loadingOptions
        anchors.centerIn: parent
        spacing: 16
        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Loading profile options..."; font.pixelSize: 16; color: Theme.textSecondary
        }
    }

    Flickable {
        id: flick
        visible: !ctl.loadingOptions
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

            Item {
                width: parent.width
                height: avatar.height
                AvatarWidget {
                    id: avatar
                    objectName: "editorAvatar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    radius: 50
                    showBorder: true
                    avatarId: ctl.avatarId
                    avatarUrl: ctl.avatarUrl
                }
                AbstractButton {
                    id: badge
                    objectName: "changeAvatarButton"
                    x: avatar.x + avatar.width - width
                    y: avatar.y + avatar.height - height
                    width: 32; height: 32
                    focusPolicy: Qt.StrongFocus
                    Accessible.name: "Change avatar"
                    Keys.onReturnPressed: clicked()
                    background: Rectangle {
                        radius: width / 2
                        color: Theme.accent
                        border.width: 2
                        border.color: badge.visualFocus ? Theme.textPrimary : Theme.background
                    }
                    contentItem: Text {
                        text: "edit"; font.family: Theme.iconFont; font.pixelSize: 16; color: Theme.textPrimary
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: ctl.chooseAvatar()
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Tap the edit icon to change your avatar"
                font.pixelSize: 14; color: Theme.textSecondary
            }

            ProfileSectionCard {
                icon: "badge"
                title: "Basic Information"
                Text {
                    text: "Display Name"; font.pixelSize: 13
                    color: nameField.activeFocus ? Theme.accent : Theme.textSecondary
                }
                TextField {
                    id: nameField
                    objectName: "nameField"
                    Layout.fillWidth: true
                    placeholderText: "Enter your display name"
                    text: ctl.name
                    leftPadding: 44
                    onTextEdited: ctl.name = text
                    Text {
                        anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                        text: "person"; font.family: Theme.iconFont; font.pixelSize: 22; color: Theme.textSecondary
                    }
                }
            }

            ProfileSectionCard {
                icon: "favorite"
                title: "Your Preferences"
                Text {
                    text: "Select your favorites to get personalized recommendations"
                    font.pixelSize: 14; color: Theme.textSecondary
                    Layout.fillWidth: true; wrapMode: Text.WordWrap
                }
                Text {
                    visible: ctl.genreChips.length > 0
                    Layout.topMargin: 8
                    text: "Favorite Genres"; font.pixelSize: 16; font.bold: true; color: Theme.textPrimary
                }
                Flow {
                    objectName: "genreChips"
                    visible: ctl.genreChips.length > 0
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: ctl.genreChips
                        delegate: ProfileChip {
                            required property var modelData
                            objectName: "chip_genre_" + modelData.id
                            text: modelData.label
                            selected: modelData.selected
                            onClicked: ctl.toggleGenre(modelData.id)
                        }
                    }
                }
                Text {
                    visible: ctl.vjChips.length > 0
                    Layout.topMargin: 8
                    text: "Favorite VJs"; font.pixelSize: 16; font.bold: true; color: Theme.textPrimary
                }
                Flow {
                    objectName: "vjChips"
                    visible: ctl.vjChips.length > 0
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: ctl.vjChips
                        delegate: ProfileChip {
                            required property var modelData
                            objectName: "chip_vj_" + modelData.id
                            text: modelData.label
                            selected: modelData.selected
                            onClicked: ctl.toggleVj(modelData.id)
                        }
                    }
                }
            }

            Rectangle {
                objectName: "errorBox"
                visible: ctl.errorText !== ""
                width: parent.width
                height: errorRow.implicitHeight + 24
                radius: 8
                color: Theme.alpha(Theme.failure, 0.12)
                border.color: Theme.alpha(Theme.failure, 0.5)
                RowLayout {
                    id: errorRow
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 12 }
                    spacing: 10
                    Text { text: "error"; font.family: Theme.iconFont; font.pixelSize: 22; color: Theme.failure }
                    Text {
                        objectName: "errorText"
                        text: ctl.errorText; color: Theme.failure; font.pixelSize: 14
                        Layout.fillWidth: true; wrapMode: Text.WordWrap
                    }
                }
            }

            AbstractButton {
                id: saveButton
                objectName: "saveProfileButton"
                width: parent.width
                height: 52
                enabled: !ctl.saving
                focusPolicy: Qt.StrongFocus
                Accessible.name: "Save Profile"
                Keys.onReturnPressed: clicked()
                onClicked: ctl.save()
                background: Rectangle {
                    radius: 10
                    color: saveButton.enabled ? Theme.accent : Theme.panel
                    border.width: saveButton.visualFocus ? 2 : 0
                    border.color: Theme.textPrimary
                }
                contentItem: Item {
                    Row {
                        spacing: 10
                        anchors.centerIn: parent
                        BusyIndicator {
                            visible: ctl.saving; running: ctl.saving
                            width: 20; height: 20; anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: ctl.saving ? "Saving..." : "Save Profile"
                            font.pixelSize: 16; font.bold: true; color: Theme.textPrimary
                        }
                    }
                }
            }
        }
    }
}
