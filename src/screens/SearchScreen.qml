import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// The search tab (also the "/search" route): the field, five drop-downs, three chip groups, then
// the results row, the suggestion rows, the error box, the summary line and the empty state.
FocusScope {
    id: screen
    objectName: "SearchScreen"
    property string screenName: "SearchScreen"
    readonly property alias controller: searchController
    readonly property var texts: searchController.texts
    readonly property real windowWidth: Window.width > 0 ? Window.width : width
    readonly property real sidePadding: ResponsiveUtils.getHorizontalPadding(windowWidth)
    focus: true

    SearchScreenController { id: searchController }

    // Ctrl+F and "/" in the main shell land here.
    function focusSearchField() {
        field.forceActiveFocus()
        field.selectAll()
    }

    Rectangle { anchors.fill: parent; color: Theme.background }

    ScreenTitleBar {
        id: bar
        objectName: "searchTitleBar"
        anchors { left: parent.left; right: parent.right; top: parent.top }
        title: screen.texts.title
        centered: true
        showBack: Navigator.currentScreen === "SearchScreen"
        fontSize: Theme.textSize(22, 26)
        Accessible.role: Accessible.TitleBar
        Accessible.name: screen.texts.titleAccessible
        leading: Text {
            text: "search"
            font.family: Theme.iconFont
            font.pixelSize: bar.fontSize + 4
            color: Theme.accentText
        }
    }

    // The search field with its search button at the end.
    Rectangle {
        id: fieldBox
        anchors { left: parent.left; right: parent.right; top: bar.bottom; margins: screen.sidePadding; topMargin: 16 }
        height: Theme.textSize(52, 60)
        radius: 12
        color: Theme.contrastPanel
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.accentText : Theme.outline

        TextInput {
            id: field
            objectName: "searchInput"
            anchors { left: parent.left; right: searchButton.left; verticalCenter: parent.verticalCenter; leftMargin: 16; rightMargin: 8 }
            focus: true
            activeFocusOnTab: true
            clip: true
            selectByMouse: true
            color: Theme.textPrimary
            selectionColor: Theme.accentText
            selectedTextColor: Theme.background
            font.family: Theme.fontFamily
            font.pixelSize: Theme.textSize(16, 20)
            Accessible.role: Accessible.EditableText
            Accessible.name: screen.texts.fieldAccessible
            onTextChanged: searchController.query = text
            onAccepted: { if (!searchController.openCurrentResult()) searchController.submit() }
            Keys.onEscapePressed: (event) => {
                if (text !== "") { text = ""; event.accepted = true } else event.accepted = false
            }
            Keys.onDownPressed: searchController.moveResult(1)
            Keys.onUpPressed: searchController.moveResult(-1)

            Text {
                anchors.fill: parent
                visible: field.text === ""
                text: screen.texts.fieldLabel
                color: Theme.textSecondary
                font: field.font
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }
        AbstractButton {
            id: searchButton
            objectName: "searchButton"
            anchors { right: parent.right; verticalCenter: parent.verticalCenter; rightMargin: 6 }
            width: 44; height: 44
            focusPolicy: Qt.NoFocus
            Accessible.name: screen.texts.title
            onClicked: searchController.submit()
            contentItem: Text {
                text: "search"
                font.family: Theme.iconFont
                font.pixelSize: Theme.textSize(24, 28)
                color: Theme.accentText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Rectangle { radius: 22; color: searchButton.hovered ? Theme.outline : "transparent" }
        }
    }

    Flickable {
        id: scroll
        objectName: "searchScroll"
        anchors { left: parent.left; right: parent.right; top: fieldBox.bottom; bottom: parent.bottom; topMargin: 12 }
        contentWidth: width
        contentHeight: column.height + 24
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: column
            width: scroll.width
            spacing: 12

            // Five drop-downs.
            ListView {
                id: dropdownRow
                objectName: "dropdownRow"
                width: parent.width
                height: 52
                orientation: ListView.Horizontal
                leftMargin: screen.sidePadding
                rightMargin: screen.sidePadding
                spacing: 10
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: 5
                delegate: ComboBox {
                    id: combo
                    required property int index
                    readonly property var entry: searchController.dropdowns[index]
                    objectName: "dropdown_" + entry.key
                    width: 170
                    height: 48
                    model: entry.options
                    textRole: "label"
                    displayText: entry.display
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.textSize(14, 17)
                    Material.accent: Theme.accentText
                    Material.background: Theme.contrastPanel
                    Material.foreground: Theme.textPrimary
                    Accessible.name: entry.hint + ": " + entry.display
                    focusPolicy: Qt.TabFocus
                    FocusRing { targetRadius: 4; gap: 1 }
                    onActivated: (i) => {
                        searchController.chooseFilter(entry.key, entry.options[i].value)
                        field.forceActiveFocus()
                    }
                }
            }

            // Three chip groups in one scrolling row.
            Flickable {
                id: chipRow
                objectName: "chipRow"
                width: parent.width
                height: 40
                contentWidth: chips.width + 2 * screen.sidePadding
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                flickableDirection: Flickable.HorizontalFlick
                Row {
                    id: chips
                    x: screen.sidePadding
                    spacing: 8
                    Repeater {
                        model: searchController.chipGroups
                        delegate: Row {
                            id: group
                            required property var modelData
                            required property int index
                            spacing: 8
                            Item { visible: group.index > 0; width: 12; height: 1 }
                            Repeater {
                                model: group.modelData.chips
                                delegate: AbstractButton {
                                    id: chip
                                    required property var modelData
                                    readonly property bool selected:
                                        searchController.selectedFilters[group.modelData.key] === modelData.value
                                    objectName: "chip_" + group.modelData.key + "_" + modelData.label
                                    height: 36
                                    width: chipLabel.implicitWidth + 28
                                    // A click leaves the keyboard in the field; Tab still reaches the chip.
                                    focusPolicy: Qt.TabFocus
                                    Accessible.role: Accessible.RadioButton
                                    Accessible.name: modelData.label
                                    Accessible.checkable: true
                                    Accessible.checked: chip.selected
                                    onClicked: searchController.chooseFilter(group.modelData.key, modelData.value)
                                    FocusRing { targetRadius: 18 }
                                    contentItem: Text {
                                        id: chipLabel
                                        text: chip.modelData.label
                                        color: chip.selected ? Theme.background : Theme.textPrimary
                                        font.family: Theme.fontFamily
                                        font.pixelSize: Theme.textSize(13, 16)
                                        font.bold: chip.selected
                                        horizontalAlignment: Text.AlignHCenter
                                        verticalAlignment: Text.AlignVCenter
                                    }
                                    background: Rectangle {
                                        radius: 18
                                        color: chip.selected ? Theme.accentText : Theme.contrastPanel
                                        border.width: 1
                                        border.color: chip.selected ? Theme.accentText
                                                      : chip.hovered ? Theme.accentText : Theme.outline
                                    }
                                }
                            }
                        }
                    }
                }
            }

            CardRow {
                objectName: "resultsSection"
                visible: searchController.showResults
                heading: screen.texts.results
                listKey: "results"
                items: searchController.results
                highlighted: searchController.currentResult
            }
            CardRow {
                objectName: "trendingSection"
                visible: searchController.showSuggestions && searchController.trending.count > 0
                heading: screen.texts.trending
                listKey: "trending"
                items: searchController.trending
            }
            CardRow {
                objectName: "recommendedSection"
                visible: searchController.showSuggestions && searchController.recommended.count > 0
                heading: screen.texts.recommended
                listKey: "recommended"
                items: searchController.recommended
            }

            // The error box.
            Item {
                visible: searchController.errorMessage !== ""
                width: parent.width
                height: visible ? errorBox.height : 0
                Rectangle {
                    id: errorBox
                    objectName: "errorBox"
                    x: screen.sidePadding
                    width: parent.width - 2 * screen.sidePadding
                    height: errorRow.height + 32
                    radius: 12
                    color: Theme.contrastPanel
                    border.width: 1
                    border.color: Theme.failure
                    Row {
                        id: errorRow
                        anchors.centerIn: parent
                        width: parent.width - 32
                        spacing: 12
                        Text {
                            id: errorIcon
                            text: "error_outline"
                            font.family: Theme.iconFont
                            font.pixelSize: Theme.textSize(28, 34)
                            color: Theme.failure
                        }
                        Text {
                            objectName: "errorText"
                            anchors.verticalCenter: errorIcon.verticalCenter
                            width: parent.width - errorIcon.width - 12
                            text: searchController.errorMessage
                            color: Theme.textPrimary
                            wrapMode: Text.WordWrap
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.textSize(15, 18)
                        }
                    }
                }
            }

            // The summary line.
            Flow {
                objectName: "summaryLine"
                visible: searchController.showSummary
                x: screen.sidePadding
                width: parent.width - 2 * screen.sidePadding
                spacing: 16
                Accessible.role: Accessible.StaticText
                Accessible.name: searchController.summaryParts.join(", ")
                Repeater {
                    model: searchController.summaryParts
                    delegate: Text {
                        required property string modelData
                        required property int index
                        text: modelData
                        color: index === 0 ? Theme.accentText : Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.textSize(14, 17)
                        font.bold: index === 0
                    }
                }
            }

            // Nothing found.
            Column {
                objectName: "noResults"
                visible: searchController.showNoResults
                width: parent.width
                topPadding: 32
                spacing: 10
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "search_off"
                    font.family: Theme.iconFont
                    font.pixelSize: Theme.textSize(64, 80)
                    color: Theme.accentText
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: screen.texts.noResults
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.textSize(20, 24)
                    font.bold: true
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: screen.texts.noResultsHint
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.textSize(15, 18)
                }
            }
        }
    }

    // A heading and a horizontal row of cards.
    component CardRow: Column {
        id: row
        property string heading
        property string listKey
        property var items: null
        property int highlighted: -1
        width: parent ? parent.width : 0
        height: visible ? implicitHeight : 0
        spacing: 8

        Text {
            x: screen.sidePadding
            text: row.heading
            color: Theme.accentText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.textSize(20, 24)
            font.bold: true
            Accessible.role: Accessible.Heading
            Accessible.name: row.heading
        }
        ListView {
            id: cards
            objectName: "cards_" + row.listKey
            width: row.width
            height: (ResponsiveUtils.isDesktop(screen.windowWidth) ? 200 : 180) + 8 + 34 + 8
            orientation: ListView.Horizontal
            model: row.items
            leftMargin: screen.sidePadding
            rightMargin: screen.sidePadding
            spacing: 12
            clip: true
            cacheBuffer: 800
            boundsBehavior: Flickable.StopAtBounds
            activeFocusOnTab: true
            keyNavigationEnabled: true
            currentIndex: row.highlighted
            highlightFollowsCurrentItem: false
            Accessible.role: Accessible.List
            Accessible.name: row.heading
            // Left/Right walk the cards as in the other rows; in the results row the card the
            // keyboard is on is also the one Enter in the field opens.
            onCurrentIndexChanged: {
                if (currentIndex >= 0)
                    positionViewAtIndex(currentIndex, ListView.Contain)
                if (row.listKey === "results" && activeFocus && currentIndex !== row.highlighted)
                    searchController.moveResult(currentIndex - row.highlighted)
            }
            // Entered with nothing current, the keyboard starts on the first card.
            onActiveFocusChanged: if (activeFocus && currentIndex < 0 && count > 0) currentIndex = 0
            delegate: SearchResultCard {
                objectName: row.listKey + "_card_" + index
                imageUrl: model.imageUrl
                vjName: model.vjName
                cardTitle: model.title
                description: CardHelper.spokenDescription(model.record)
                current: index === row.highlighted
                marked: current && field.activeFocus
                onTapped: row.listKey === "results" ? searchController.openResult(index)
                                                    : searchController.openSuggestion(row.listKey, index)
            }
        }
    }

    Component.onCompleted: field.forceActiveFocus()
}
