import QtQuick
import Navri

// The first screen: animated smoke over the welcome picture while every service starts.
//
// Its first frame holds only what it needs: the layers and the smoke. Once that frame is on
// screen the picture is decoded off the UI thread (it shows a frame or two later), the logo,
// slogan and progress ring, which fade in from nothing, are built (after the fonts are
// registered), and the start-up sequence begins.
Item {
    id: splash
    objectName: "SplashScreen"

    // Fade: 0 → 1 through an ease-in curve over 2 s, once, from the splash's creation.
    property real fade: 0
    NumberAnimation on fade {
        from: 0; to: 1; duration: 2000
        easing.type: Easing.Bezier
        easing.bezierCurve: [0.42, 0.0, 1.0, 1.0, 1.0, 1.0]
    }

    SplashScreenController {
        id: controller
        // On screen: now the fonts the text (here and on every later screen) needs.
        onShownChanged: AppFonts.load()
    }

    // The black background is the window's own (the app's windows are black), so it costs
    // nothing to draw.

    Image {
        id: background
        // The picture is 1920 × 1080. JPEG decodes straight to n/8 of that, so it is asked for at
        // the smallest such size that covers the window: no rescaling pass after the decode, and
        // never scaled up on screen.
        readonly property real eighths: Math.min(8, Math.max(1, Math.ceil(8 * Math.max(splash.width / 1920,
                                                                                      splash.height / 1080))))
        anchors.fill: parent
        // Requested once the splash has its size, so it is decoded once.
        source: controller.shown && splash.width > 0 ? "qrc:/assets/images/welcome_background.jpeg" : ""
        sourceSize: Qt.size(1920 * eighths / 8, 1080 * eighths / 8)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }
    // Two veils over the picture. Until the picture is decoded they lie over the black window
    // alone, which makes one flat colour: drawn as that colour, opaque, the first frames fill the
    // window once instead of blending it twice.
    Rectangle {
        id: flatVeil
        objectName: "splashFlatVeil"
        anchors.fill: parent
        color: Theme.splashVeil
        visible: background.status !== Image.Ready
    }
    Rectangle { anchors.fill: parent; color: Theme.background; opacity: 0.5; visible: !flatVeil.visible }
    Rectangle { anchors.fill: parent; color: Theme.glow; opacity: 0.1; visible: !flatVeil.visible }

    SmokePainter {
        id: smoke
        canvasSize: Qt.size(splash.width, splash.height)
        // Smoke: 0 → 1 through an ease-out curve, repeating every 8 s.
        NumberAnimation on t {
            from: 0; to: 1; duration: 8000
            loops: Animation.Infinite
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1.0, 1.0]
        }
    }

    Loader {
        id: content
        anchors.centerIn: parent
        opacity: splash.fade
        active: controller.shown && AppFonts.ready
        asynchronous: true
        sourceComponent: Column {
            spacing: 0

            Item {
                width: 120; height: 120
                anchors.horizontalCenter: parent.horizontalCenter
                // Soft orange glow: a few widening rings of falling opacity.
                Repeater {
                    model: 5
                    delegate: Rectangle {
                        required property int index
                        readonly property real spread: 5 + index * 5
                        x: -spread; y: -spread
                        width: 120 + 2 * spread; height: width
                        radius: width / 2
                        color: Theme.alpha(Theme.accent, 0.3 * (1 - index / 5) * 0.45)
                    }
                }
                Rectangle {
                    id: logoFrame
                    anchors.fill: parent
                    radius: 60
                    color: "transparent"
                    clip: true
                    Image {
                        id: logo
                        anchors.fill: parent
                        source: "qrc:/assets/images/android-chrome-512x512.png"
                        sourceSize: Qt.size(240, 240)
                        smooth: true
                        mipmap: true
                        asynchronous: true
                    }
                }
            }

            Item { width: 1; height: 32 }

            Text {
                id: slogan
                anchors.horizontalCenter: parent.horizontalCenter
                text: "ENTERTAINMENT AT ITS PEAK"
                color: Theme.textPrimary
                font.pixelSize: 28
                font.bold: true
                font.letterSpacing: 4
                horizontalAlignment: Text.AlignHCenter
                style: Text.Raised
                styleColor: Theme.alpha(Theme.background, 0.55)
            }

            Item { width: 1; height: 40 }

            ProgressRing {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48; height: 48
                strokeWidth: 4
                color: Theme.accent
                NumberAnimation on angle { from: 0; to: 360; duration: 1100; loops: Animation.Infinite }
            }
        }
    }

    Component.onCompleted: controller.startWhenShown(splash)
}
