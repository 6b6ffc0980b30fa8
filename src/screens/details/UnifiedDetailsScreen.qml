import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// The details page of a movie, a series or an episode. Everything it decides lives in
// UnifiedDetailsScreenController; this file draws that state and forwards input.
FocusScope {
    id: screen
    objectName: "UnifiedDetailsScreen"
    property string screenName: "UnifiedDetailsScreen"
    property var content: ({})
    property string mediaType: "movie"
    readonly property alias controller: controller
    readonly property color headingColor: Theme.accent
    focus: true

    UnifiedDetailsScreenController {
        id: controller
        objectName: "detailsController"
        content: screen.content
        mediaType: screen.mediaType
    }
    Component.onCompleted: controller.start()
    // The keyboard waits for the page, then starts on "Play".
    readonly property bool focusSettling: controller.loading

    Rectangle { anchors.fill: parent; color: Theme.background }

    BusyIndicator {
        objectName: "detailsSpinner"
        anchors.centerIn: parent
        running: controller.loading
        visible: controller.loading
        Material.accent: Theme.accent
    }

    component Heading: Text {
        color: screen.headingColor
        font.family: Theme.fontFamily
        font.pixelSize: 20
        font.bold: true
    }
    component IconText: Text {
        font.family: Theme.iconFont
        font.pixelSize: 24
        color: Theme.textPrimary
    }
    component IconButton: AbstractButton {
        id: ib
        property string glyph: ""
        property color tint: Theme.textPrimary
        property string tip: ""
        implicitWidth: 48
        implicitHeight: 48
        activeFocusOnTab: true
        Accessible.name: tip
        contentItem: Text {
            text: ib.glyph
            font.family: Theme.iconFont
            font.pixelSize: 26
            color: ib.tint
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle { radius: 24; color: ib.activeFocus || ib.hovered ? Theme.hover : "transparent" }
        ToolTip.visible: hovered && tip !== ""
        ToolTip.text: tip
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        FocusRing { targetRadius: 24; gap: 1 }
    }

    Flickable {
        id: page
        objectName: "detailsPage"
        anchors.fill: parent
        visible: !controller.loading
        contentWidth: width
        contentHeight: column.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        // Long lists (a season's episodes, the reviews) are made a window at a time: the next rows
        // come when the end of what is made is less than a screen below the view.
        function growNearEnd() {
            const lists = [[episodeWindow, episodeList], [reviewWindow, reviewList]]
            let grew = false
            for (const [win, list] of lists) {
                if (win.complete || !list.visible)
                    continue
                const end = list.mapToItem(column, 0, list.height).y
                if (end < contentY + height * 2 && win.grow())
                    grew = true
            }
            if (grew)
                Qt.callLater(growNearEnd)
        }
        onContentYChanged: growNearEnd()
        onHeightChanged: growNearEnd()
        onVisibleChanged: if (visible) Qt.callLater(growNearEnd)

        Column {
            id: column
            width: page.width
            spacing: 16

            // Header
            Item {
                id: header
                width: parent.width
                height: 400
                Rectangle { anchors.fill: parent; color: Theme.surfaceRaised }
                PersistentCachedImage {
                    id: backdrop
                    objectName: "backdrop"
                    anchors.fill: parent
                    url: controller.backdropUrl
                    visible: controller.backdropUrl !== "" && status !== Image.Error
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 6
                    visible: controller.backdropUrl !== "" && backdrop.status === Image.Error
                    IconText { anchors.horizontalCenter: parent.horizontalCenter; text: "wifi_off"; font.pixelSize: 48; color: Theme.textMuted }
                    Text { anchors.horizontalCenter: parent.horizontalCenter; text: "No internet connection"; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 16 }
                    Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Unable to load backdrop image"; color: Theme.textMuted; font.family: Theme.fontFamily; font.pixelSize: 13 }
                }
                Rectangle {
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    height: 120
                    gradient: Gradient {
                        GradientStop { position: 0; color: "transparent" }
                        GradientStop { position: 1; color: Theme.background }
                    }
                }
                IconButton {
                    objectName: "backButton"
                    anchors { left: parent.left; top: parent.top; margins: 12 }
                    glyph: "arrow_back"
                    Accessible.name: "Back"
                    onClicked: controller.close()
                }
                IconButton {
                    objectName: "headerShareButton"
                    anchors { right: parent.right; top: parent.top; margins: 12 }
                    glyph: "share"
                    tip: "Share"
                    onClicked: controller.share()
                }
            }

            // Title block
            Column {
                x: 16
                width: parent.width - 32
                spacing: 8
                Text {
                    objectName: "detailsTitle"
                    width: parent.width
                    text: controller.headerTitle
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 28
                    font.bold: true
                    wrapMode: Text.WordWrap
                }
                Row {
                    width: parent.width
                    spacing: 14
                    Text { visible: text !== ""; text: controller.year; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 14 }
                    Row {
                        visible: controller.rating !== ""
                        spacing: 4
                        IconText { text: "star"; font.pixelSize: 16; color: Theme.rating }
                        Text { text: controller.rating; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 14 }
                    }
                    Text {
                        objectName: "genresLine"
                        visible: text !== ""
                        width: Math.min(implicitWidth, parent.width - x)
                        text: controller.genres
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
            }

            // Actions
            Column {
                x: 16
                width: parent.width - 32
                spacing: 10
                Row {
                    width: parent.width
                    spacing: 10
                    Button {
                        id: playButton
                        objectName: "playButton"
                        width: (parent.width - 10) / 2
                        height: 48
                        focus: true
                        Accessible.name: "Play"
                        Accessible.description: controller.headerTitle
                        onClicked: controller.play()
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        contentItem: Row {
                            spacing: 8
                            anchors.centerIn: parent
                            IconText { text: "play_arrow"; color: Theme.textPrimary }
                            Text { text: "Play"; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 16; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
                        }
                        background: Rectangle { radius: 6; color: Theme.accent; border.width: playButton.activeFocus ? 2 : 0; border.color: Theme.textPrimary }
                        FocusRing { targetRadius: 6 }
                    }
                    Button {
                        id: trailerButton
                        objectName: "trailerButton"
                        width: (parent.width - 10) / 2
                        height: 48
                        Accessible.name: "Trailer"
                        onClicked: controller.openTrailer()
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        contentItem: Row {
                            spacing: 8
                            anchors.centerIn: parent
                            IconText { text: "ondemand_video"; color: Theme.inverseText }
                            Text { text: "Trailer Trailer"; color: Theme.inverseText; font.family: Theme.fontFamily; font.pixelSize: 16; font.bold: true; anchors.verticalCenter: parent.verticalCenter }
                        }
                        background: Rectangle { radius: 6; color: Theme.inverseSurface; border.width: trailerButton.activeFocus ? 2 : 0; border.color: Theme.accent }
                        FocusRing { targetRadius: 6 }
                    }
                }
                Row {
                    width: parent.width
                    spacing: 10
                    Button {
                        id: myListButton
                        objectName: "myListButton"
                        width: controller.canDownload ? (parent.width - 10) / 2 : parent.width
                        height: 44
                        Accessible.name: "My List"
                        Accessible.checkable: true
                        Accessible.checked: controller.inMyList
                        onClicked: controller.myList()
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        contentItem: Row {
                            spacing: 8
                            anchors.centerIn: parent
                            IconText { text: controller.inMyList ? "check" : "add" }
                            Text { text: "My List"; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter }
                        }
                        background: Rectangle { radius: 6; color: "transparent"; border.width: myListButton.activeFocus ? 2 : 1; border.color: myListButton.activeFocus ? Theme.accent : Theme.textPrimary }
                        FocusRing { targetRadius: 6 }
                    }
                    // Movies and single episodes only; disabled while its download is being started.
                    Button {
                        id: downloadButton
                        objectName: "downloadButton"
                        visible: controller.canDownload
                        enabled: !controller.downloading
                        width: (parent.width - 10) / 2
                        height: 44
                        Accessible.name: controller.downloading ? "Downloading..." : "Download"
                        onClicked: controller.download()
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        contentItem: Row {
                            spacing: 8
                            anchors.centerIn: parent
                            Item {
                                width: 24; height: 24
                                anchors.verticalCenter: parent.verticalCenter
                                IconText { anchors.centerIn: parent; text: "download"; color: Theme.textPrimary; visible: !controller.downloading }
                                BusyIndicator {
                                    anchors.fill: parent
                                    visible: controller.downloading
                                    running: visible
                                    Material.accent: Theme.accent
                                }
                            }
                            Text {
                                objectName: "downloadButtonLabel"
                                text: controller.downloading ? "Downloading..." : "Download"
                                color: controller.downloading ? Theme.textSecondary : Theme.textPrimary
                                font.family: Theme.fontFamily
                                font.pixelSize: 15
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        background: Rectangle { radius: 6; color: "transparent"; border.width: downloadButton.activeFocus ? 2 : 1; border.color: downloadButton.activeFocus ? Theme.accent : Theme.textPrimary }
                        FocusRing { targetRadius: 6 }
                    }
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: Math.max(24, (parent.width - 3 * 48) / 4)
                    IconButton {
                        objectName: "likeButton"
                        glyph: controller.liked ? "thumb_up" : "thumb_up_off_alt" // filled when active
                        tip: "Like"
                        tint: controller.liked ? Theme.accent : Theme.textPrimary
                        Accessible.checkable: true
                        Accessible.checked: controller.liked
                        onClicked: controller.like()
                    }
                    IconButton {
                        objectName: "dislikeButton"
                        glyph: controller.disliked ? "thumb_down" : "thumb_down_off_alt"
                        tip: "Dislike"
                        tint: controller.disliked ? Theme.accent : Theme.textPrimary
                        Accessible.checkable: true
                        Accessible.checked: controller.disliked
                        onClicked: controller.dislike()
                    }
                    IconButton {
                        objectName: "shareButton"
                        glyph: "share"
                        tip: "Share"
                        onClicked: controller.share()
                    }
                }
            }

            // Overview
            Column {
                x: 16
                width: parent.width - 32
                spacing: 8
                Heading { text: "Overview" }
                Item {
                    id: overviewBox
                    width: parent.width
                    height: overviewText.height
                    Text {
                        id: overviewText
                        objectName: "overviewText"
                        width: parent.width
                        text: controller.overviewText
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        wrapMode: Text.WordWrap
                        maximumLineCount: controller.overviewExpanded ? 100000 : 3
                        elide: Text.ElideRight
                        Behavior on maximumLineCount {
                            SequentialAnimation {
                                NumberAnimation { target: overviewText; property: "opacity"; to: 0; duration: 100 }
                                PropertyAction {}
                                NumberAnimation { target: overviewText; property: "opacity"; to: 1; duration: 100 }
                            }
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: controller.overviewExpanded = !controller.overviewExpanded
                    }
                }
                LinkButton {
                    objectName: "overviewToggle"
                    visible: controller.overviewExpanded || controller.overviewHasMore
                    text: controller.overviewExpanded ? "Less" : "More"
                    Accessible.description: "Overview"
                    font.pixelSize: 14
                    font.bold: true
                    onClicked: controller.overviewExpanded = !controller.overviewExpanded
                }
            }

            // Seasons and episodes
            Column {
                x: 16
                width: parent.width - 32
                spacing: 10
                visible: screen.mediaType === "series" && controller.seasonLabels.length > 0
                Heading { objectName: "seasonsHeading"; text: "Seasons" }
                ListView {
                    objectName: "seasonChips"
                    width: parent.width
                    height: 40
                    orientation: ListView.Horizontal
                    spacing: 8
                    // Left/Right walk the seasons, Enter or Space shows one; the keyboard enters
                    // the row on the season shown.
                    currentIndex: controller.selectedSeason
                    Accessible.role: Accessible.PageTabList
                    Accessible.name: "Seasons"
                    model: controller.seasonLabels
                    delegate: AbstractButton {
                        required property int index
                        required property string modelData
                        objectName: "seasonChip_" + index
                        height: 36
                        width: chipLabel.implicitWidth + 28
                        Accessible.role: Accessible.PageTab
                        Accessible.name: modelData
                        Accessible.selectable: true
                        Accessible.selected: index === controller.selectedSeason
                        focusPolicy: Qt.TabFocus
                        onClicked: controller.selectSeason(index)
                        FocusRing { targetRadius: 18 }
                        background: Rectangle {
                            radius: 18
                            color: index === controller.selectedSeason ? Theme.accent : Theme.surfaceRaised
                        }
                        contentItem: Text {
                            id: chipLabel
                            text: modelData
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: 14
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                    }
                }
                Heading { objectName: "episodesHeading"; text: "Episodes" }
                Column {
                    id: episodeList
                    objectName: "episodeList"
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: ListWindow { id: episodeWindow; objectName: "episodeWindow"; source: controller.episodes; step: 40; onSourceChanged: Qt.callLater(page.growNearEnd) }
                        delegate: FocusScope {
                            id: row
                            required property int index
                            required property var modelData
                            readonly property string episodeId: String(modelData.id)
                            objectName: "episodeRow" + index
                            width: episodeList.width
                            height: 77
                            activeFocusOnTab: true
                            Accessible.role: Accessible.Button
                            Accessible.name: controller.episodeTitleAt(row.index)
                            Accessible.onPressAction: controller.playEpisode(index)
                            Keys.onReturnPressed: controller.playEpisode(index)
                            Keys.onEnterPressed: controller.playEpisode(index)
                            Keys.onSpacePressed: controller.playEpisode(index)
                            FocusRing { targetRadius: 6 }
                            Rectangle {
                                anchors.fill: parent
                                radius: 6
                                color: row.activeFocus ? Theme.surfaceRaised : Theme.surface
                                border.width: row.activeFocus ? 1 : 0
                                border.color: Theme.accent
                            }
                            Item {
                                id: thumb
                                x: 6
                                anchors.verticalCenter: parent.verticalCenter
                                width: 85
                                height: 65
                                readonly property string url: row.modelData.thumbnail_url ? String(row.modelData.thumbnail_url) : ""
                                Rectangle { anchors.fill: parent; color: Theme.cardPlaceholder; radius: 4 }
                                PersistentCachedImage {
                                    id: thumbImage
                                    anchors.fill: parent
                                    url: thumb.url
                                    visible: thumb.url !== "" && status !== Image.Error
                                    showSpinner: false
                                }
                                Column {
                                    anchors.centerIn: parent
                                    visible: thumb.url !== "" && thumbImage.status === Image.Error
                                    IconText { anchors.horizontalCenter: parent.horizontalCenter; text: "wifi_off"; font.pixelSize: 18; color: Theme.textMuted }
                                    Text { text: "No connection"; color: Theme.textMuted; font.pixelSize: 9; font.family: Theme.fontFamily }
                                }
                                IconText {
                                    anchors.centerIn: parent
                                    visible: thumb.url === ""
                                    text: "play_circle_outline"
                                    font.pixelSize: 32
                                    color: Theme.textSecondary
                                }
                            }
                            Text {
                                anchors { left: thumb.right; leftMargin: 12; right: playEp.left; rightMargin: 4; verticalCenter: parent.verticalCenter }
                                text: controller.episodeTitleAt(row.index)
                                color: Theme.textPrimary
                                font.family: Theme.fontFamily
                                font.pixelSize: 15
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            MouseArea { anchors.fill: parent; onClicked: row.forceActiveFocus() }
                            Item {
                                id: playEp
                                anchors { right: downloadEp.left; rightMargin: 0; verticalCenter: parent.verticalCenter }
                                width: 48
                                height: 48
                                readonly property bool busy: controller.loadingId !== "" && controller.isVideoLoading(row.episodeId)
                                BusyIndicator {
                                    anchors.centerIn: parent
                                    width: 24; height: 24
                                    visible: playEp.busy
                                    running: visible
                                    Material.accent: Theme.accent
                                }
                                IconButton {
                                    objectName: "episodePlay" + row.index
                                    anchors.fill: parent
                                    visible: !playEp.busy
                                    enabled: !playEp.busy
                                    glyph: "play_arrow"
                                    tip: "Play"
                                    activeFocusOnTab: false
                                    onClicked: controller.playEpisode(row.index)
                                }
                            }
                            Item {
                                id: downloadEp
                                anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
                                width: 48
                                height: 48
                                readonly property bool busy: controller.episodeDownloading[row.episodeId] === true
                                BusyIndicator {
                                    anchors.centerIn: parent
                                    width: 24; height: 24
                                    visible: downloadEp.busy
                                    running: visible
                                    Material.accent: Theme.accent
                                }
                                // The tooltip stays while the episode's download is being started.
                                MouseArea {
                                    id: downloadEpHover
                                    anchors.fill: parent
                                    visible: downloadEp.busy
                                    hoverEnabled: true
                                    ToolTip.visible: containsMouse
                                    ToolTip.text: "Downloading..."
                                }
                                IconButton {
                                    objectName: "episodeDownload" + row.index
                                    anchors.fill: parent
                                    visible: !downloadEp.busy
                                    enabled: !downloadEp.busy
                                    glyph: "download"
                                    tip: "Download"
                                    activeFocusOnTab: false
                                    onClicked: controller.downloadEpisode(row.index)
                                }
                            }
                        }
                    }
                }
            }

            // More Like This
            Column {
                x: 16
                width: parent.width - 32
                spacing: 10
                visible: controller.moreLikeThis.length > 0
                Heading { objectName: "moreLikeThisHeading"; text: "More Like This" }
                ListView {
                    objectName: "moreLikeThisRow"
                    Accessible.role: Accessible.List
                    Accessible.name: "More Like This"
                    width: parent.width
                    height: contentItem.childrenRect.height > 0 ? contentItem.childrenRect.height : 220
                    orientation: ListView.Horizontal
                    spacing: 8
                    clip: true
                    model: controller.moreLikeThis
                    delegate: MovieCardWidget {
                        required property var modelData
                        required property int index
                        objectName: "similar_" + index
                        record: modelData
                        nominalWidth: 140
                        nominalHeight: 200
                        onTapped: controller.openTitle(modelData)
                    }
                }
            }

            // Reviews
            Column {
                id: reviewList
                x: 16
                width: parent.width - 32
                spacing: 10
                visible: controller.reviews.length > 0
                Heading { text: "Reviews" }
                Repeater {
                    model: ListWindow { id: reviewWindow; objectName: "reviewWindow"; source: controller.reviews; step: 10; onSourceChanged: Qt.callLater(page.growNearEnd) }
                    delegate: Rectangle {
                        required property var modelData
                        width: parent.width
                        height: reviewColumn.height + 24
                        radius: 6
                        color: Theme.surface
                        Column {
                            id: reviewColumn
                            x: 12; y: 12
                            width: parent.width - 24
                            spacing: 6
                            Item {
                                width: parent.width
                                height: 24
                                Row {
                                    spacing: 6
                                    IconText { text: "person"; font.pixelSize: 20 }
                                    Text { text: modelData.author ? modelData.author : "Anonymous"; color: Theme.textPrimary; font.bold: true; font.family: Theme.fontFamily; font.pixelSize: 14 }
                                }
                                Row {
                                    anchors.right: parent.right
                                    spacing: 4
                                    readonly property var r: modelData.author_details ? modelData.author_details.rating : undefined
                                    visible: r !== undefined && r !== null
                                    IconText { text: "star"; font.pixelSize: 16; color: Theme.rating }
                                    Text { text: String(parent.r); color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 13 }
                                }
                            }
                            Text { width: parent.width; text: modelData.content ? modelData.content : ""; color: Theme.textSecondary; wrapMode: Text.WordWrap; font.family: Theme.fontFamily; font.pixelSize: 13 }
                            Text {
                                readonly property string created: modelData.created_at ? String(modelData.created_at) : ""
                                visible: created.length >= 10
                                text: created.substring(0, 10)
                                color: Theme.textMuted
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                            }
                        }
                    }
                }
            }
        }
    }
}
