import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// The full-window player. Everything it decides lives in VideoPlayerPageController; this file draws
// that state and forwards input (mouse, keys).
Item {
    id: root
    objectName: "videoPlayerPage"

    property string videoUrl: ""
    property string title: ""
    property var contentId
    property var contentType
    property var contentData: ({})
    property var startPosition
    property var series: ({})

    readonly property alias controller: controller
    readonly property color accent: Theme.accent
    readonly property color glow: Theme.glow

    focus: true

    VideoPlayerPageController {
        id: controller
        objectName: "playerController"
        videoUrl: root.videoUrl
        title: root.title
        contentId: root.contentId
        contentType: root.contentType
        contentData: root.contentData
        startPosition: root.startPosition
        series: root.series
        page: root
        controlsCover: videoFrame.height > 0
                       ? Math.max(0, Math.min(1, (videoFrame.y + videoFrame.height - bottomBar.y) / videoFrame.height)) : 0
    }

    Component.onCompleted: {
        forceActiveFocus()
        controller.start()
    }
    Component.onDestruction: controller.close()
    StackView.onRemoved: controller.close()

    Keys.onPressed: (event) => {
        switch (event.key) {
        case Qt.Key_Space:
        case Qt.Key_K:
            controller.togglePlayPause(); break
        case Qt.Key_Left:
            controller.seekBackward(); break
        case Qt.Key_Right:
            controller.seekForward(); break
        case Qt.Key_Up:
            controller.changeVolume(5); break
        case Qt.Key_Down:
            controller.changeVolume(-5); break
        case Qt.Key_M:
            controller.toggleMute(); break
        case Qt.Key_F:
            controller.toggleFullScreen(); break
        case Qt.Key_NumberSign:
            controller.cycleAudioTrack(); break
        case Qt.Key_J:
            controller.cycleSubtitleTrack(); break
        case Qt.Key_V:
            controller.toggleSubtitles(); break
        case Qt.Key_BracketLeft:
            controller.stepSpeed(-1); break
        case Qt.Key_BracketRight:
            controller.stepSpeed(1); break
        case Qt.Key_Backspace:
            controller.resetSpeed(); break
        case Qt.Key_I:
            controller.toggleStatistics(); break
        case Qt.Key_PageUp:
            controller.previousChapter(); break
        case Qt.Key_PageDown:
            controller.nextChapter(); break
        case Qt.Key_Escape:
            if (!controller.fullScreen)
                return
            controller.leaveFullScreen(); break
        default:
            return
        }
        event.accepted = true
    }

    // Left out while the picture is drawn below the scene (underlay), where it would cover it.
    Rectangle {
        anchors.fill: parent
        color: Theme.background
        visible: controller.renderPath !== "underlay" || !videoArea.visible
    }

    // ---- The picture
    Item {
        id: videoArea
        anchors.fill: parent
        visible: !controller.initialising

        Item {
            id: videoFrame
            objectName: "videoFrame"
            anchors.centerIn: parent
            readonly property real ratio: controller.aspectRatio
            width: ratio > 0 ? Math.min(parent.width, parent.height * ratio) : parent.width
            height: ratio > 0 ? Math.min(parent.height, parent.width / ratio) : parent.height

            Loader {
                anchors.fill: parent
                sourceComponent: controller.renderPath === "underlay" ? underlaySurface
                               : controller.renderPath === "framebuffer" ? glSurface : softwareSurface
            }
            Component {
                id: underlaySurface
                MpvUnderlayVideoItem { objectName: "videoSurface"; player: controller.player }
            }
            Component {
                id: glSurface
                MpvGLVideoItem { objectName: "videoSurface"; player: controller.player }
            }
            Component {
                id: softwareSurface
                MpvSoftwareVideoItem { objectName: "videoSurface"; player: controller.player }
            }
        }

        MouseArea {
            id: pictureArea
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton
            cursorShape: controller.controlsVisible || controller.hasError ? Qt.ArrowCursor : Qt.BlankCursor
            onClicked: controller.videoTapped()
            onDoubleClicked: controller.toggleFullScreen()
            onPositionChanged: (mouse) => controller.pointerMoved(mouse.x, mouse.y)
        }
    }

    // ---- Opening: only the orange circle (and a way out)
    Item {
        anchors.fill: parent
        visible: controller.initialising && !controller.hasError

        BusyIndicator {
            objectName: "initialisingIndicator"
            anchors.centerIn: parent
            running: parent.visible
            Material.accent: root.glow
            width: 64
            height: 64
        }
        IconButton {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.margins: 12
            glyph: "\ue5c4"
            onClicked: controller.goBack()
        }
    }

    // ---- Buffering
    Rectangle {
        anchors.fill: parent
        color: Theme.alpha(Theme.background, 0.35)
        visible: controller.buffering && !controller.hasError && !controller.initialising
        BusyIndicator {
            anchors.centerIn: parent
            running: parent.visible
            Material.accent: root.accent
            width: 56
            height: 56
        }
    }

    // ---- Controls overlay
    Item {
        id: overlay
        objectName: "controlsOverlay"
        anchors.fill: parent
        visible: opacity > 0 && !controller.hasError && !controller.initialising
        opacity: controller.controlsVisible ? 1 : 0
        enabled: controller.controlsVisible
        Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }

        // A light veil so the controls read over any picture.
        Rectangle {
            anchors.fill: parent
            color: Theme.alpha(Theme.background, 0.28)
        }

        // Top bar
        Rectangle {
            id: topBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 84
            gradient: Gradient {
                GradientStop { position: 0.0; color: Theme.alpha(Theme.background, 0.85) }
                GradientStop { position: 1.0; color: "transparent" }
            }

            Row {
                id: topLeft
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.top: parent.top
                anchors.topMargin: 12
                spacing: 8
                IconButton {
                    objectName: "backButton"
                    glyph: "\ue5c4"
                    onClicked: controller.goBack()
                }
            }
            Text {
                objectName: "titleText"
                anchors.left: topLeft.right
                anchors.leftMargin: 8
                anchors.right: topRight.left
                anchors.rightMargin: 8
                anchors.verticalCenter: topLeft.verticalCenter
                text: root.title
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 18
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Row {
                id: topRight
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.top: parent.top
                anchors.topMargin: 12
                spacing: 4
                IconButton {
                    objectName: "tracksButton"
                    glyph: "\ue01c"
                    onClicked: tracksSheet.open()
                }
                IconButton {
                    objectName: "aspectButton"
                    glyph: "\ue85b"
                    onClicked: aspectSheet.open()
                }
                IconButton {
                    objectName: "pipButton"
                    glyph: "\ue911"
                    onClicked: controller.pictureInPicture()
                }
                IconButton {
                    objectName: "fullScreenButton"
                    glyph: controller.fullScreen ? "\ue5d1" : "\ue5d0"
                    onClicked: controller.toggleFullScreen()
                }
            }
        }

        // Centre row
        Row {
            anchors.centerIn: parent
            spacing: 40
            IconButton {
                objectName: "back10Button"
                anchors.verticalCenter: parent.verticalCenter
                glyph: "\ue059"
                iconSize: 40
                backdrop: true
                onClicked: controller.seekBackward()
            }
            RoundButton {
                id: playButton
                objectName: "playPauseButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 84
                height: 84
                focusPolicy: Qt.NoFocus
                onClicked: controller.togglePlayPause()
                background: Rectangle {
                    radius: width / 2
                    color: playButton.pressed ? Theme.accentPressed : root.accent
                    border.color: Theme.alpha(Theme.textPrimary, 0.15)
                    border.width: 1
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -6
                        radius: width / 2
                        color: "transparent"
                        border.color: Theme.alpha(Theme.accent, 0.25)
                        border.width: 6
                    }
                }
                contentItem: Text {
                    text: controller.playing ? "\ue034" : "\ue037"
                    font.family: Theme.iconFont
                    font.pixelSize: 48
                    color: Theme.textPrimary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
            }
            IconButton {
                objectName: "forward10Button"
                anchors.verticalCenter: parent.verticalCenter
                glyph: "\ue056"
                iconSize: 40
                backdrop: true
                onClicked: controller.seekForward()
            }
        }

        // Bottom bar
        Rectangle {
            id: bottomBar
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 110
            gradient: Gradient {
                GradientStop { position: 0.0; color: "transparent" }
                GradientStop { position: 1.0; color: Theme.alpha(Theme.background, 0.9) }
            }

            Slider {
                id: seekBar
                objectName: "seekBar"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: timeRow.top
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                from: 0
                to: controller.seekMaximum
                stepSize: 1
                Binding on value {
                    when: !seekBar.pressed
                    value: controller.seekValue
                    restoreMode: Binding.RestoreNone
                }
                focusPolicy: Qt.NoFocus
                Material.accent: root.accent
                onPressedChanged: pressed ? controller.seekDragStarted() : controller.seekDragEnded()
                onMoved: controller.seekDragMoved(Math.round(value))

                // Hovering or dragging shows a picture of that moment above the pointer.
                HoverHandler {
                    id: seekHover
                    onHoveredChanged: controller.timelineHovered(hovered)
                }
                readonly property real previewFraction: pressed ? visualPosition
                    : Math.max(0, Math.min(1, (seekHover.point.position.x - leftPadding) / availableWidth))
                readonly property bool previewing: (pressed || seekHover.hovered) && controller.duration > 0
                onPreviewFractionChanged: if (previewing) controller.previewAt(Math.floor(previewFraction * controller.duration))
                onPreviewingChanged: if (previewing) controller.previewAt(Math.floor(previewFraction * controller.duration))

                Rectangle {
                    id: previewBox
                    objectName: "seekPreview"
                    visible: seekBar.previewing && controller.seekPreview.second >= 0
                    width: previewPicture.width + 8
                    height: previewPicture.height + previewTime.implicitHeight + 12
                    x: Math.max(0, Math.min(seekBar.width - width,
                                            seekBar.leftPadding + seekBar.previewFraction * seekBar.availableWidth - width / 2))
                    y: -height - 6
                    radius: 6
                    color: Theme.panel
                    border.color: Theme.outline
                    SeekPreviewItem {
                        id: previewPicture
                        objectName: "seekPreviewPicture"
                        x: 4
                        y: 4
                        source: controller.seekPreview
                    }
                    Text {
                        id: previewTime
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.top: previewPicture.bottom
                        anchors.topMargin: 2
                        text: controller.formatTime(controller.seekPreview.second)
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                }

                // Chapter marks: a short notch where each chapter after the first begins.
                Repeater {
                    model: controller.chapterMarks
                    delegate: Rectangle {
                        required property var modelData
                        objectName: "chapterMark"
                        visible: modelData.fraction > 0
                        x: seekBar.leftPadding + modelData.fraction * seekBar.availableWidth - width / 2
                        y: seekBar.topPadding + seekBar.availableHeight / 2 - height / 2
                        width: 3
                        height: 10
                        radius: 1
                        color: Theme.textPrimary
                        opacity: 0.85
                    }
                }
            }

            Item {
                id: timeRow
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                anchors.bottomMargin: 14
                height: 28

                Text {
                    objectName: "positionText"
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: controller.positionText
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
                Text {
                    objectName: "speedText"
                    anchors.left: parent.left
                    anchors.leftMargin: 90
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text !== ""
                    text: controller.speedText
                    color: Theme.accent
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                Row {
                    anchors.right: durationLabel.left
                    anchors.rightMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    IconButton {
                        objectName: "muteButton"
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: controller.muted || controller.volume <= 0 ? "\ue04f"
                              : controller.volume < 50 ? "\ue04d" : "\ue050"
                        iconSize: 22
                        onClicked: controller.toggleMute()
                    }
                    Slider {
                        objectName: "volumeSlider"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 110
                        from: 0
                        to: 100
                        value: controller.muted ? 0 : controller.volume
                        focusPolicy: Qt.NoFocus
                        Material.accent: root.accent
                        onMoved: controller.setVolume(value)
                    }
                }
                Text {
                    id: durationLabel
                    objectName: "durationText"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: controller.durationText
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
            }
        }
    }

    // ---- Statistics (key i): drawn only while shown, and then only when a figure changes
    Rectangle {
        objectName: "statisticsPanel"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.topMargin: 88
        visible: controller.statisticsVisible && !controller.hasError
        width: statsColumn.implicitWidth + 28
        height: statsColumn.implicitHeight + 20
        radius: 8
        color: Theme.alpha(Theme.background, 0.75)
        border.color: Theme.alpha(Theme.textPrimary, 0.12)
        Column {
            id: statsColumn
            anchors.centerIn: parent
            spacing: 4
            Repeater {
                model: controller.statistics
                delegate: Row {
                    required property var modelData
                    spacing: 12
                    Text {
                        width: 120
                        text: modelData.label
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                    Text {
                        objectName: "statistic_" + modelData.label
                        text: modelData.value
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }

    // ---- Skip intro / Skip credits: while such a chapter plays, with or without the controls
    AbstractButton {
        id: skipButton
        objectName: "skipButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 24
        anchors.bottomMargin: 128
        visible: controller.skipText !== "" && !controller.hasError && !controller.initialising
        text: controller.skipText
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        implicitWidth: skipLabel.implicitWidth + 40
        implicitHeight: 44
        onClicked: controller.skip()
        background: Rectangle {
            radius: 8
            color: skipButton.pressed ? Theme.alpha(Theme.textPrimary, 0.3)
                   : skipButton.hovered ? Theme.alpha(Theme.panel, 0.98) : Theme.alpha(Theme.panel, 0.85)
            border.color: Theme.alpha(Theme.textPrimary, 0.6)
            border.width: 1
        }
        contentItem: Text {
            id: skipLabel
            text: skipButton.text
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    // ---- Error layer
    Rectangle {
        objectName: "errorLayer"
        anchors.fill: parent
        color: Theme.background
        visible: controller.hasError

        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 64, 520)
            spacing: 20
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\ue001"
                font.family: Theme.iconFont
                font.pixelSize: 72
                color: root.accent
            }
            Text {
                objectName: "errorText"
                width: parent.width
                text: controller.errorMessage !== "" ? controller.errorMessage : "Failed to load video"
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 16
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
            }
            Button {
                objectName: "goBackButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Go Back"
                focusPolicy: Qt.NoFocus
                Material.background: root.accent
                Material.foreground: Theme.textPrimary
                onClicked: controller.goBack()
            }
        }
    }

    // ---- Network banner
    Rectangle {
        objectName: "networkBanner"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 120
        visible: controller.networkBannerVisible
        width: bannerRow.implicitWidth + 32
        height: 44
        radius: 22
        color: Theme.alpha(Theme.panel, 0.92)
        border.color: Theme.alpha(Theme.textPrimary, 0.08)
        Row {
            id: bannerRow
            anchors.centerIn: parent
            spacing: 10
            Text {
                text: controller.networkBannerSuccess ? "\ue63e" : "\ue648"
                font.family: Theme.iconFont
                font.pixelSize: 20
                color: controller.networkBannerSuccess ? Theme.success : root.glow
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: "No connection"
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 14
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // ---- Next episode: near the end of an episode, a countdown to the one that follows
    Rectangle {
        id: nextCard
        objectName: "nextEpisodeCard"
        readonly property var card: controller.nextEpisode
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: 24
        anchors.bottomMargin: 120
        visible: card.shown && !controller.hasError && !controller.initialising
        width: Math.min(parent.width - 48, 380)
        height: nextColumn.implicitHeight + 32
        radius: 12
        color: Theme.panel
        border.color: Theme.outline
        border.width: 1

        // Takes the clicks that land on it, so they do not reach the picture below.
        MouseArea { anchors.fill: parent }

        Column {
            id: nextColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 16
            spacing: 10
            Text {
                objectName: "nextEpisodeText"
                width: parent.width
                text: nextCard.card.text
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                objectName: "nextEpisodeCountdown"
                text: nextCard.card.countdownText
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            // The countdown as a bar that empties.
            Rectangle {
                width: parent.width
                height: 3
                radius: 1.5
                color: Theme.outline
                Rectangle {
                    width: parent.width * nextCard.card.countdownLeft
                    height: parent.height
                    radius: parent.radius
                    color: Theme.accent
                }
            }
            Row {
                spacing: 10
                topPadding: 4
                CardButton {
                    objectName: "nextEpisodePlayNow"
                    text: "Play now"
                    filled: true
                    enabled: !nextCard.card.starting
                    onClicked: nextCard.card.playNow()
                }
                CardButton {
                    objectName: "nextEpisodeCancel"
                    text: "Cancel"
                    enabled: !nextCard.card.starting
                    onClicked: nextCard.card.cancel()
                }
            }
        }
    }

    // ---- Aspect ratio sheet
    Popup {
        id: aspectSheet
        objectName: "aspectSheet"
        parent: root
        width: Math.min(root.width, 480)
        x: (root.width - width) / 2
        y: root.height - height
        modal: true
        dim: true
        padding: 0
        onOpened: controller.seekDragStarted()
        onClosed: {
            root.forceActiveFocus()
            controller.showControlsTemporarily()
        }
        enter: Transition { NumberAnimation { property: "y"; from: root.height; to: root.height - aspectSheet.height; duration: 200; easing.type: Easing.OutCubic } }
        exit: Transition { NumberAnimation { property: "y"; to: root.height; duration: 160 } }
        background: Rectangle {
            color: Theme.alpha(Theme.titleBarBottom, 0.94)
            radius: 16
            Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 16; color: parent.color }
        }
        contentItem: Column {
            topPadding: 10
            bottomPadding: 16
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 40; height: 4; radius: 2
                color: Theme.alpha(Theme.textPrimary, 0.3)
            }
            Text {
                text: "Aspect Ratio"
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 18
                font.weight: Font.DemiBold
                leftPadding: 20
                topPadding: 12
                bottomPadding: 8
            }
            Repeater {
                model: controller.aspectOptions
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    width: aspectSheet.width
                    height: 48
                    focusPolicy: Qt.NoFocus
                    onClicked: {
                        aspectSheet.close()
                        controller.chooseAspect(index)
                    }
                    contentItem: Row {
                        spacing: 16
                        leftPadding: 8
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.name === controller.aspectName ? "\ue837" : "\ue836"
                            font.family: Theme.iconFont
                            font.pixelSize: 22
                            color: modelData.name === controller.aspectName ? root.accent : Theme.textMuted
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.name
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: 15
                        }
                    }
                }
            }
        }
    }

    // ---- Tracks and speed sheet
    Popup {
        id: tracksSheet
        objectName: "tracksSheet"
        parent: root
        width: Math.min(root.width, 520)
        height: Math.min(root.height * 0.85, tracksColumn.implicitHeight)
        x: (root.width - width) / 2
        y: root.height - height
        modal: true
        dim: true
        padding: 0
        onOpened: controller.seekDragStarted()
        onClosed: {
            root.forceActiveFocus()
            controller.showControlsTemporarily()
        }
        // Faded rather than slid in, so its place follows its height as the track lists fill.
        enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 160 } }
        exit: Transition { NumberAnimation { property: "opacity"; to: 0; duration: 120 } }
        background: Rectangle {
            color: Theme.panel
            radius: 16
            Rectangle { anchors.left: parent.left; anchors.right: parent.right; anchors.bottom: parent.bottom; height: 16; color: parent.color }
        }
        contentItem: Flickable {
            clip: true
            contentHeight: tracksColumn.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: tracksColumn
                width: tracksSheet.width
                topPadding: 10
                bottomPadding: 16
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 40; height: 4; radius: 2
                    color: Theme.outline
                }
                SheetHeading { text: "Audio" }
                Repeater {
                    model: controller.audioTracks
                    delegate: ChoiceRow {
                        objectName: "audioTrack" + modelData.id
                        onClicked: { tracksSheet.close(); controller.chooseAudioTrack(modelData.id) }
                    }
                }
                SheetHeading { text: "Subtitles" }
                Repeater {
                    model: controller.subtitleTracks
                    delegate: ChoiceRow {
                        objectName: "subtitleTrack" + modelData.id
                        onClicked: { tracksSheet.close(); controller.chooseSubtitleTrack(modelData.id) }
                    }
                }
                ChoiceRow {
                    objectName: "loadSubtitleFile"
                    modelData: ({ id: -1, label: "Load subtitle file…", selected: false })
                    mark: "\ue2c4"
                    onClicked: { tracksSheet.close(); subtitleDialog.active = true; subtitleDialog.item.open() }
                }
                SheetHeading { text: "Subtitle style" }
                StyleRow { label: "Size"; field: "size"; choices: controller.subtitleStyleChoices.size }
                StyleRow { label: "Colour"; field: "color"; choices: controller.subtitleStyleChoices.color; swatches: true }
                StyleRow { label: "Background"; field: "background"; choices: controller.subtitleStyleChoices.background }
                StyleRow { label: "Outline"; field: "outline"; choices: [{ value: false, label: "Off" }, { value: true, label: "On" }] }
                StyleRow { label: "Position"; field: "position"; choices: controller.subtitleStyleChoices.position }
                StyleRow {
                    label: "Styled subtitles"
                    field: "overrideStyled"
                    choices: [{ value: false, label: "Their own look" }, { value: true, label: "This style" }]
                }
                SheetHeading { text: "Speed" }
                Flow {
                    width: parent.width
                    leftPadding: 20
                    rightPadding: 20
                    spacing: 8
                    Repeater {
                        model: controller.speedOptions
                        delegate: Chip {
                            required property var modelData
                            objectName: "speed" + modelData.label
                            text: modelData.label
                            chosen: Math.abs(modelData.value - controller.speed) < 0.001
                            onClicked: controller.chooseSpeed(modelData.value)
                        }
                    }
                }
            }
        }
    }

    // The file dialog for an external subtitle file, made when first asked for (so the dialogs
    // module loads only then).
    Loader {
        id: subtitleDialog
        active: false
        source: "SubtitleFileDialog.qml"
        onLoaded: item.chosen.connect((url) => controller.loadSubtitleFile(url))
    }

    // A subtitle file dropped on the player is loaded and shown.
    DropArea {
        objectName: "subtitleDropArea"
        anchors.fill: parent
        onDropped: (drop) => {
            if (drop.hasUrls && drop.urls.length > 0) {
                controller.loadSubtitleFile(drop.urls[0])
                drop.acceptProposedAction()
            }
        }
    }

    // One field of the subtitle style: its name and a chip per choice.
    component StyleRow: Row {
        id: styleRow
        property string label
        property string field
        property var choices: []
        property bool swatches: false
        leftPadding: 20
        spacing: 12
        height: 44
        Text {
            width: 120
            anchors.verticalCenter: parent.verticalCenter
            text: styleRow.label
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
        Repeater {
            model: styleRow.choices
            delegate: Chip {
                required property var modelData
                objectName: "subtitle_" + styleRow.field + "_" + modelData.value
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.label
                swatch: styleRow.swatches ? modelData.value : ""
                chosen: controller.subtitleStyle[styleRow.field] === modelData.value
                onClicked: controller.setSubtitleStyle(styleRow.field, modelData.value)
            }
        }
    }

    // A round choice chip: filled with the accent when chosen; a colour dot before the label
    // when it names a colour.
    component Chip: AbstractButton {
        id: chip
        property bool chosen: false
        property string swatch: ""
        implicitWidth: chipRow.implicitWidth + 28
        implicitHeight: 36
        focusPolicy: Qt.NoFocus
        background: Rectangle {
            radius: height / 2
            color: chip.chosen ? Theme.accent : "transparent"
            border.color: chip.chosen ? Theme.accent : Theme.outline
            border.width: 1
        }
        contentItem: Item {
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 6
                Rectangle {
                    visible: chip.swatch !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12; height: 12; radius: 6
                    color: chip.swatch !== "" ? chip.swatch : "transparent"
                    border.color: Theme.outline
                }
                Text {
                    text: chip.text
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }
            }
        }
    }

    component SheetHeading: Text {
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 16
        font.weight: Font.DemiBold
        leftPadding: 20
        topPadding: 12
        bottomPadding: 6
    }

    // One entry of a choice list: a radio mark and the entry's label ({id, label, selected}).
    component ChoiceRow: ItemDelegate {
        id: choiceRow
        required property var modelData
        property string mark: ""  // a glyph in place of the radio mark
        width: tracksSheet.width
        height: 44
        focusPolicy: Qt.NoFocus
        contentItem: Row {
            spacing: 16
            leftPadding: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: choiceRow.mark !== "" ? choiceRow.mark : choiceRow.modelData.selected ? "\ue837" : "\ue836"
                font.family: Theme.iconFont
                font.pixelSize: 22
                color: choiceRow.modelData.selected ? Theme.accent : Theme.textSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: choiceRow.modelData.label
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 15
            }
        }
    }

    // A button of the next-episode card: filled with the accent, or framed.
    component CardButton: AbstractButton {
        id: cardButton
        property bool filled: false
        implicitWidth: cardButtonLabel.implicitWidth + 32
        implicitHeight: 36
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        opacity: enabled ? 1 : 0.5
        background: Rectangle {
            radius: height / 2
            color: cardButton.filled ? (cardButton.pressed ? Theme.accentPressed : Theme.accent)
                                     : (cardButton.hovered ? Theme.outline : "transparent")
            border.color: cardButton.filled ? Theme.accent : Theme.outline
            border.width: 1
        }
        contentItem: Text {
            id: cardButtonLabel
            text: cardButton.text
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    // A flat round icon button of the overlay.
    component IconButton: AbstractButton {
        id: iconButton
        property string glyph: ""
        property int iconSize: 26
        property bool backdrop: false
        implicitWidth: iconSize + 20
        implicitHeight: iconSize + 20
        focusPolicy: Qt.NoFocus
        hoverEnabled: true
        background: Rectangle {
            radius: width / 2
            color: iconButton.pressed ? Theme.alpha(Theme.textPrimary, 0.22)
                   : iconButton.hovered ? Theme.alpha(Theme.textPrimary, 0.12)
                   : iconButton.backdrop ? Theme.alpha(Theme.background, 0.35) : "transparent"
        }
        contentItem: Text {
            text: iconButton.glyph
            font.family: Theme.iconFont
            font.pixelSize: iconButton.iconSize
            color: Theme.textPrimary
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
