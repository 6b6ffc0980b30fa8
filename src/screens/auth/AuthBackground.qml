import QtQuick
import Navri

// The dark gradient behind the sign-in and sign-up forms.
Rectangle {
    gradient: Gradient {
        GradientStop { position: 0.0; color: Theme.authGradientTop }
        GradientStop { position: 0.45; color: Theme.authGradientMiddle }
        GradientStop { position: 1.0; color: Theme.background }
    }
    Rectangle {
        width: parent.width * 0.9; height: width
        radius: width / 2
        x: -width * 0.45; y: -height * 0.55
        color: Theme.accent
        opacity: 0.07
    }
}
