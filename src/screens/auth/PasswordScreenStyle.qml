import QtQuick
import Navri

// The accessibility settings as the password screens apply them: accent roles turn yellow under
// high contrast, and large text raises the sizes.
QtObject {
    readonly property bool highContrast: ContrastSettings.highContrast
    readonly property bool largeText: ContrastSettings.largeText
    readonly property color accent: highContrast ? Theme.highContrastAccent : Theme.accent
    readonly property color buttonText: highContrast ? Theme.background : Theme.textPrimary
    function size(base, large) { return largeText ? large : base }
}
