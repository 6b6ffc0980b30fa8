pragma Singleton
import QtQuick
import Navri

// The app's one dark look: black backgrounds, the brand orange, gold for exclusives. Every colour
// on screen comes from a role here; screens and widgets name the role, never a value.
//
// High contrast (ContrastSettings.highContrast) is applied here and only here: the screens that
// honour it draw with the switching roles at the end (accentText, onAccentText, emphasisText,
// contrastPanel), which turn the orange accent and white text yellow and dark grey panels black.
// The other roles stay as they are in both modes.
QtObject {
    // Brand.
    readonly property color accent: "#FF6A00"
    readonly property color accentHover: "#FF7A1A"
    readonly property color accentPressed: "#E05E00"
    readonly property color glow: "#FF8800"
    readonly property color gold: "#FFD700"
    // Rating stars.
    readonly property color rating: "#FFEB3B"
    // The VJ ribbon's blue band, from its start to its end.
    readonly property color ribbonStart: "#1565C0"
    readonly property color ribbonEnd: "#42A5F5"

    // States.
    readonly property color success: "#4CAF50"
    readonly property color failure: "#F44336"
    // An error message written on a dark background.
    readonly property color errorText: "#FF5252"
    // Behind a card being swiped away to delete it.
    readonly property color failureDark: "#C62828"
    readonly property color hint: "#FF9800"
    // Neutral information (a file kept in the app's own storage).
    readonly property color info: "#2196F3"

    // Backgrounds and surfaces, from the darkest.
    readonly property color background: "#000000"
    readonly property color titleBar: "#0A0A0A"
    readonly property color titleBarBottom: "#121212"
    // Cards, fields and list rows.
    readonly property color surface: "#1A1A1A"
    readonly property color panel: "#212121"
    readonly property color panelHover: Qt.lighter(panel, 1.3)
    // Where a picture will be, while it loads or when it cannot.
    readonly property color cardPlaceholder: "#2A2A2A"
    // A surface lifted above a row: a focused row, an unselected chip.
    readonly property color surfaceRaised: "#333333"
    // A selected tile: a dark orange.
    readonly property color accentSurface: "#2A1A10"
    // The sign-in screens' backdrop, an orange-brown top fading into the background.
    readonly property color authGradientTop: "#1A0E06"
    readonly property color authGradientMiddle: "#0B0705"
    // A white button and what is written on it.
    readonly property color inverseSurface: "#FFFFFF"
    readonly property color inverseText: "#000000"
    // A grey see-through button over a picture.
    readonly property color translucentButton: Qt.rgba(0.5, 0.5, 0.5, 0.3)
    readonly property color translucentButtonHover: Qt.rgba(0.5, 0.5, 0.5, 0.45)

    // Text and icons on the dark background, from the strongest. textPrimary is also the light
    // that hover washes and thin lines are made of (alpha(textPrimary, …)).
    readonly property color textPrimary: "#FFFFFF"
    readonly property color textSecondary: Qt.rgba(1, 1, 1, 0.7)
    readonly property color textMuted: Qt.rgba(1, 1, 1, 0.6)
    readonly property color textFaint: Qt.rgba(1, 1, 1, 0.4)
    // Large empty-state icons, the icon of a missing picture, a disabled button.
    readonly property color textDisabled: "#555555"

    // Lines and washes.
    // Thin frames on dark panels.
    readonly property color outline: Qt.rgba(1, 1, 1, 0.2)
    // An opaque frame around an unselected tile.
    readonly property color outlineSolid: "#424242"
    // Hair lines between areas.
    readonly property color divider: Qt.rgba(1, 1, 1, 0.1)
    // Behind an icon button under the pointer.
    readonly property color hover: Qt.rgba(1, 1, 1, 0.15)
    // The veil behind a modal dialog.
    readonly property color scrim: Qt.rgba(0, 0, 0, 0.6)
    // The splash's two veils over its picture (background at 0.5, then glow at 0.1) where the
    // picture is not yet shown: over the black window they make this one flat colour.
    readonly property color splashVeil: "#190D00"

    // High contrast.
    readonly property color highContrastAccent: "#FFFF00"
    // Accent-coloured texts, icons, frames and buttons: yellow under high contrast.
    readonly property color accentText: ContrastSettings.highContrast ? highContrastAccent : accent
    // Text and icons on an accentText button: black on the yellow.
    readonly property color onAccentText: ContrastSettings.highContrast ? background : textPrimary
    // White texts that turn yellow (titles, values).
    readonly property color emphasisText: ContrastSettings.highContrast ? highContrastAccent : textPrimary
    // Dark grey panels that turn black.
    readonly property color contrastPanel: ContrastSettings.highContrast ? background : panel
    // The ring around the control that has the keyboard (FocusRing): white on the dark
    // background, yellow under high contrast. focusRingInner is a dark line just inside it, so the
    // ring stays clear over a light picture or a white button too.
    readonly property color focusRing: ContrastSettings.highContrast ? highContrastAccent : textPrimary
    readonly property color focusRingInner: background

    // Poster cards (MovieCardWidget and its VJ ribbon): the glow around the picture, brighter
    // under the pointer or the keyboard; the thin frame; the shade over the lower half of the
    // picture; the ribbon's blue band and its shadow. The gradients are made once, here, and
    // shared by every card, which then builds no gradient of its own.
    readonly property color cardGlow: alpha(accent, 0.13)
    readonly property color cardGlowLit: alpha(accent, 0.33)
    readonly property color cardFrame: alpha(accent, 0.5)
    readonly property color ribbonShadow: alpha(background, 0.4)
    readonly property Gradient cardShade: Gradient {
        GradientStop { position: 0.0; color: "transparent" }
        GradientStop { position: 1.0; color: Theme.alpha(Theme.background, 0.7) }
    }
    readonly property Gradient ribbonBand: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0.0; color: Theme.ribbonStart }
        GradientStop { position: 1.0; color: Theme.ribbonEnd }
    }

    readonly property string fontFamily: "Inter"
    readonly property string iconFont: "Material Icons"

    // A role seen through: `color` with its alpha set to `opacity` (0 to 1), for washes, glows,
    // shades over pictures and tinted boxes (alpha(accent, 0.15), alpha(background, 0.8)).
    function alpha(color, opacity) {
        return Qt.rgba(color.r, color.g, color.b, opacity)
    }

    // The size of a text or an icon: the larger of its two values with large text. A binding that
    // calls this follows the setting when it changes (a C++ method call would not).
    function textSize(normal, large) {
        return ContrastSettings.largeText ? Math.max(normal, large) : normal
    }
}
