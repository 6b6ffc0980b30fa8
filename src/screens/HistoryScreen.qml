import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// "Watch History": the titles the user started, newest first, with the saved position.
FocusScope {
    id: screen
    objectName: "HistoryScreen"
    property string screenName: "HistoryScreen"
    focus: true
    readonly property alias controller: history

    HistoryScreenController { id: history }

    Rectangle { anchors.fill: parent; color: Theme.background }

    ScreenTitleBar {
        id: bar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        centered: true
        title: "Watch History"
        Item { width: 1; height: 1 }
    }

    Column {
        anchors.centerIn: parent
        visible: history.loading
        spacing: 16
        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: history.loading; Material.accent: Theme.accent }
        Text { text: "Loading your history..."; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 14 }
    }

    Column {
        objectName: "errorState"
        anchors.centerIn: parent
        visible: !history.loading && history.failed && history.count === 0
        spacing: 12
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "wifi_off"; font.family: Theme.iconFont; font.pixelSize: 72; color: Theme.textSecondary }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Couldn't load your watch history"; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 20; font.bold: true }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Check your connection and try again"; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 14 }
        Button {
            objectName: "retryButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Retry"
            focus: !history.loading && history.failed && history.count === 0
            Material.background: Theme.accent
            Material.foreground: Theme.textPrimary
            onClicked: history.reload()
            focusPolicy: Qt.TabFocus
            FocusRing { targetRadius: 4 }
        }
    }

    Column {
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: !history.loading && !history.failed && history.count === 0
        spacing: 12
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "history"; font.family: Theme.iconFont; font.pixelSize: 96; color: Theme.textSecondary }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "No Watch History"; color: Theme.textPrimary; font.family: Theme.fontFamily; font.pixelSize: 22; font.bold: true }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Movies you watch will appear here"; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 14 }
        Item { width: 1; height: 8 }
        Button {
            objectName: "startWatchingButton"
            anchors.horizontalCenter: parent.horizontalCenter
            focus: !history.loading && !history.failed && history.count === 0
            Accessible.name: "Start Watching"
            Material.background: Theme.accent
            contentItem: Row {
                spacing: 8
                Text { text: "explore"; font.family: Theme.iconFont; font.pixelSize: 20; color: Theme.textPrimary; anchors.verticalCenter: parent.verticalCenter }
                Text { text: "Start Watching"; font.family: Theme.fontFamily; font.pixelSize: 15; font.bold: true; color: Theme.textPrimary; anchors.verticalCenter: parent.verticalCenter }
            }
            onClicked: history.browse()
            focusPolicy: Qt.TabFocus
            FocusRing { targetRadius: 4 }
        }
    }

    ListView {
        id: list
        objectName: "historyList"
        anchors { top: bar.bottom; bottom: parent.bottom; horizontalCenter: parent.horizontalCenter }
        width: Math.min(parent.width, 1000)
        visible: !history.loading && history.count > 0
        clip: true
        // The keyboard starts on the first card once there is one.
        focus: !history.loading && history.count > 0
        spacing: 20
        Accessible.role: Accessible.List
        Accessible.name: "Watch History"
        bottomMargin: 20
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: 400
        ScrollBar.vertical: ScrollBar {}
        header: Text {
            objectName: "countLine"
            width: list.width
            leftPadding: 20; topPadding: 16; bottomPadding: 16
            text: history.countLine
            color: Theme.textSecondary
            font.family: Theme.fontFamily; font.pixelSize: 15; font.weight: Font.DemiBold
        }
        model: history.cards
        delegate: Item {
            id: row
            required property int index
            required property string title
            required property string watchedOn
            required property int minutesWatched
            required property real progress
            required property int percent
            required property string vjName
            required property string imageUrl
            required property bool hasPosition
            required property string episodeLine
            objectName: "historyCard_" + index
            width: list.width
            height: 160
            // By keys: Enter or Space opens, Delete removes; Tab reaches the two buttons.
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: row.title
            Accessible.description: [row.episodeLine, row.watchedOn !== "" ? "Watched on " + row.watchedOn : "",
                                     row.vjName, row.percent > 0 ? row.percent + "% complete" : ""].filter(t => t !== "").join(", ")
            Accessible.onPressAction: history.open(row.index)
            Keys.onReturnPressed: history.open(row.index)
            Keys.onEnterPressed: history.open(row.index)
            Keys.onSpacePressed: history.open(row.index)
            Keys.onDeletePressed: history.remove(row.index)
            FocusRing { target: cardBox; shown: row.activeFocus; targetRadius: cardBox.radius }

            // The card's shadow: rounded layers a little lower than the card, each wider and
            // fainter, like a blur of 10 moved down by 5.
            Repeater {
                model: 4
                delegate: Rectangle {
                    required property int index
                    readonly property real spread: (index + 1) * 2.5
                    x: cardBox.x - spread
                    y: cardBox.y + 5 - spread
                    width: cardBox.width + 2 * spread
                    height: cardBox.height + 2 * spread
                    radius: cardBox.radius + spread
                    color: Theme.alpha(Theme.background, 0.3 / (index + 2))
                }
            }

            Rectangle {
                id: cardBox
                objectName: "historyCardBox"
                anchors { fill: parent; leftMargin: 20; rightMargin: 20 }
                radius: 14
                color: Theme.panel
                clip: true

                // The picture under its shade, drawn once into a layer: scrolling then moves a
                // finished bitmap instead of scaling and shading the picture every frame.
                Item {
                    anchors.fill: parent
                    layer.enabled: true
                    Image {
                        id: background
                        anchors.fill: parent
                        asynchronous: true
                        fillMode: Image.PreserveAspectCrop
                        source: row.imageUrl !== "" ? ImageUtils.source(row.imageUrl) : ""
                        sourceSize: Qt.size(Math.ceil(width), Math.ceil(height))
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: background.status !== Image.Ready && background.status !== Image.Loading
                        text: "movie"
                        font.family: Theme.iconFont; font.pixelSize: 48
                        color: Theme.accent
                    }
                    Rectangle {
                        anchors.fill: parent
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0.0; color: Theme.alpha(Theme.background, 0.92) }
                            GradientStop { position: 0.65; color: Theme.alpha(Theme.background, 0.6) }
                            GradientStop { position: 1.0; color: Theme.alpha(Theme.background, 0.15) }
                        }
                    }
                }

                Column {
                    anchors { left: parent.left; leftMargin: 24; verticalCenter: parent.verticalCenter }
                    width: cardBox.width * 3 / 4 - 40
                    spacing: 6
                    Text {
                        objectName: "historyTitle"
                        width: parent.width
                        text: row.title
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily; font.pixelSize: 19; font.bold: true
                        wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight
                    }
                    Text {
                        objectName: "episodeLine"
                        visible: row.episodeLine !== ""
                        text: row.episodeLine
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily; font.pixelSize: 13
                        elide: Text.ElideRight; width: parent.width
                    }
                    Row {
                        visible: row.watchedOn !== ""
                        spacing: 6
                        Text { text: "access_time"; font.family: Theme.iconFont; font.pixelSize: 14; color: Theme.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: "Watched on " + row.watchedOn; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 12 }
                    }
                    Row {
                        visible: row.hasPosition
                        spacing: 6
                        Text { text: "play_arrow"; font.family: Theme.iconFont; font.pixelSize: 14; color: Theme.accent; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: row.minutesWatched + "m watched"; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 12 }
                    }
                    Row {
                        visible: row.percent > 0
                        spacing: 10
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 160; height: 4; radius: 2
                            color: Theme.outline
                            Accessible.role: Accessible.ProgressBar
                            Accessible.name: row.percent + "% complete"
                            Rectangle { width: parent.width * row.progress; height: 4; radius: 2; color: Theme.accent }
                        }
                        Text { text: row.percent + "% complete"; color: Theme.textSecondary; font.family: Theme.fontFamily; font.pixelSize: 12 }
                    }
                }

                Column {
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    width: cardBox.width / 4
                    spacing: 12
                    RoundIconButton {
                        objectName: "openButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        diameter: 52
                        fill: Theme.accent
                        glyph: row.hasPosition ? "play_arrow" : "info_outline"
                        glyphSize: 30
                        Accessible.name: row.hasPosition ? "Play" : "Details"
                        Accessible.description: row.title
                        onClicked: history.open(row.index)
                    }
                    RoundIconButton {
                        objectName: "deleteButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        fill: Theme.failure
                        glyph: "delete_outline"
                        glyphSize: 22
                        Accessible.name: "Remove"
                        Accessible.description: row.title
                        onClicked: history.remove(row.index)
                    }
                }

                VJRibbonWidget {
                    visible: row.vjName !== ""
                    vjName: row.vjName
                    fontSize: 10
                }
            }
        }
    }
}
