import QtQuick
import Navri

// The keyboard's place on screen: a ring drawn a few pixels outside the item it surrounds,
// shown while `shown` holds (by default while the target has the active focus). It is a still
// frame: nothing animates, so a focused screen at rest draws nothing more.
//
// The target is the ring's parent (the default) or a sibling, such as a card's picture box;
// `targetRadius` is the target's own corner radius.
Rectangle {
    id: ring
    objectName: "focusRing"
    property Item target: parent
    property bool shown: target ? target.activeFocus : false
    property real targetRadius: 0
    // Space between the target's edge and the ring.
    property real gap: 3
    readonly property real thickness: 3
    readonly property real outset: gap + thickness
    readonly property bool inside: target === parent

    x: (inside || !target ? 0 : target.x) - outset
    y: (inside || !target ? 0 : target.y) - outset
    width: (target ? target.width : 0) + 2 * outset
    height: (target ? target.height : 0) + 2 * outset
    z: 100
    visible: shown
    radius: targetRadius > 0 ? targetRadius + outset : 0
    color: "transparent"
    border.width: thickness
    border.color: Theme.focusRing
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        anchors.margins: ring.thickness
        radius: ring.targetRadius > 0 ? ring.targetRadius + ring.gap : 0
        color: "transparent"
        border.width: 1
        border.color: Theme.focusRingInner
    }
}
