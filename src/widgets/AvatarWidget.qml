import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

// The user's picture in a circle. Inputs: avatarId (a built-in avatar id), avatarUrl (an image
// address), radius, showBorder and borderColor. With neither avatarId nor avatarUrl given, the
// avatar stored on this installation is shown.
Item {
    id: root
    objectName: "avatarWidget"

    property var avatarId: undefined
    property var avatarUrl: undefined
    property real radius: 40
    property bool showBorder: false
    property var borderColor: undefined

    readonly property color accent: Theme.accent
    readonly property color ringColor: (borderColor === undefined || borderColor === null) ? accent : borderColor
    readonly property real ringWidth: 2
    readonly property real glowWidth: showBorder ? 6 : 0
    // What is drawn now: "loading", "asset", "network", "default" (after a failed or pending
    // picture, the default picture is what shows).
    readonly property string shownKind: {
        if (resolver.kind === "loading")
            return "loading"
        if (resolver.kind === "asset")
            return assetImage.status === CircleImage.Ready ? "asset" : "default"
        if (resolver.kind === "network") {
            if (networkImage.status === CircleImage.Ready) return "network"
            if (networkImage.status === CircleImage.Loading) return "loading"
            return "default"
        }
        return "default"
    }

    implicitWidth: 2 * radius + 2 * (showBorder ? ringWidth + glowWidth : 0)
    implicitHeight: implicitWidth
    width: implicitWidth
    height: implicitHeight

    AvatarResolver {
        id: resolver
        avatarId: root.avatarId
        avatarUrl: root.avatarUrl
        Component.onCompleted: resolve()
    }

    // Soft glow: rings fading outwards in the ring colour at 30 % opacity.
    Repeater {
        model: root.showBorder ? 3 : 0
        Rectangle {
            required property int index
            anchors.centerIn: parent
            width: 2 * root.radius + 2 * root.ringWidth + 2 * (index + 1) * 2
            height: width
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Theme.alpha(root.ringColor, 0.3 / (index + 1))
        }
    }

    Rectangle {
        id: ring
        objectName: "avatarRing"
        visible: root.showBorder
        anchors.centerIn: parent
        width: 2 * root.radius + 2 * root.ringWidth
        height: width
        radius: width / 2
        color: "transparent"
        border.width: root.ringWidth
        border.color: root.ringColor
    }

    Item {
        id: picture
        anchors.centerIn: parent
        width: 2 * root.radius
        height: width

        // Loading: dark grey circle and a small spinner.
        Rectangle {
            objectName: "avatarLoading"
            anchors.fill: parent
            radius: width / 2
            color: Theme.panel
            visible: root.shownKind === "loading"
            BusyIndicator {
                anchors.centerIn: parent
                width: Math.max(16, root.radius * 0.6)
                height: width
                running: parent.visible
                Material.accent: root.accent
            }
        }

        // Default picture: accent circle with a white person icon 1.2 × radius.
        Rectangle {
            objectName: "avatarDefault"
            anchors.fill: parent
            radius: width / 2
            color: root.accent
            visible: root.shownKind === "default"
            Text {
                anchors.centerIn: parent
                text: "person"
                font.family: Theme.iconFont
                font.pixelSize: 1.2 * root.radius
                color: Theme.textPrimary
            }
        }

        CircleImage {
            id: assetImage
            objectName: "avatarAsset"
            anchors.fill: parent
            backgroundColor: Theme.panel
            source: resolver.kind === "asset" ? resolver.assetUrl : ""
            visible: root.shownKind === "asset"
        }

        CircleImage {
            id: networkImage
            objectName: "avatarNetwork"
            anchors.fill: parent
            source: resolver.kind === "network" ? resolver.networkUrl : ""
            visible: root.shownKind === "network"
        }
    }
}
