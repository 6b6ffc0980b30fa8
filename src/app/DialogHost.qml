import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// Modal dialogs asked for by the messenger. Dismissal (Escape, a click outside) answers -1.
Item {
    id: host

    Dialog {
        id: dialog
        property int dialogId: 0
        property var actions: []
        property bool answered: false
        anchors.centerIn: parent
        modal: true
        width: Math.min(460, host.width - 48)
        Material.background: Theme.panel
        Material.theme: Material.Dark

        contentItem: Text {
            id: body
            color: "white"
            wrapMode: Text.Wrap
            font.pixelSize: 15
        }

        footer: DialogButtonBox {
            Repeater {
                model: dialog.actions
                delegate: Button {
                    required property string modelData
                    required property int index
                    text: modelData
                    flat: true
                    onClicked: dialog.answer(index)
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

    function show(id, title, text, actions, dismissible) {
        dialog.dialogId = id
        dialog.title = title
        body.text = text
        dialog.actions = actions
        dialog.answered = false
        dialog.closePolicy = dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
        dialog.open()
    }

    Connections {
        target: Messenger
        function onDialogRequested(id, title, text, actions, dismissible) {
            dialog.dialogId = id
            dialog.title = title
            body.text = text
            dialog.actions = actions
            dialog.answered = false
            dialog.closePolicy = dismissible ? (Popup.CloseOnEscape | Popup.CloseOnPressOutside) : Popup.NoAutoClose
            dialog.open()
        }
    }
}
