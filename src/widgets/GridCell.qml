import QtQuick
import Navri

// A cell of the "More" grid: the picture filling the cell, the VJ ribbon, and the title over a
// dark gradient at the bottom. Enter or Space opens it; a screen reader reads the title, then
// `description` (type and VJ).
Item {
    id: cell
    property string imageUrl: ""
    property string vjName: ""
    property string cellTitle: ""
    property string description: ""
    readonly property bool focused: activeFocus
    signal tapped()

    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: cellTitle
    Accessible.description: description
    Accessible.onPressAction: cell.tapped()
    Keys.onReturnPressed: cell.tapped()
    Keys.onEnterPressed: cell.tapped()
    Keys.onSpacePressed: cell.tapped()

    Item {
        id: box
        anchors.fill: parent
        anchors.margins: 6
        clip: true
        PersistentCachedImage {
            anchors.fill: parent
            visible: cell.imageUrl !== ""
            url: cell.imageUrl
        }
        Rectangle {
            anchors.fill: parent
            visible: cell.imageUrl === ""
            color: Theme.panel
            Text { anchors.centerIn: parent; text: "movie"; font.family: Theme.iconFont; font.pixelSize: 40; color: Theme.textDisabled }
        }
        VJRibbonWidget { visible: cell.vjName !== ""; vjName: cell.vjName; fontSize: 8 }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: Math.max(70, parent.height * 0.35)
            gradient: Gradient {
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 1.0; color: Theme.alpha(Theme.background, 0.9) }
            }
        }
        Text {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 10 }
            text: cell.cellTitle
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        RoundedCornerMask { anchors.fill: parent; radius: 10; color: Theme.background }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: "transparent"
            border.width: cell.focused || mouse.containsMouse ? 2 : 0
            border.color: Theme.accent
        }
    }
    FocusRing { target: box; shown: cell.activeFocus; targetRadius: 10; gap: 2 }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: cell.tapped()
    }
}
