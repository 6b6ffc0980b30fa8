pragma Singleton
import QtQuick
import Navri

// The app's one dark look: black backgrounds, the brand orange, gold for exclusives.
QtObject {
    readonly property color accent: "#FF6A00"
    readonly property color glow: "#FF8800"
    readonly property color gold: "#FFD700"
    readonly property color panel: "#212121"
    readonly property color background: "#000000"
    readonly property color textPrimary: "#FFFFFF"
    readonly property color textSecondary: Qt.rgba(1, 1, 1, 0.7)
    readonly property color success: "#4CAF50"
    readonly property color failure: "#F44336"
    readonly property color hint: "#FF9800"
    // High contrast: accent texts and icons turn yellow on black.
    readonly property color highContrastAccent: "#FFFF00"
    // Thin frames and dividers on dark panels.
    readonly property color outline: Qt.rgba(1, 1, 1, 0.2)
    // The veil behind a modal dialog.
    readonly property color scrim: Qt.rgba(0, 0, 0, 0.6)
    readonly property string fontFamily: "Inter"
    readonly property string iconFont: "Material Icons"

    // The size of a text or an icon: the larger of its two values with large text. A binding that
    // calls this follows the setting when it changes (a C++ method call would not).
    function textSize(normal, large) {
        return ContrastSettings.largeText ? Math.max(normal, large) : normal
    }
}
