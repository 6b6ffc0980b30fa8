import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Navri

// The profiles list: the user's profile row with edit and delete, and "+" to add one by name.
Item {
    id: screen
    objectName: "ProfilesScreen"
    readonly property alias controller: ctl

    ProfilesScreenController { id: ctl; onAddFinished: addDialog.close() }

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
            onClicked: Navigator.pop()
        }
        Row {
            anchors { left: parent.left; leftMargin: 64; verticalCenter: parent.verticalCenter }
            spacing: 10
            Text { text: "people"; font.family: Theme.iconFont; font.pixelSize: 26; color: Theme.accent }
            Text { text: "Profiles"; font.pixelSize: 20; font.bold: true; color: Theme.textPrimary }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: ctl.loading
        running: visible
    }
    Text {
        objectName: "emptyText"
        anchors.centerIn: parent
        visible: !ctl.loading && ctl.profiles.length === 0
        text: "No profiles added yet"
        font.pixelSize: 16; color: Theme.textSecondary
    }

    ListView {
        id: list
        objectName: "profilesList"
        visible: !ctl.loading && ctl.profiles.length > 0
        anchors { left: parent.left; right: parent.right; top: topBar.bottom; bottom: parent.bottom; margins: 16 }
        spacing: 8
        clip: true
        model: ctl.profiles
        delegate: Rectangle {
            id: row
            required property var modelData
            required property int index
            width: ListView.view.width
            height: 72
            radius: 8
            color: Theme.panel
            RowLayout {
                anchors { fill: parent; leftMargin: 16; rightMargin: 8 }
                spacing: 16
                Item {
                    width: 44; height: 44
                    Rectangle {
                        anchors.fill: parent; radius: 22; color: Theme.accent
                        visible: picture.status !== CircleImage.Ready
                        Text {
                            anchors.centerIn: parent
                            text: "person"; font.family: Theme.iconFont; font.pixelSize: 26; color: Theme.textPrimary
                        }
                    }
                    CircleImage {
                        id: picture
                        anchors.fill: parent
                        visible: status === CircleImage.Ready
                        source: row.modelData.pictureUrl
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        objectName: "profileName"
                        text: row.modelData.name
                        font.pixelSize: 16; font.weight: Font.DemiBold; color: Theme.textPrimary
                        Layout.fillWidth: true; elide: Text.ElideRight
                    }
                    Text { text: row.modelData.role; font.pixelSize: 14; color: Theme.textSecondary }
                }
                ToolButton {
                    objectName: "editButton"
                    ToolTip.visible: hovered
                    ToolTip.text: "Edit Profile"
                    Accessible.name: "Edit Profile"
                    contentItem: Text {
                        text: "edit"; font.family: Theme.iconFont; font.pixelSize: 22; color: Theme.accent
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: ctl.edit(row.index)
                }
                ToolButton {
                    objectName: "deleteButton"
                    Accessible.name: "Delete"
                    contentItem: Text {
                        text: "delete"; font.family: Theme.iconFont; font.pixelSize: 22; color: Theme.failure
                        horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: ctl.remove(row.index)
                }
            }
        }
    }

    AbstractButton {
        id: addButton
        objectName: "addButton"
        anchors { right: parent.right; bottom: parent.bottom; margins: 24 }
        width: 56; height: 56
        focusPolicy: Qt.StrongFocus
        Accessible.name: "Add Profile"
        Keys.onReturnPressed: clicked()
        background: Rectangle {
            radius: 16
            color: Theme.accent
            border.width: addButton.visualFocus ? 2 : 0
            border.color: Theme.textPrimary
        }
        contentItem: Text {
            text: "add"; font.family: Theme.iconFont; font.pixelSize: 28; color: Theme.textPrimary
            horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
        }
        onClicked: {
            if (!ctl.canAdd)
                return
            nameInput.text = ""
            addDialog.open()
        }
    }

    Dialog {
        id: addDialog
        objectName: "addDialog"
        title: "Add Profile"
        modal: true
        focus: true
        anchors.centerIn: parent
        width: 400
        padding: 24
        background: Rectangle { radius: 12; color: Theme.panel }
        Overlay.modal: Rectangle { color: Theme.scrim }
        header: Text {
            text: addDialog.title
            leftPadding: 24; topPadding: 24
            font.pixelSize: 20; font.bold: true; color: Theme.textPrimary
        }
        contentItem: TextField {
            id: nameInput
            objectName: "addNameField"
            placeholderText: "Name"
            focus: true
            Keys.onReturnPressed: if (addConfirm.enabled) addConfirm.clicked()
        }
        footer: Item {
            implicitHeight: 56
            Row {
                anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
                spacing: 8
                Button {
                    objectName: "addCancelButton"
                    text: "Cancel"; flat: true
                    onClicked: addDialog.close()
                }
                // One write at a time: while it runs the button is off and turns.
                Button {
                    id: addConfirm
                    objectName: "addConfirmButton"
                    text: "Add"; flat: true
                    enabled: !ctl.adding
                    Material.foreground: Theme.accent
                    onClicked: ctl.add(nameInput.text)
                    contentItem: Row {
                        spacing: 8
                        BusyIndicator {
                            objectName: "addBusy"
                            visible: ctl.adding
                            running: visible
                            width: 18; height: 18
                            padding: 0
                            anchors.verticalCenter: parent.verticalCenter
                            Material.accent: Theme.accent
                        }
                        Text {
                            text: addConfirm.text
                            font: addConfirm.font
                            color: Theme.accent
                            opacity: addConfirm.enabled ? 1 : 0.6
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }
    }
}
