import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Navri

// The avatar picker: a large preview of the selection, a two-column grid of the five built-in
// avatars and "Save Avatar". Back closes without saving.
Item {
    id: screen
    objectName: "AvatarSelectionScreen"

    property string currentAvatarId: ""
    readonly property alias controller: ctl

    AvatarSelectionScreenController {
        id: ctl
        currentAvatarId: screen.currentAvatarId
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    // Top bar.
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
            text: "Choose Your Avatar"
            color: Theme.textPrimary; font.pixelSize: 20; font.bold: true
        }
    }

    Flickable {
        id: flick
        anchors { left: parent.left; right: parent.right; top: topBar.bottom; bottom: saveBar.top }
        contentWidth: width
        contentHeight: content.height + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: content
            width: Math.min(flick.width - 40, 560)
            x: (flick.width - width) / 2
            y: 8
            spacing: 20

            // Preview panel.
            Rectangle {
                objectName: "previewPanel"
                width: parent.width
                height: previewColumn.height + 40
                radius: 20
                color: Theme.panel
                border.color: Theme.alpha(Theme.accent, 0.25)
                border.width: 1

                Column {
                    id: previewColumn
                    anchors.centerIn: parent
                    width: parent.width - 40
                    spacing: 12
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Preview"; color: Theme.textSecondary; font.pixelSize: 14; font.letterSpacing: 1
                    }
                    AvatarWidget {
                        objectName: "previewAvatar"
                        anchors.horizontalCenter: parent.horizontalCenter
                        avatarId: ctl.selectedId
                        radius: 60
                        showBorder: true
                    }
                    Text {
                        objectName: "previewName"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: ctl.selectedOption.name
                        color: Theme.textPrimary; font.pixelSize: 22; font.bold: true
                    }
                    Text {
                        objectName: "previewDescription"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: ctl.selectedOption.description
                        color: Theme.textSecondary; font.pixelSize: 14
                    }
                }
            }

            Text {
                text: "Choose Your Style"
                color: Theme.textPrimary; font.pixelSize: 18; font.bold: true
            }

            Grid {
                id: grid
                columns: 2
                spacing: 14
                width: parent.width
                readonly property real tileWidth: (width - spacing) / 2

                Repeater {
                    model: ctl.options
                    delegate: Item {
                        id: tile
                        required property var modelData
                        readonly property bool selected: modelData.id === ctl.selectedId
                        objectName: "tile_" + modelData.id
                        width: grid.tileWidth
                        height: width / 0.8

                        // Glow behind the selected tile.
                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: -4
                            radius: 20
                            color: "transparent"
                            border.width: 4
                            border.color: Theme.alpha(Theme.glow, 0.3)
                            visible: tile.selected
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: 16
                            color: tile.selected ? Theme.accentSurface : Theme.surface
                            border.width: tile.selected ? 3 : 1
                            border.color: tile.selected ? Theme.accent : Theme.outlineSolid
                        }

                        Column {
                            anchors.centerIn: parent
                            width: parent.width - 24
                            spacing: 8
                            AvatarWidget {
                                anchors.horizontalCenter: parent.horizontalCenter
                                avatarId: tile.modelData.id
                                radius: 35
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: tile.modelData.name
                                color: tile.selected ? Theme.accent : Theme.textPrimary
                                font.pixelSize: 16
                                font.bold: tile.selected
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: tile.modelData.description
                                color: Theme.textMuted
                                font.pixelSize: 12
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "check_" + tile.modelData.id
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: "check_circle"
                                font.family: Theme.iconFont
                                font.pixelSize: 22
                                color: Theme.accent
                                visible: tile.selected
                            }
                        }

                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: ctl.select(tile.modelData.id)
                        }
                    }
                }
            }
        }
    }

    // Save button.
    Item {
        id: saveBar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 84
        Button {
            id: saveButton
            objectName: "saveButton"
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 560)
            height: 52
            enabled: !ctl.saving
            onClicked: ctl.save()
            contentItem: Text {
                text: "Save Avatar"
                color: Theme.textPrimary; font.pixelSize: 16; font.bold: true
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle {
                radius: 12
                color: saveButton.down ? Theme.accentPressed : Theme.accent
            }
        }
    }
}
