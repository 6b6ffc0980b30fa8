import QtQuick
import QtQuick.Controls
import Navri

// One hero slide: picture, a shade from the left, the text block and the two buttons.
FocusScope {
    id: slide
    property var record: ({})
    property real windowWidth: width
    signal play()
    signal moreInfo()
    clip: true
    readonly property string title: CardHelper.titleOr(record, "VJ Movie Title")

    function enterFocus() { playButton.forceActiveFocus(Qt.TabFocusReason) }

    readonly property string pictureUrl: ImageUtils.heroImageAddress(record)
    readonly property string vjName: CardHelper.vjName(record)
    readonly property string year: CardHelper.year(record)

    // The panel shows only where there is no picture: a picture covers it whole.
    Rectangle { anchors.fill: parent; color: Theme.panel; visible: !picture.visible }
    PersistentCachedImage {
        id: picture
        objectName: "heroPicture"
        anchors.fill: parent
        visible: slide.pictureUrl !== ""
        url: slide.pictureUrl
        showSpinner: false
        errorColor: Theme.alpha(Theme.textPrimary, 0.54)
    }
    Rectangle { // shade, black at the left fading to transparent at the right
        objectName: "heroShade"
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0.0; color: Theme.alpha(Theme.background, 0.95) }
            GradientStop { position: 0.45; color: Theme.alpha(Theme.background, 0.8) }
            GradientStop { position: 1.0; color: "transparent" }
        }
    }
    Rectangle { // blend into the page below
        objectName: "heroBlend"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: 80
        gradient: Gradient {
            GradientStop { position: 0.0; color: "transparent" }
            GradientStop { position: 1.0; color: Theme.alpha(Theme.background, 0.8) }
        }
    }

    Column {
        objectName: "heroText"
        anchors.left: parent.left
        anchors.leftMargin: 40
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        width: Math.max(200, slide.width - 40 - slide.windowWidth * 0.4)

        Text {
            width: parent.width
            text: slide.title
            color: Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: 48
            font.bold: true
            lineHeight: 1.1
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            style: Text.Raised
            styleColor: Theme.alpha(Theme.background, 0.6)
        }
        Item { width: 1; height: 12 }
        Row {
            spacing: 12
            visible: slide.vjName !== "" || slide.year !== ""
            Rectangle {
                visible: slide.vjName !== ""
                width: vjText.implicitWidth + 16
                height: vjText.implicitHeight + 8
                radius: 4
                color: "transparent"
                border.width: 2
                border.color: Theme.accent
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    id: vjText
                    anchors.centerIn: parent
                    text: slide.vjName
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.bold: true
                }
            }
            Text {
                visible: slide.year !== ""
                text: slide.year
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Medium
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Item { width: 1; height: 16 }
        Text {
            width: parent.width
            text: CardHelper.synopsis(slide.record, "Experience this amazing VJ-translated movie...")
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 15
            lineHeight: 1.4
            wrapMode: Text.WordWrap
            maximumLineCount: 3
            elide: Text.ElideRight
        }
        Item { width: 1; height: 24 }
        Row {
            spacing: 12
            Button {
                id: playButton
                objectName: "heroPlay"
                text: "Play"
                Accessible.name: "Play"
                focus: true
                focusPolicy: Qt.TabFocus
                Accessible.description: slide.title
                onClicked: slide.play()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                KeyNavigation.right: infoButton
                FocusRing { targetRadius: 6 }
                contentItem: Row {
                    spacing: 6
                    Text { text: "play_arrow"; font.family: Theme.iconFont; font.pixelSize: 22; color: Theme.inverseText; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "Play"; font.family: Theme.fontFamily; font.pixelSize: 16; font.bold: true; color: Theme.inverseText; anchors.verticalCenter: parent.verticalCenter }
                }
                leftPadding: 20; rightPadding: 24; topPadding: 10; bottomPadding: 10
                background: Rectangle {
                    radius: 6
                    color: playButton.hovered ? Theme.alpha(Theme.inverseSurface, 0.9) : Theme.inverseSurface
                    border.width: playButton.visualFocus ? 2 : 0
                    border.color: Theme.accent
                }
            }
            Button {
                id: infoButton
                objectName: "heroMoreInfo"
                text: "More Info"
                Accessible.name: "More Info"
                focusPolicy: Qt.TabFocus
                Accessible.description: slide.title
                onClicked: slide.moreInfo()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                KeyNavigation.left: playButton
                FocusRing { targetRadius: 6 }
                contentItem: Row {
                    spacing: 6
                    Text { text: "info_outline"; font.family: Theme.iconFont; font.pixelSize: 22; color: Theme.textPrimary; anchors.verticalCenter: parent.verticalCenter }
                    Text { text: "More Info"; font.family: Theme.fontFamily; font.pixelSize: 16; font.weight: Font.DemiBold; color: Theme.textPrimary; anchors.verticalCenter: parent.verticalCenter }
                }
                leftPadding: 20; rightPadding: 24; topPadding: 10; bottomPadding: 10
                background: Rectangle {
                    radius: 6
                    color: infoButton.hovered ? Theme.translucentButtonHover : Theme.translucentButton
                    border.width: infoButton.visualFocus ? 2 : 1.5
                    border.color: infoButton.visualFocus ? Theme.accent : Theme.alpha(Theme.textPrimary, 0.5)
                }
            }
        }
    }
}
