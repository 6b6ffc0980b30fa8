import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// Modal dialogs asked for by the messenger: a title row with an optional coloured icon (the title
// itself white or in a colour of its own), the text, an optional tinted info box and the buttons
// (each optionally coloured). Dismissal (Escape, a click outside) answers -1. By keys: the first
// button has the keyboard when it opens, Left/Right (or Tab) move between the buttons, Enter or
// Space presses one.
Item {
    id: host

    Dialog {
        id: dialog
        objectName: "messengerDialog"
        property int dialogId: 0
        property var actions: []
        property var actionColors: []
        property bool answered: false
        property string icon: ""
        property color iconColor: Theme.textPrimary
        property color titleColor: Theme.textPrimary
        property string infoText: ""
        property string infoIcon: ""
        property color infoColor: Theme.textPrimary
        anchors.centerIn: parent
        modal: true
        focus: true
        width: Math.min(460, host.width - 48)
        onOpened: if (buttons.count > 0) buttons.itemAt(0).forceActiveFocus(Qt.TabFocusReason)
        Material.background: Theme.panel
        Material.theme: Material.Dark

        // A plain panel: the style's shadowed background needs a shader the software renderer
        // does not draw.
        background: Rectangle {
            color: Theme.panel
            radius: 12
        }
        Overlay.modal: Rectangle { color: Theme.scrim }

        header: Item {
            implicitHeight: titleRow.implicitHeight + 24
            Row {
                id: titleRow
                x: 24
                y: 24
                width: parent.width - 48
                spacing: 12
                Text {
                    id: titleIcon
                    objectName: "dialogIcon"
                    visible: dialog.icon !== ""
                    text: dialog.icon
                    color: dialog.iconColor
                    font.family: Theme.iconFont
                    font.pixelSize: 26
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "dialogTitle"
                    text: dialog.title
                    color: dialog.titleColor
                    font.family: Theme.fontFamily
                    font.pixelSize: 20
                    font.bold: true
                    wrapMode: Text.Wrap
                    width: parent.width - (titleIcon.visible ? titleIcon.width + parent.spacing : 0)
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        contentItem: Column {
            spacing: 16
            Text {
                id: body
                objectName: "dialogText"
                width: parent.width
                color: Theme.textPrimary
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
            Rectangle {
                objectName: "dialogInfoBox"
                visible: dialog.infoText !== ""
                width: parent.width
                height: infoRow.implicitHeight + 24
                radius: 8
                color: Theme.alpha(dialog.infoColor, 0.12)
                border.width: 1
                border.color: Theme.alpha(dialog.infoColor, 0.5)
                Row {
                    id: infoRow
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24
                    spacing: 10
                    Text {
                        id: infoGlyph
                        visible: dialog.infoIcon !== ""
                        text: dialog.infoIcon
                        color: dialog.infoColor
                        font.family: Theme.iconFont
                        font.pixelSize: 20
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "dialogInfoText"
                        text: dialog.infoText
                        color: dialog.infoColor
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                        width: parent.width - (infoGlyph.visible ? infoGlyph.width + parent.spacing : 0)
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }

        footer: DialogButtonBox {
            id: buttonBox
            background: Item {}
            Repeater {
                id: buttons
                model: dialog.actions
                delegate: Button {
                    required property string modelData
                    required property int index
                    objectName: "dialogAction_" + index
                    text: modelData
                    flat: true
                    focusPolicy: Qt.TabFocus
                    Material.foreground: dialog.actionColors[index] || Theme.textPrimary
                    onClicked: dialog.answer(index)
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Keys.onLeftPressed: KeyboardFocus.move(buttonBox, Qt.Key_Left)
                    Keys.onRightPressed: KeyboardFocus.move(buttonBox, Qt.Key_Right)
                    FocusRing { targetRadius: 4; gap: 0 }
                }
            }
        }

        function answer(index) {
            if (answered)
                return
            answered = true
            close()
            Messenger.answerDialog(dialogId, index)
        }
        onClosed: answer(-1)
    }

    // style: "icon", "iconColor", "titleColor", "infoText", "infoIcon", "infoColor", "actionColors".
    function show(id, title, text, actions, dismissible, style) {
        const s = style || {}
        dialog.dialogId = id
        dialog.title = title
        body.text = text
        dialog.icon = s.icon || ""
        dialog.iconColor = s.iconColor || Theme.textPrimary
        dialog.titleColor = s.titleColor || Theme.textPrimary
        dialog.infoText = s.infoText || ""
        dialog.infoIcon = s.infoIcon || ""
        dialog.infoColor = s.infoColor || Theme.textSecondary
        dialog.actionColors = s.actionColors || []
        dialog.actions = actions
        dialog.answered = false
        dialog.closePolicy = dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
        dialog.open()
    }

    Connections {
        target: Messenger
        function onDialogRequested(id, title, text, actions, dismissible, style) {
            host.show(id, title, text, actions, dismissible, style)
        }
    }
}
