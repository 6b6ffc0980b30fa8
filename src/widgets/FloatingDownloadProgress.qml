import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Navri

// The panel of running downloads laid over every tab. It follows the progress registry: with
// downloads pending or running it slides in from below; with none it slides out. The collapse
// button slides it out until the next change that still has downloads.
Item {
    id: root
    objectName: "floatingDownloadProgress"
    property bool shown: false
    // 0: out of sight below its bottom edge, 1: in place.
    property real reveal: 0

    implicitHeight: panel.height
    height: implicitHeight
    visible: shown || slide.running
    clip: true

    function sync() {
        if (DownloadManager.activeCount > 0) {
            if (!shown)
                slideTo(true)
        } else if (shown) {
            slideTo(false)
        }
    }
    function slideTo(on) {
        shown = on
        slide.to = on ? 1 : 0
        slide.restart()
    }
    function collapse() {
        if (shown)
            slideTo(false)
    }

    NumberAnimation { id: slide; target: root; property: "reveal"; duration: 300; easing.type: Easing.InOutQuad }

    Connections {
        target: DownloadManager
        function onChanged() { root.sync() }
    }
    Component.onCompleted: sync()

    Rectangle {
        id: panel
        anchors { left: parent.left; right: parent.right; leftMargin: 16; rightMargin: 16 }
        y: (1 - root.reveal) * height
        height: body.implicitHeight + 24
        radius: 12
        color: Theme.panel
        border.color: Theme.outline
        border.width: 1

        ColumnLayout {
            id: body
            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 12 }
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text { text: "file_download"; font.family: Theme.iconFont; font.pixelSize: 20; color: Theme.accent }
                Label {
                    objectName: "floatingDownloadsHeader"
                    Layout.fillWidth: true
                    text: "Downloads (" + DownloadManager.activeCount + ")"
                    color: Theme.textPrimary
                    font.pixelSize: Theme.textSize(15, 19)
                    font.weight: Font.DemiBold
                }
                ToolButton {
                    objectName: "collapseDownloads"
                    text: "expand_more"
                    font.family: Theme.iconFont
                    font.pixelSize: 22
                    Material.foreground: Theme.textSecondary
                    focusPolicy: Qt.TabFocus
                    Accessible.name: "Hide"
                    ToolTip.visible: hovered
                    ToolTip.text: "Hide"
                    onClicked: root.collapse()
                    FocusRing { targetRadius: width / 2; gap: 1 }
                }
            }

            ListView {
                id: list
                objectName: "floatingDownloadsList"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 300)
                clip: true
                spacing: 8
                interactive: contentHeight > height
                // Arrows reach every row's buttons even while the list is too short to scroll.
                keyNavigationEnabled: true
                Accessible.role: Accessible.List
                Accessible.name: "Downloads"
                boundsBehavior: Flickable.StopAtBounds
                // Rows change in place as downloads progress, so a press is never lost to a redraw.
                model: DownloadListModel { running: true }
                delegate: DownloadProgressWidget {
                    required property var entry
                    width: list.width
                    download: entry
                    onCancel: DownloadManager.cancelDownload(entry.id)
                    onPause: DownloadManager.pauseDownload(entry.id)
                    onResume: DownloadManager.resumeDownload(entry.id)
                }
            }
        }
    }
}
