import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Navri

// One tracked download of the progress registry: title, status icon, a bar in the status colour,
// the status text (with the speed while downloading), the time remaining and the actions the
// status allows. `download` is a record as DownloadManager lists it (DownloadProgress::toView).
Rectangle {
    id: root
    property var download: ({})
    signal cancel()
    signal pause()
    signal resume()

    readonly property string statusName: download.statusName || "pending"
    readonly property bool downloading: statusName === "downloading"
    readonly property bool paused: statusName === "paused"
    readonly property color tone: downloading ? Theme.accent
        : paused ? Theme.alpha(Theme.accent, 0.6)
        : statusName === "completed" ? Theme.success
        : statusName === "failed" ? Theme.failure
        : Theme.textSecondary
    readonly property string statusIcon: ({ pending: "file_download", paused: "pause_circle_outline",
                                            completed: "check_circle", failed: "error_outline",
                                            cancelled: "highlight_off" })[statusName] || ""

    Accessible.role: Accessible.ListItem
    Accessible.name: download.title || ""
    Accessible.description: download.statusText || ""
    implicitHeight: content.implicitHeight + 20
    radius: 8
    color: Theme.background
    border.color: Theme.outline
    border.width: 1

    ColumnLayout {
        id: content
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 10 }
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item {
                Layout.preferredWidth: 18; Layout.preferredHeight: 18
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 22; height: 22
                    padding: 0
                    visible: root.downloading
                    running: visible
                    Material.accent: Theme.accent
                }
                Text {
                    anchors.centerIn: parent
                    visible: !root.downloading
                    text: root.statusIcon
                    font.family: Theme.iconFont
                    font.pixelSize: 18
                    color: root.statusName === "paused" ? Theme.accent : root.tone
                }
            }
            Label {
                objectName: "downloadTitle"
                Layout.fillWidth: true
                text: root.download.title || ""
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.textPrimary
                font.pixelSize: Theme.textSize(14, 18)
                font.weight: Font.DemiBold
            }
        }

        ProgressBar {
            Layout.fillWidth: true
            from: 0; to: 1
            value: Math.max(0, Math.min(1, root.download.progress || 0))
            Accessible.name: Math.round(value * 100) + "%"
            Material.accent: root.tone
        }

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "downloadStatusText"
                Layout.fillWidth: true
                text: root.download.statusText || ""
                elide: Text.ElideRight
                color: root.statusName === "failed" ? Theme.failure : Theme.textSecondary
                font.pixelSize: Theme.textSize(12, 16)
            }
            Label {
                visible: root.downloading
                text: root.download.speed || ""
                color: Theme.textSecondary
                font.pixelSize: Theme.textSize(12, 16)
            }
        }

        Label {
            objectName: "downloadTimeRemaining"
            visible: text.length > 0
            text: root.download.timeRemaining || ""
            color: Theme.textSecondary
            font.pixelSize: Theme.textSize(12, 16)
        }

        RowLayout {
            visible: root.downloading || root.paused
            spacing: 8
            Button {
                objectName: root.paused ? "resumeButton" : "pauseButton"
                focusPolicy: Qt.TabFocus
                Accessible.name: text
                Accessible.description: root.download.title || ""
                text: root.paused ? "Resume" : "Pause"
                flat: true
                Material.foreground: Theme.accent
                onClicked: root.paused ? root.resume() : root.pause()
                FocusRing { targetRadius: 4 }
            }
            Button {
                objectName: "cancelButton"
                focusPolicy: Qt.TabFocus
                Accessible.name: text
                Accessible.description: root.download.title || ""
                text: "Cancel"
                flat: true
                Material.foreground: Theme.failure
                onClicked: root.cancel()
                FocusRing { targetRadius: 4 }
            }
        }
    }
}
