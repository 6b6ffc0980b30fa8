import QtQuick
import Navri

// Large text as the password screens apply it: each size names its large value. (High contrast
// comes with the Theme roles accentText, onAccentText and emphasisText.)
QtObject {
    readonly property bool largeText: ContrastSettings.largeText
    function size(base, large) { return largeText ? large : base }
}
