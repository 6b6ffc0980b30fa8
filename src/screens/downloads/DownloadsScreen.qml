import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Templates as T
import Navri

// The downloads tab: search, type chips, live active downloads and the downloaded files.
// By keys: the screen opens on its first downloaded file (else on the first download under way,
// else on Refresh); Up/Down walk the cards, Right reaches a card's buttons, Tab walks every control.
// Enter or Space plays a file (or pauses, resumes or retries a download under way); Delete asks
// to delete a file (or cancels, or discards, a download under way).
FocusScope {
    id: root
    objectName: "downloadsScreen"
    property string screenName: "DownloadsScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: "Downloads"

    Rectangle { anchors.fill: parent; color: Theme.background }

    DownloadsScreenController { id: controller; objectName: "downloadsController" }
    // The downloads under way: rows change in place as they progress.
    DownloadListModel { id: activeDownloads }

    // An icon from the icon font, centred on its line.
    component Glyph: Text {
        font.family: Theme.iconFont
        font.pixelSize: 16
        Layout.alignment: Qt.AlignVCenter
    }
    // A small tinted label with an optional icon.
    component Badge: Rectangle {
        property string icon
        property string label
        property color tint
        implicitWidth: badgeRow.implicitWidth + 12
        implicitHeight: 22
        radius: 4
        color: Theme.alpha(tint, 0.15)
        border.width: 1
        border.color: tint
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 4
            Text { visible: text !== ""; text: icon; font.family: Theme.iconFont; font.pixelSize: 14; color: tint
                   anchors.verticalCenter: parent.verticalCenter }
            Text { text: label; font.pixelSize: 11; color: tint; anchors.verticalCenter: parent.verticalCenter }
        }
    }
    // A card the keyboard reaches: Enter or Space activates it, Delete removes it, Right goes on to
    // its first button (the buttons are inside the card, which the arrows otherwise step over).
    component KeyCard: Rectangle {
        id: keyCard
        property Item firstButton: null
        signal activated()
        signal removed()
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.onPressAction: keyCard.activated()
        Keys.onReturnPressed: keyCard.activated()
        Keys.onEnterPressed: keyCard.activated()
        Keys.onSpacePressed: keyCard.activated()
        Keys.onDeletePressed: keyCard.removed()
        Keys.onRightPressed: (event) => {
            if (Window.activeFocusItem === keyCard && firstButton && firstButton.visible && firstButton.enabled)
                firstButton.forceActiveFocus(Qt.TabFocusReason)
            else
                event.accepted = false
        }
        FocusRing { targetRadius: keyCard.radius }
    }
    // A round icon button of a card: reached by Tab or the arrows, never by a click.
    component CardButton: ToolButton {
        font.family: "Material Icons"
        font.pixelSize: 24
        focusPolicy: Qt.TabFocus
        FocusRing { targetRadius: width / 2; gap: 1 }
    }
    Component.onCompleted: controller.start()

    ScreenTitleBar {
        id: titleBar
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: "Downloads"
        centered: true
        showBack: false
        CardButton {
            objectName: "refreshButton"
            text: "\ue5d5"; font.pixelSize: 22
            Accessible.name: "Refresh"
            ToolTip.visible: hovered; ToolTip.text: "Refresh"
            onClicked: controller.refresh()
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: controller.loading
        running: visible
    }

    ColumnLayout {
        anchors { left: parent.left; right: parent.right; top: titleBar.bottom; bottom: parent.bottom; margins: 16 }
        visible: !controller.loading
        spacing: 12

        SearchField {
            objectName: "downloadsSearch"
            Layout.fillWidth: true
            placeholder: "Search downloads..."
            onTextChanged: controller.searchText = text
        }

        RowLayout {
            spacing: 8
            Repeater {
                model: ["All", "Movies", "Episodes"]
                // The current type reads as selected: filled in the accent with a check mark.
                // A radio button, as only a radio button reads as one.
                delegate: T.RadioButton {
                    id: chip
                    required property string modelData
                    readonly property bool selected: controller.typeFilter === modelData
                    objectName: "chip_" + modelData
                    checkable: false
                    checked: selected
                    implicitHeight: 34
                    implicitWidth: chipRow.implicitWidth + 28
                    focusPolicy: Qt.TabFocus
                    Accessible.name: modelData
                    Accessible.checked: selected
                    onClicked: controller.typeFilter = modelData
                    contentItem: Item {
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 4
                            Text {
                                visible: chip.selected
                                text: "check"; font.family: Theme.iconFont; font.pixelSize: 16
                                color: Theme.background
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                text: chip.modelData
                                font.pixelSize: Theme.textSize(13, 17)
                                font.weight: chip.selected ? Font.DemiBold : Font.Normal
                                color: chip.selected ? Theme.background : Theme.textPrimary
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                    FocusRing { targetRadius: chip.height / 2 }
                    background: Rectangle {
                        radius: height / 2
                        color: chip.selected ? Theme.accent : chip.hovered ? Theme.panel : "transparent"
                        border.width: chip.selected ? 0 : 1
                        border.color: chip.visualFocus ? Theme.accent : Theme.outline
                    }
                }
            }
            Item { Layout.fillWidth: true }
            Row {
                objectName: "shownBadge"
                spacing: 4
                Text { text: "download_done"; font.family: Theme.iconFont; font.pixelSize: 18; color: Theme.accent
                       anchors.verticalCenter: parent.verticalCenter }
                Label { text: controller.shownCount; color: Theme.accent; font.weight: Font.DemiBold
                        anchors.verticalCenter: parent.verticalCenter }
            }
        }

        // Connectivity: nothing while connected; a bar while checking or offline.
        Rectangle {
            objectName: "connectivityBanner"
            Layout.fillWidth: true
            visible: controller.connectivity !== "connected"
            implicitHeight: 44
            radius: 8
            color: controller.connectivity === "checking" ? Theme.hint : Theme.failure
            RowLayout {
                anchors { fill: parent; leftMargin: 12; rightMargin: 4 }
                spacing: 8
                Text {
                    text: controller.connectivity === "checking" ? "wifi" : "wifi_off"
                    font.family: Theme.iconFont; font.pixelSize: 20; color: Theme.textPrimary
                }
                Label {
                    objectName: "connectivityText"
                    Layout.fillWidth: true
                    text: controller.connectivity === "checking" ? "Checking internet connection..." : "No internet connection"
                    color: Theme.textPrimary
                    font.pixelSize: Theme.textSize(14, 18)
                }
                Button {
                    objectName: "connectivityRetry"
                    visible: controller.connectivity === "disconnected"
                    text: "Retry"
                    flat: true
                    focusPolicy: Qt.TabFocus
                    Material.foreground: Theme.textPrimary
                    onClicked: controller.retryConnectivity()
                    FocusRing { targetRadius: 4 }
                }
            }
        }

        ListView {
            id: list
            objectName: "downloadsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8
            model: controller.shown
            visible: controller.allCount > 0 || activeDownloads.count > 0

            // The cards sit a ring's width inside the list, which clips: the ring stays whole.
            readonly property real ringRoom: 6
            topMargin: ringRoom
            bottomMargin: ringRoom
            // Opening (and each reload) puts the keyboard on the list: on its current card, or,
            // with no file listed, on the first download under way.
            focus: !controller.loading

            header: Column {
                x: list.ringRoom
                width: list.width - 2 * list.ringRoom
                spacing: 8
                Label {
                    visible: activeDownloads.count > 0
                    text: "Downloading"; color: Theme.textPrimary; font.pixelSize: 18; font.bold: true
                }
                Repeater {
                    model: activeDownloads
                    delegate: KeyCard {
                        id: activeCard
                        required property var entry
                        required property int index
                        // A failed download stays listed: tried again from its bytes, or discarded.
                        readonly property bool failed: entry.stateName === "failed"
                        readonly property bool controllable: !!entry.taskId && !entry.isCompleted
                        readonly property string statusLine: entry.error ? "Error: " + entry.error
                            : entry.isCompleted ? "Download complete!"
                            : entry.stateName === "paused" ? "Paused at " + entry.percent + "%"
                            : "Downloading... " + entry.percent + "%"
                        objectName: "activeCard_" + index
                        focus: index === 0 && controller.shownCount === 0
                        width: parent.width; height: 96; radius: 8; color: Theme.panel
                        firstButton: toggleButton
                        Accessible.name: entry.title
                        Accessible.description: (entry.isMovie ? "Movie" : "Episode") + ", " + statusLine
                        onActivated: if (controllable) controller.toggleActive(entry.id)
                        onRemoved: if (controllable) controller.cancelActive(entry.id)
                        // The list steps only through the files; Up and Down from here go to the
                        // nearest card or control on screen.
                        Keys.onUpPressed: (event) => { event.accepted = KeyboardFocus.move(root, Qt.Key_Up) }
                        Keys.onDownPressed: (event) => { event.accepted = KeyboardFocus.move(root, Qt.Key_Down) }
                        RowLayout {
                            anchors.fill: parent; anchors.margins: 12; spacing: 12
                            Rectangle {
                                Layout.preferredWidth: 60; Layout.preferredHeight: 60
                                color: Theme.background; radius: 4; clip: true
                                Text { anchors.centerIn: parent; visible: activeThumb.status !== Image.Ready
                                       text: entry.isMovie ? "movie" : "tv"; font.family: Theme.iconFont
                                       font.pixelSize: 28; color: Theme.textSecondary }
                                Image { id: activeThumb; anchors.fill: parent; source: entry.thumbnail || ""
                                        fillMode: Image.PreserveAspectCrop; asynchronous: true }
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                RowLayout {
                                    Layout.fillWidth: true
                                    Label { text: entry.title; color: Theme.textPrimary; elide: Text.ElideRight; Layout.fillWidth: true }
                                    Label { text: entry.isMovie ? "MOVIE" : "EPISODE"; color: Theme.accent; font.pixelSize: 11 }
                                }
                                RowLayout {
                                    spacing: 6
                                    readonly property color tint: entry.error ? Theme.failure
                                        : entry.isCompleted ? Theme.success
                                        : entry.stateName === "paused" ? Theme.hint : Theme.textSecondary
                                    Glyph {
                                        text: entry.error ? "error" : entry.isCompleted ? "check_circle"
                                            : entry.stateName === "paused" ? "pause_circle" : "download"
                                        color: parent.tint
                                    }
                                    Label {
                                        objectName: "activeStatus"
                                        text: activeCard.statusLine
                                        color: parent.tint
                                    }
                                }
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 8
                                    visible: !entry.isCompleted && !entry.error
                                    ProgressBar {
                                        Layout.fillWidth: true; value: entry.barValue
                                        Accessible.name: entry.percent + "%"
                                    }
                                    Label { text: entry.percent + "%"; color: Theme.textSecondary; font.pixelSize: 12 }
                                }
                            }
                            CardButton {
                                id: toggleButton
                                objectName: activeCard.failed ? "retryButton" : "toggleButton"
                                visible: activeCard.controllable
                                font.pixelSize: 14
                                text: activeCard.failed ? "\ue5d5" : entry.stateName === "paused" ? "\ue037" : "\ue034"
                                Accessible.name: activeCard.failed ? "Retry" : entry.stateName === "paused" ? "Resume" : "Pause"
                                Accessible.description: entry.title
                                ToolTip.visible: hovered && activeCard.failed; ToolTip.text: "Retry"
                                onClicked: controller.toggleActive(entry.id)
                            }
                            CardButton {
                                objectName: activeCard.failed ? "discardButton" : "cancelActiveButton"
                                visible: activeCard.controllable
                                font.pixelSize: 14
                                text: activeCard.failed ? "\ue872" : "\ue5c9"
                                Accessible.name: activeCard.failed ? "Discard" : "Cancel"
                                Accessible.description: entry.title
                                ToolTip.visible: hovered && activeCard.failed; ToolTip.text: "Discard"
                                onClicked: controller.cancelActive(entry.id)
                            }
                        }
                    }
                }
                Label {
                    visible: controller.shownCount > 0
                    text: "Downloaded (" + controller.shownCount + ")"
                    color: Theme.textPrimary; font.pixelSize: 18; font.bold: true
                }
            }

            delegate: KeyCard {
                id: fileCard
                required property var modelData
                required property int index
                objectName: "fileCard_" + index
                x: list.ringRoom
                width: list.width - 2 * list.ringRoom; height: 136; radius: 8; color: Theme.panel
                firstButton: playButton
                Accessible.name: modelData.displayTitle
                Accessible.description: [modelData.isMovie ? "Movie" : "Episode",
                                         modelData.downloadedAt ? "Downloaded: " + modelData.downloadedDate : "",
                                         modelData.movedToDeviceStorage === true ? storageBadge.label : "",
                                         modelData.fileExists === false ? missingBadge.label : ""].filter(t => t !== "").join(", ")
                onActivated: if (playButton.enabled) controller.play(index)
                onRemoved: controller.remove(index)
                RowLayout {
                    anchors.fill: parent; anchors.margins: 8; spacing: 12
                    Rectangle {
                        width: 80; height: 120; color: Theme.background; radius: 4; clip: true
                        Label { anchors.centerIn: parent; visible: poster.status !== Image.Ready
                                text: modelData.isMovie ? "\ue02c" : "\ue333"; font.family: "Material Icons"
                                font.pixelSize: 32; color: Theme.textSecondary }
                        Image { id: poster; anchors.fill: parent; source: modelData.thumbnailUrl; fillMode: Image.PreserveAspectCrop; asynchronous: true }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        Label { text: modelData.displayTitle; color: Theme.textPrimary; wrapMode: Text.Wrap
                                maximumLineCount: 3; elide: Text.ElideRight; Layout.fillWidth: true; font.bold: true }
                        Label { text: modelData.isMovie ? "MOVIE" : "EPISODE"; color: Theme.accent; font.pixelSize: 11 }
                        RowLayout {
                            visible: !!modelData.downloadedAt
                            spacing: 4
                            Glyph { text: "check_circle"; font.pixelSize: 14; color: Theme.success }
                            Label { text: "Downloaded: " + modelData.downloadedDate; color: Theme.textSecondary; font.pixelSize: 12 }
                        }
                        Badge {
                            id: storageBadge
                            objectName: "storageBadge"
                            visible: modelData.movedToDeviceStorage === true
                            icon: modelData.isPublicStorage ? "folder" : "storage"
                            label: modelData.isPublicStorage ? "Available on device" : "Device storage (app-specific)"
                            tint: modelData.isPublicStorage ? Theme.success : Theme.info
                        }
                        Badge {
                            id: missingBadge
                            objectName: "missingBadge"
                            visible: modelData.fileExists === false
                            icon: "error_outline"
                            label: "File missing - may have been moved or deleted"
                            tint: Theme.failure
                        }
                    }
                    CardButton {
                        id: playButton
                        objectName: "play_" + index
                        // A small spinner stands in for the icon while this record's play starts.
                        readonly property bool loading: controller.playLoadingKey !== ""
                                                        && controller.playLoadingKey === modelData.playKey
                        text: loading ? "" : "\ue037"
                        enabled: !loading
                        Accessible.name: "Play"
                        Accessible.description: fileCard.modelData.displayTitle
                        ToolTip.visible: hovered; ToolTip.text: "Play Downloaded Video"
                        onClicked: controller.play(index)
                        BusyIndicator {
                            anchors.centerIn: parent
                            width: 24; height: 24
                            visible: playButton.loading
                            running: visible
                            Material.accent: Theme.accent
                        }
                    }
                    CardButton {
                        objectName: "move_" + index
                        visible: modelData.movedToDeviceStorage !== true
                        text: "\ue2c7"
                        Accessible.name: "Move to device storage"
                        Accessible.description: fileCard.modelData.displayTitle
                        ToolTip.visible: hovered; ToolTip.text: "Move to device storage"
                        onClicked: controller.move(index)
                    }
                    CardButton {
                        objectName: "delete_" + index
                        text: "\ue872"
                        Accessible.name: "Delete"
                        Accessible.description: fileCard.modelData.displayTitle
                        ToolTip.visible: hovered; ToolTip.text: "Delete"
                        onClicked: controller.remove(index)
                    }
                }
            }
        }

        Column {
            objectName: "emptyState"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: controller.allCount === 0 && activeDownloads.count === 0
            spacing: 8
            Label { anchors.horizontalCenter: parent.horizontalCenter; text: "\ue2c4"; font.family: "Material Icons"
                    font.pixelSize: 64; color: Theme.textSecondary }
            Label { anchors.horizontalCenter: parent.horizontalCenter; text: "No downloads found"
                    color: Theme.textPrimary; font.pixelSize: 18 }
            Label { anchors.horizontalCenter: parent.horizontalCenter
                    text: "Downloaded movies and episodes will appear here"; color: Theme.textSecondary }
        }
    }

    // Shown while a file is moved to device storage; it cannot be dismissed.
    Popup {
        objectName: "movingDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        closePolicy: Popup.NoAutoClose
        visible: controller.moving
        padding: 24
        Overlay.modal: Rectangle { color: Theme.scrim }
        background: Rectangle { color: Theme.panel; radius: 12 }
        contentItem: RowLayout {
            spacing: 20
            BusyIndicator { running: controller.moving; Material.accent: Theme.accent }
            Label { text: "Moving to device storage..."; color: Theme.textPrimary; font.pixelSize: Theme.textSize(16, 20) }
        }
    }
}
