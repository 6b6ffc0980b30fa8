import QtQuick
import QtQuick.Layouts
import Navri

// A label over its value.
ColumnLayout {
    id: info
    property string label: ""
    property string value: ""
    property int labelSize: 14
    property int valueSize: 16
    property color valueColor: Theme.textPrimary
    Layout.fillWidth: true
    spacing: 2
    Text { text: info.label; font.pixelSize: info.labelSize; color: Theme.textSecondary }
    Text {
        objectName: "infoValue_" + info.label
        text: info.value
        font.pixelSize: info.valueSize
        color: info.valueColor
        Layout.fillWidth: true
        elide: Text.ElideRight
    }
}
