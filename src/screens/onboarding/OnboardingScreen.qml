import QtQuick
import QtQuick.Controls
import Qt5Compat.GraphicalEffects
import Navri

// The welcome page for people without a valid session: one button leads to sign-in.
Item {
    id: screen
    objectName: "OnboardingScreen"

    readonly property real contentWidth: ResponsiveUtils.onboardingContentWidth(width)

    // The backdrop: the picture covering the window, a black layer at 40 % and an orange one at
    // 12 %. Kept as one picture (drawn again only when the window's size or the colours change), so
    // a frame blends one full-window picture instead of scaling the photo under two layers.
    Item {
        objectName: "onboardingBackdrop"
        anchors.fill: parent
        layer.enabled: true
        Rectangle { anchors.fill: parent; color: Theme.background } // until the picture is there
        Image {
            anchors.fill: parent
            source: "qrc:/assets/images/welcome_background.jpeg"
            fillMode: Image.PreserveAspectCrop
        }
        Rectangle { anchors.fill: parent; color: Theme.background; opacity: 0.4 }
        Rectangle { anchors.fill: parent; color: Theme.glow; opacity: 0.12 }
    }

    Column {
        id: content
        objectName: "onboardingContent"
        anchors.centerIn: parent
        width: screen.contentWidth
        spacing: 0

        Image {
            objectName: "onboardingLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 80; height: 80
            source: "qrc:/assets/images/android-chrome-512x512.png"
            sourceSize: Qt.size(160, 160)
            smooth: true
            mipmap: true
        }

        Item { width: 1; height: 24 }

        Item {
            id: greeting
            objectName: "greeting"
            width: parent.width
            height: greetingRow.implicitHeight
            // Twinkle: 0.4 ↔ 1.0 through an ease-in-out curve, 2 s each way, without end, while
            // shown. Each change redraws the whole window (the backdrop as its one picture): ten
            // equal steps each way change the opacity by 6 % each, too little to see as a step (five
            // changes a second). Each text and each glow takes the opacity on its own (kept as one
            // picture, the line would dim as a whole and hide the glows under the texts).
            readonly property real twinkle: twinkleClock.value
            opacity: twinkle
            Pulse {
                id: twinkleClock
                objectName: "twinkle"
                running: greeting.visible
                from: 0.4
                to: 1.0
                duration: 2000
                easingType: Easing.InOutCubic
                steps: 10
            }

            Row {
                id: greetingRow
                anchors.horizontalCenter: parent.horizontalCenter
                scale: Math.min(1, greeting.width / Math.max(1, implicitWidth))
                GlowText { text: "Welcome to "; color: Theme.textPrimary; glowColor: Theme.alpha(Theme.textPrimary, 0.6) }
                GlowText { text: "NAVRI"; color: Theme.inverseText; glowColor: Theme.alpha(Theme.textPrimary, 0.9) }
                GlowText { text: " "; color: Theme.textPrimary; glowColor: "transparent" }
                GlowText { text: "MOVIES"; color: Theme.accent; glowColor: Theme.alpha(Theme.accent, 0.8) }
            }
        }

        Item { width: 1; height: 16 }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Entertainment at its peak"
            color: Theme.textSecondary
            font.pixelSize: 16
        }

        Item { width: 1; height: 40 }

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: getStarted.width
            height: getStarted.height
            RectangularGlow {
                objectName: "getStartedGlow"
                anchors.fill: getStarted
                glowRadius: 14
                spread: 0.1
                cornerRadius: 30 + glowRadius
                color: Theme.alpha(Theme.accent, 0.35)
            }
            Button {
                id: getStarted
                objectName: "getStartedButton"
                text: "Get Started"
                focus: true
                width: Math.min(screen.contentWidth, 280)
                height: 56
                font.pixelSize: 18
                font.weight: Font.DemiBold
                font.capitalization: Font.MixedCase
                background: Rectangle {
                    radius: 30
                    color: getStarted.down ? Theme.accentPressed : (getStarted.hovered ? Theme.accentHover : Theme.accent)
                    border.width: getStarted.activeFocus ? 2 : 0
                    border.color: Theme.textPrimary
                }
                contentItem: Text {
                    text: getStarted.text
                    font: getStarted.font
                    color: Theme.textPrimary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: Navigator.replaceNamed("/login")
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                FocusRing { targetRadius: 30 }
            }
        }
    }
    Component.onCompleted: getStarted.forceActiveFocus()
}
