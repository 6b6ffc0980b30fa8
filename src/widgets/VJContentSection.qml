import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// One VJ on the VJ list: header, a row of up to 6 movies, a "{name} Series" row of up to 6
// series; with more than 6 items the sixth entry is a "MORE" tile. Takes no space when the VJ
// has neither.
Column {
    // Not "section": inside the rows below that name is the ListView's own section property.
    id: vjSection
    objectName: "vjSection_" + vjName
    property var vj: ({})
    property var load: null      // a VJSectionLoad: state, movies, series
    signal openTitle(var record, string mediaType)
    signal openMore()

    readonly property string vjName: vj && vj.name ? String(vj.name) : "VJ"
    readonly property string state_: load ? load.state : "loading"
    readonly property bool hasNothing: state_ === "ready" && load.movies.length === 0 && load.series.length === 0

    visible: !hasNothing
    height: hasNothing ? 0 : implicitHeight
    spacing: 8
    width: parent ? parent.width : 800

    Row {
        spacing: 10
        height: 40
        Rectangle { width: 4; height: 24; radius: 2; color: Theme.accent; anchors.verticalCenter: parent.verticalCenter }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: vjSection.vj && vjSection.vj.name ? vjSection.vj.name : ""
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.bold: true
        }
    }
    BusyIndicator {
        visible: vjSection.state_ === "loading"
        running: visible
        Material.accent: Theme.accent
        height: visible ? 48 : 0
    }
    Text {
        visible: vjSection.state_ === "failed"
        text: "Failed to load content"
        color: Theme.alpha(Theme.textPrimary, 0.5) // grey on the black page
        font.family: Theme.fontFamily
        font.pixelSize: 14
    }

    Component {
        id: rowComponent
        ListView {
            id: list
            objectName: "vjRow_" + mediaType
            property var items: []
            property string mediaType: "movie"
            width: vjSection.width
            height: 240
            orientation: ListView.Horizontal
            spacing: 12
            clip: true
            model: CardHelper.sectionEntries(items)
            keyNavigationEnabled: true
            focus: true
            Accessible.role: Accessible.List
            Accessible.name: mediaType === "series" ? vjSection.vjName + " Series" : vjSection.vjName
            delegate: FocusScope {
                required property var modelData
                required property int index
                width: modelData.more ? 120 : card.width
                height: 240
                MovieCardWidget {
                    id: card
                    objectName: "vjCard_" + parent.index
                    focus: !parent.modelData.more
                    visible: !parent.modelData.more
                    record: parent.modelData.record
                    nominalWidth: 120
                    nominalHeight: 160
                    onTapped: vjSection.openTitle(record, list.mediaType)
                }
                Rectangle {
                    visible: parent.modelData.more
                    objectName: "moreTile"
                    focus: parent.modelData.more
                    activeFocusOnTab: visible
                    Accessible.role: Accessible.Button
                    Accessible.name: "More"
                    Accessible.description: list.mediaType === "series" ? vjSection.vjName + " Series" : vjSection.vjName
                    Accessible.onPressAction: vjSection.openMore()
                    Keys.onReturnPressed: vjSection.openMore()
                    Keys.onEnterPressed: vjSection.openMore()
                    Keys.onSpacePressed: vjSection.openMore()
                    FocusRing { targetRadius: parent.radius; gap: 2 }
                    y: 6
                    width: 120
                    height: 160
                    radius: 12
                    color: Theme.cardPlaceholder
                    border.width: moreMouse.containsMouse ? 1 : 0
                    border.color: Theme.accent
                    Text {
                        anchors.centerIn: parent
                        text: "MORE"
                        color: Theme.accent
                        font.family: Theme.fontFamily
                        font.pixelSize: 16
                        font.bold: true
                    }
                    MouseArea {
                        id: moreMouse
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: vjSection.openMore()
                    }
                }
            }
        }
    }

    // The keyboard enters a VJ on its movies, else on its series.
    Loader {
        active: vjSection.state_ === "ready" && vjSection.load.movies.length > 0
        visible: active
        focus: active
        sourceComponent: rowComponent
        onLoaded: { item.items = Qt.binding(() => vjSection.load.movies); item.mediaType = "movie" }
    }
    Text {
        visible: vjSection.state_ === "ready" && vjSection.load.series.length > 0
        text: vjSection.vjName + " Series"
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 18
        font.weight: Font.DemiBold
    }
    Loader {
        active: vjSection.state_ === "ready" && vjSection.load.series.length > 0
        visible: active
        focus: active && !(vjSection.load.movies.length > 0)
        sourceComponent: rowComponent
        onLoaded: { item.items = Qt.binding(() => vjSection.load.series); item.mediaType = "series" }
    }
}
