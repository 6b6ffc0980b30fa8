import QtQuick
import Navri

// The poster card: a rounded picture box with an orange glow and border, a darkening gradient,
// the VJ ribbon, the gold "EXCLUSIVE" badge, and the title under it. Pressing scales it to 95 %;
// the tap fires after release, not for a cancelled press.
FocusScope {
    id: card
    property var record: ({})
    property real nominalWidth: 140
    property real nominalHeight: 220
    property color backgroundColor: Theme.background
    signal tapped()

    readonly property real windowWidth: Window.width > 0 ? Window.width : 1280
    readonly property real factor: CardHelper.cardScale(windowWidth)
    readonly property real boxWidth: nominalWidth * factor
    readonly property real boxHeight: nominalHeight * factor
    readonly property real marginH: CardHelper.cardMarginH(windowWidth)
    readonly property real marginV: CardHelper.cardMarginV(windowWidth)
    // What the card shows, worked out from the record; a view whose model has these values as
    // roles gives them instead (and no record), which spares turning each record into a script
    // object and back for every card built.
    property string imageUrl: ImageUtils.getImageUrl(record)
    property string vjName: CardHelper.vjName(record)
    property string cardTitle: CardHelper.title(record)
    property bool exclusive: CardHelper.isExclusive(record)
    property string spokenDescription: CardHelper.spokenDescription(record)
    property bool pendingTap: false

    implicitWidth: boxWidth + 2 * marginH
    implicitHeight: boxHeight + 8 + titleText.height + 2 * marginV
    width: implicitWidth
    height: implicitHeight
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: cardTitle
    Accessible.description: spokenDescription
    Accessible.onPressAction: card.tapped()

    Keys.onReturnPressed: card.tapped()
    Keys.onEnterPressed: card.tapped()
    Keys.onSpacePressed: card.tapped()

    Item {
        id: content
        anchors.fill: parent
        transformOrigin: Item.Center
        scale: 1.0

        // Glow.
        Rectangle {
            x: card.marginH - 4; y: card.marginV - 4
            width: card.boxWidth + 8; height: card.boxHeight + 8
            radius: 16
            color: "transparent"
            border.width: 4
            border.color: card.activeFocus || mouse.containsMouse ? Theme.alpha(Theme.accent, 0.33) : Theme.alpha(Theme.accent, 0.13)
        }

        Item {
            id: box
            x: card.marginH; y: card.marginV
            width: card.boxWidth; height: card.boxHeight

            PersistentCachedImage {
                anchors.fill: parent
                visible: card.imageUrl !== ""
                url: card.imageUrl
            }
            Rectangle {
                anchors.fill: parent
                visible: card.imageUrl === ""
                color: Theme.panel
                Text {
                    anchors.centerIn: parent
                    text: "movie"
                    font.family: Theme.iconFont
                    font.pixelSize: 40
                    color: Theme.textDisabled
                }
            }
            Rectangle { // darkening gradient over the lower half
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: parent.height / 2
                gradient: Gradient {
                    GradientStop { position: 0.0; color: "transparent" }
                    GradientStop { position: 1.0; color: Theme.alpha(Theme.background, 0.7) }
                }
            }
            Item {
                anchors.fill: parent
                clip: true
                VJRibbonWidget {
                    visible: card.vjName !== ""
                    vjName: card.vjName
                    fontSize: 8
                }
            }
            Rectangle {
                visible: card.exclusive
                anchors { right: parent.right; bottom: parent.bottom; margins: 6 }
                width: badgeText.implicitWidth + 8
                height: badgeText.implicitHeight + 4
                radius: 4
                color: Theme.gold
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: "EXCLUSIVE"
                    color: Theme.inverseText
                    font.family: Theme.fontFamily
                    font.pixelSize: 8
                    font.bold: true
                }
            }
            RoundedCornerMask {
                anchors.fill: parent
                radius: 12
                color: card.backgroundColor
            }
            Rectangle { // thin orange border
                anchors.fill: parent
                radius: 12
                color: "transparent"
                border.width: card.activeFocus ? 2 : 1
                border.color: card.activeFocus ? Theme.accent : Theme.alpha(Theme.accent, 0.5)
            }
        }

        FocusRing {
            target: box
            shown: card.activeFocus
            targetRadius: 12
            gap: 2
        }

        Text {
            id: titleText
            x: card.marginH
            y: card.marginV + card.boxHeight + 8
            width: card.boxWidth
            text: card.cardTitle
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 12
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            height: 32
        }
    }

    NumberAnimation {
        id: pressAnimation
        target: content; property: "scale"; to: 0.95; duration: 150; easing.type: Easing.InOutQuad
    }
    NumberAnimation {
        id: releaseAnimation
        target: content; property: "scale"; to: 1.0; duration: 150; easing.type: Easing.InOutQuad
        onFinished: {
            if (card.pendingTap) {
                card.pendingTap = false
                card.tapped()
            }
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: {
            card.forceActiveFocus()
            releaseAnimation.stop()
            pressAnimation.start()
        }
        onReleased: {
            card.pendingTap = containsMouse
            pressAnimation.stop()
            releaseAnimation.start()
        }
        onCanceled: {
            card.pendingTap = false
            pressAnimation.stop()
            releaseAnimation.start()
        }
    }
}
