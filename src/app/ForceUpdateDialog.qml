import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// The "Update Required" dialog over the whole window. It cannot be closed: Escape and a click
// outside do nothing, and it stays above every screen and every other dialog. Its one button opens
// the download page; after a failed launch it shows the error in red and reads "Retry".
//
// It holds the keyboard while it is open: no key and no shortcut reaches the screens under it.
// Its button keeps the keyboard focus (a screen that takes the focus later, such as the one the
// start goes on to, gives it straight back), Enter and Space press it, Tab stays on it, and every
// other key ends in the dialog.
Item {
    id: host

    // Gives the keyboard back to the dialog's button whenever something outside the dialog took it.
    function holdKeyboard() {
        const window = host.Window.window
        if (!window || !popup.visible)
            return
        for (let item = window.activeFocusItem; item; item = item.parent) {
            if (item === popup.contentItem)
                return
        }
        button.forceActiveFocus()
    }
    Connections {
        target: host.Window.window
        function onActiveFocusItemChanged() { host.holdKeyboard() }
    }

    Popup {
        id: popup
        objectName: "forceUpdateDialog"
        readonly property bool failed: AppUpdateService.launchFailed
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(440, host.width - 48)
        z: 1000
        modal: true
        closePolicy: Popup.NoAutoClose
        focus: true
        padding: 24
        onOpened: host.holdKeyboard()
        Material.theme: Material.Dark
        Component.onCompleted: open()

        // A plain panel: the style's shadowed background needs a shader the software renderer
        // does not draw.
        background: Rectangle {
            color: Theme.panel
            radius: 12
        }
        Overlay.modal: Rectangle { color: Theme.scrim }

        contentItem: Column {
            spacing: 16
            // Whatever the button leaves ends here.
            Keys.onPressed: (event) => { event.accepted = true }
            Keys.onReleased: (event) => { event.accepted = true }

            Row {
                spacing: 12
                Text {
                    objectName: "forceUpdateTitleIcon"
                    text: popup.failed ? "error_outline" : "system_update"
                    color: popup.failed ? Theme.failure : Theme.accent
                    font.family: Theme.iconFont
                    font.pixelSize: 28
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "forceUpdateTitle"
                    text: qsTr("Update Required")
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 20
                    font.bold: true
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            Text {
                text: "desktop_windows"
                color: Theme.textSecondary
                font.family: Theme.iconFont
                font.pixelSize: 56
                anchors.horizontalCenter: parent.horizontalCenter
            }

            Text {
                objectName: "forceUpdateMessage"
                width: parent.width
                text: AppUpdateService.message
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }

            Text {
                width: parent.width
                text: qsTr("Please download and install the latest version to continue using the app.")
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 14
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }

            Text {
                objectName: "forceUpdateError"
                visible: popup.failed
                width: parent.width
                text: AppUpdateService.errorText
                color: Theme.failure
                font.family: Theme.fontFamily
                font.pixelSize: 13
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }

            Button {
                id: button
                objectName: "forceUpdateButton"
                width: parent.width
                height: 48
                focus: true
                text: popup.failed ? qsTr("Retry") : qsTr("Download Update")
                onClicked: AppUpdateService.downloadUpdate()
                // The window's shortcuts (Ctrl+F, "/", the back keys) are for the screens under it.
                Keys.onShortcutOverride: (event) => { event.accepted = true }
                Keys.onTabPressed: (event) => { event.accepted = true }
                Keys.onBacktabPressed: (event) => { event.accepted = true }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                background: Rectangle {
                    radius: 8
                    color: button.down ? Theme.glow : Theme.accent
                }
                contentItem: Item {
                    implicitHeight: 24
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        Text {
                            objectName: "forceUpdateButtonIcon"
                            text: popup.failed ? "refresh" : "file_download"
                            color: Theme.textPrimary
                            font.family: Theme.iconFont
                            font.pixelSize: 20
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            text: button.text
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                            font.bold: true
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }
    }
}
