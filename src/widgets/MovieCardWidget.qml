import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// The poster card: a rounded picture box with an orange glow and border, a darkening gradient,
// the VJ ribbon, the gold "EXCLUSIVE" badge, and the title under it. Pressing scales it to 95 %;
// the tap fires after release, not for a cancelled press.
//
// Rows of these scroll in by the dozen, so a card is kept to few objects: the picture box is the
// panel shown until its picture is there and clips what it holds, one text shows the film icon
// (no picture) or the error icon (a picture that failed), the spinner exists only while the
// picture loads, and what all cards draw alike (the gradients, the see-through accents) is Theme's.
FocusScope {
    id: card
    property var record
    property real nominalWidth: 140
    property real nominalHeight: 220
    property color backgroundColor: Theme.background
    signal tapped()

    // The window's width the card's size follows; a view that knows it can give it.
    property real windowWidth: Window.width > 0 ? Window.width : 1280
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

    // Back at rest, for a view that gives the card another record (a recycled delegate): full
    // size, no tap pending.
    function settle() {
        pressScale.stop()
        pendingTap = false
        content.scale = 1.0
    }
    function scaleTo(value: real) {
        pressScale.stop()
        pressScale.to = value
        pressScale.start()
    }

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
            border.color: card.activeFocus || mouse.containsMouse ? Theme.cardGlowLit : Theme.cardGlow
        }

        Rectangle {
            id: box
            x: card.marginH; y: card.marginV
            width: card.boxWidth; height: card.boxHeight
            clip: true
            color: picture.status === Image.Ready ? "transparent" : Theme.panel

            Image {
                id: picture
                anchors.fill: parent
                visible: card.imageUrl !== ""
                asynchronous: true
                cache: true
                smooth: true
                fillMode: Image.PreserveAspectCrop
                source: card.imageUrl !== "" ? ImageUtils.source(card.imageUrl) : ""
                sourceSize: box.width > 0 && box.height > 0 ? Qt.size(Math.ceil(box.width), Math.ceil(box.height))
                                                            : undefined
            }
            Text {
                readonly property bool noPicture: card.imageUrl === ""
                anchors.centerIn: parent
                visible: noPicture || picture.status === Image.Error
                text: noPicture ? "movie" : "error_outline"
                font.family: Theme.iconFont
                font.pixelSize: noPicture ? 40 : Math.min(32, box.width / 3)
                color: noPicture ? Theme.textDisabled : Theme.accent
            }
            Loader {
                anchors.centerIn: parent
                width: Math.min(28, box.width / 3)
                height: width
                active: picture.status === Image.Loading
                sourceComponent: BusyIndicator {
                    running: true
                    Material.accent: Theme.accent
                }
            }
            Rectangle { // darkening gradient over the lower half
                anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                height: parent.height / 2
                gradient: Theme.cardShade
            }
            VJRibbonWidget {
                visible: card.vjName !== ""
                vjName: card.vjName
                fontSize: 8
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
            // The corners outside the rounded outline, in the background colour: a frame around
            // the box whose inside edge is that outline (the box clips the rest of it).
            Rectangle {
                x: -6; y: -6
                width: box.width + 12; height: box.height + 12
                radius: 18
                color: "transparent"
                border.width: 6
                border.color: card.backgroundColor
            }
            Rectangle { // thin orange border
                anchors.fill: parent
                radius: 12
                color: "transparent"
                border.width: card.activeFocus ? 2 : 1
                border.color: card.activeFocus ? Theme.accent : Theme.cardFrame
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

    // Down to 95 % while pressed, back to full size on release; the tap fires once back.
    NumberAnimation {
        id: pressScale
        target: content; property: "scale"; duration: 150; easing.type: Easing.InOutQuad
        onFinished: {
            if (pressScale.to === 1.0 && card.pendingTap) {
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
            card.scaleTo(0.95)
        }
        onReleased: {
            card.pendingTap = containsMouse
            card.scaleTo(1.0)
        }
        onCanceled: {
            card.pendingTap = false
            card.scaleTo(1.0)
        }
    }
}
