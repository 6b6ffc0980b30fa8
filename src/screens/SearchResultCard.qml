import QtQuick
import Navri

// One search card: the picture (a dark box with a film icon when there is none or it fails,
// a small spinner while it loads), the VJ ribbon over its corner and the title under it.
// The focus ring shows while it has the keyboard, or while `marked` (Enter in the search field
// opens it); a screen reader reads the title, then `description` (type and VJ).
FocusScope {
    id: card
    property string imageUrl: ""
    property string vjName: ""
    property string cardTitle: ""
    property string description: ""
    property bool current: false
    property bool marked: false
    signal tapped()

    readonly property real windowWidth: Window.width > 0 ? Window.width : 1280
    readonly property bool desktop: ResponsiveUtils.isDesktop(windowWidth)
    readonly property real boxWidth: desktop ? 160 : 144
    readonly property real boxHeight: desktop ? 200 : 180

    width: boxWidth
    height: boxHeight + 8 + titleText.height
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: cardTitle
    Accessible.description: description
    Accessible.onPressAction: card.tapped()
    Keys.onReturnPressed: card.tapped()
    Keys.onEnterPressed: card.tapped()
    Keys.onSpacePressed: card.tapped()

    Item {
        id: box
        width: card.boxWidth
        height: card.boxHeight
        clip: true

        PersistentCachedImage {
            id: picture
            anchors.fill: parent
            visible: card.imageUrl !== ""
            url: card.imageUrl
            panelColor: Theme.contrastPanel
            errorColor: "transparent"
        }
        Rectangle {
            anchors.fill: parent
            visible: card.imageUrl === "" || picture.status === Image.Error
            color: Theme.contrastPanel
            Text {
                anchors.centerIn: parent
                text: "movie"
                font.family: Theme.iconFont
                font.pixelSize: 40
                color: Theme.textSecondary
            }
        }
        VJRibbonWidget {
            visible: card.vjName !== ""
            vjName: card.vjName
            fontSize: 10
        }
        RoundedCornerMask {
            anchors.fill: parent
            radius: 8
            color: Theme.background
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.width: card.current || card.activeFocus || mouse.containsMouse ? 2 : 0
            border.color: Theme.accentText
        }
    }

    FocusRing { target: box; shown: card.activeFocus || card.marked; targetRadius: 8; gap: 2 }

    Text {
        id: titleText
        y: card.boxHeight + 8
        width: card.boxWidth
        height: 34
        text: card.cardTitle
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.textSize(12, 14)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tapped()
    }
}
