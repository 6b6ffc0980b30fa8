import QtQuick

// The dark gradient behind the sign-in and sign-up forms.
Rectangle {
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#1A0E06" }
        GradientStop { position: 0.45; color: "#0B0705" }
        GradientStop { position: 1.0; color: "#000000" }
    }
    Rectangle {
        width: parent.width * 0.9; height: width
        radius: width / 2
        x: -width * 0.45; y: -height * 0.55
        color: "#FF6A00"
        opacity: 0.07
    }
}
