import QtQuick
import QtQuick.Layouts
import Navri

// "Password Requirements:" with a check mark for each met item and an empty circle otherwise.
Rectangle {
    id: box
    property bool lengthMet: false
    property bool lettersAndDigitsMet: false
    property bool matchMet: false
    property PasswordScreenStyle style: PasswordScreenStyle {}

    implicitHeight: column.implicitHeight + 28
    radius: 10
    color: Theme.alpha(Theme.textPrimary, 0.04)
    border.color: Theme.alpha(Theme.accentText, 0.5)

    component RequirementRow: RowLayout {
        id: requirement
        property string label
        property bool met
        spacing: 8
        Accessible.role: Accessible.CheckBox
        Accessible.name: label
        Accessible.checked: met
        Text {
            text: requirement.met ? "check_circle" : "radio_button_unchecked"
            font.family: Theme.iconFont
            font.pixelSize: box.style.size(18, 20)
            color: requirement.met ? Theme.success : Theme.accentText
        }
        Text {
            Layout.fillWidth: true
            text: requirement.label
            color: requirement.met ? Theme.success : Theme.textSecondary
            font.pixelSize: box.style.size(13, 16)
            wrapMode: Text.Wrap
        }
    }

    ColumnLayout {
        id: column
        anchors { fill: parent; margins: 14 }
        spacing: 6
        Text {
            text: "Password Requirements:"
            color: Theme.textPrimary
            font.pixelSize: box.style.size(14, 17)
            font.weight: Font.DemiBold
        }
        RequirementRow { objectName: "requirementLength"; Layout.fillWidth: true; label: "At least 6 characters"; met: box.lengthMet }
        RequirementRow { objectName: "requirementLetters"; Layout.fillWidth: true; label: "Contains letters and numbers"; met: box.lettersAndDigitsMet }
        RequirementRow { objectName: "requirementMatch"; Layout.fillWidth: true; label: "Passwords match"; met: box.matchMet }
    }
}
