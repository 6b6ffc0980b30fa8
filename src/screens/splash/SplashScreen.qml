import QtQuick
import QtQuick.Controls
import Navri

// The first screen: animated smoke over the welcome picture while every service starts.
Item {
    id: splash
    objectName: "SplashScreen"

    SplashScreenController {
        id: controller
    }

    Rectangle { anchors.fill: parent; color: "black" }

    Image {
        anchors.fill: parent
        source: "qrc:/assets/images/welcome_background.jpeg"
        fillMode: Image.PreserveAspectCrop
        // Decoded at the window's size (JPEG decodes scaled), not at its full 1920 × 1080.
        sourceSize.width: Math.max(splash.width, 640)
        asynchronous: false
    }
    Rectangle { anchors.fill: parent; color: "black"; opacity: 0.5 }
    Rectangle { anchors.fill: parent; color: "#FF8800"; opacity: 0.1 }

    SmokePainter {
        id: smoke
        anchors.fill: parent
        // Smoke: 0 → 1 through an ease-out curve, repeating every 8 s.
        NumberAnimation on t {
            from: 0; to: 1; duration: 8000
            loops: Animation.Infinite
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.0, 0.0, 0.58, 1.0, 1.0, 1.0]
        }
    }

    Column {
        id: content
        anchors.centerIn: parent
        spacing: 0
        // Fade: 0 → 1 through an ease-in curve over 2 s, once.
        opacity: 0
        NumberAnimation on opacity {
            from: 0; to: 1; duration: 2000
            easing.type: Easing.Bezier
            easing.bezierCurve: [0.42, 0.0, 1.0, 1.0, 1.0, 1.0]
        }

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
                    color: Qt.rgba(1, 0.416, 0, 0.3 * (1 - index / 5) * 0.45)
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
                }
            }
        }

        Item { width: 1; height: 32 }

        Text {
            id: slogan
            anchors.horizontalCenter: parent.horizontalCenter
            text: "ENTERTAINMENT AT ITS PEAK"
            color: "white"
            font.pixelSize: 28
            font.bold: true
            font.letterSpacing: 4
            horizontalAlignment: Text.AlignHCenter
            style: Text.Raised
            styleColor: Qt.rgba(0, 0, 0, 0.55)
        }

        Item { width: 1; height: 40 }

        ProgressRing {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48; height: 48
            strokeWidth: 4
            color: "#FF6A00"
            NumberAnimation on angle { from: 0; to: 360; duration: 1100; loops: Animation.Infinite }
        }
    }

    Component.onCompleted: controller.start()
}
