import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Navri

ApplicationWindow {
    id: window
    title: "Navri movies"
    width: 1280
    height: 800
    minimumWidth: 480
    minimumHeight: 360
    visible: true
    color: Theme.background

    Material.theme: Material.Dark
    Material.primary: Theme.accent
    Material.accent: Theme.accent
    Material.background: Theme.background
    font.family: Theme.fontFamily

    // The root stack follows the navigator; screens never push on it directly.
    StackView {
        id: stack
        objectName: "rootStack"
        anchors.fill: parent
        focus: true

        // Where the keyboard was before each push (an open drawer, a focused card), so Back returns
        // it there: the item itself, or, when its list was rebuilt meanwhile, the card of the same
        // entry (a list that names its entries' keys) or else at the same place in that list. A new
        // screen takes the keyboard itself.
        property var focusHistory: []
        function focusCurrent() {
            if (!currentItem)
                return
            // A screen still loading keeps the keyboard for what it will show.
            if (currentItem.focusSettling === true)
                currentItem.forceActiveFocus()
            else
                KeyboardFocus.enter(currentItem)
        }
        function rememberFocus() {
            const item = window.activeFocusItem
            return { item: item, list: KeyboardFocus.listOf(item), index: KeyboardFocus.indexInList(item),
                     key: KeyboardFocus.keyInList(item) }
        }
        function restoreFocus(place) {
            if (place && place.item && typeof place.item.forceActiveFocus === "function")
                place.item.forceActiveFocus()
            else if (place && place.list && typeof place.list.forceActiveFocus === "function" && place.list.count > 0) {
                const same = KeyboardFocus.indexOfKey(place.list, place.key)
                place.list.currentIndex = same >= 0 ? same : Math.min(place.index, place.list.count - 1)
                place.list.forceActiveFocus()
            } else
                focusCurrent()
        }
        // The keyboard never stays on a hidden item or on the bare shown screen (a popup's own
        // keyboard is left alone). A screen that is still settling (loading, a tab being built)
        // says so in `focusSettling`, and the keyboard waits for it.
        function keepFocusShown() {
            const screen = currentItem
            const item = window.activeFocusItem
            if (!screen || busy || !item || !(item === stack || KeyboardFocus.holdsFocus(screen)))
                return
            if (screen.focusSettling === true || KeyboardFocus.hasShownFocus(screen))
                return
            KeyboardFocus.enter(screen)
        }
        onBusyChanged: if (!busy) keepFocusShown()

        // Keys the focused control leaves unused: Escape and Backspace go back, arrows move to the
        // nearest control, Enter presses a focused button (Space already does).
        Keys.onPressed: (event) => {
            if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
                return
            switch (event.key) {
            case Qt.Key_Escape:
            case Qt.Key_Backspace:
                window.goBack()
                break
            case Qt.Key_Up:
            case Qt.Key_Down:
            case Qt.Key_Left:
            case Qt.Key_Right:
                if (!currentItem || !KeyboardFocus.move(currentItem, event.key))
                    return
                break
            case Qt.Key_Return:
            case Qt.Key_Enter: {
                const item = window.activeFocusItem
                if (!(item instanceof AbstractButton) || !item.enabled)
                    return
                if (item.checkable)
                    item.toggle()
                item.clicked()
                break
            }
            default:
                return
            }
            event.accepted = true
        }

        // The transition each screen was pushed with, so it also leaves the way it came.
        property var transitionHistory: []
        // "fade": the two screens cross-fade over 500 ms, both ways. Set just before each
        // operation; the animations read it when they start.
        property bool fading: false
        readonly property int fadeDuration: 500

        function transitionFor(name) {
            return name === "none" ? StackView.Immediate : StackView.PushTransition
        }

        replaceEnter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 400; easing.type: Easing.OutCubic }
        }
        replaceExit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 400; easing.type: Easing.InCubic }
        }
        pushEnter: Transition {
            NumberAnimation {
                property: "opacity"; from: 0; to: 1
                duration: stack.fading ? stack.fadeDuration : 250
                easing.type: stack.fading ? Easing.InOutQuad : Easing.OutCubic
            }
        }
        pushExit: Transition {
            NumberAnimation {
                property: "opacity"; from: 1; to: 0
                duration: stack.fading ? stack.fadeDuration : 250
                easing.type: stack.fading ? Easing.InOutQuad : Easing.Linear
            }
        }
        popEnter: Transition {
            NumberAnimation {
                property: "opacity"; from: 0; to: 1
                duration: stack.fading ? stack.fadeDuration : 200
                easing.type: stack.fading ? Easing.InOutQuad : Easing.Linear
            }
        }
        popExit: Transition {
            NumberAnimation {
                property: "opacity"; from: 1; to: 0
                duration: stack.fading ? stack.fadeDuration : 200
                easing.type: stack.fading ? Easing.InOutQuad : Easing.Linear
            }
        }
    }

    Connections {
        target: Navigator
        function onPushRequested(id, url, props, transition) {
            stack.focusHistory.push(stack.rememberFocus())
            stack.transitionHistory.push(transition)
            stack.fading = transition === "fade"
            stack.push(url, props, stack.transitionFor(transition))
            stack.focusCurrent()
        }
        function onReplaceRequested(id, url, props, transition) {
            if (stack.depth === 0)
                stack.push(url, props, StackView.Immediate)
            else {
                if (stack.transitionHistory.length > 0)
                    stack.transitionHistory[stack.transitionHistory.length - 1] = "default"
                stack.replace(stack.currentItem, url, props,
                              transition === "none" ? StackView.Immediate : StackView.ReplaceTransition)
            }
            stack.focusCurrent()
        }
        function onPopRequested(count) {
            let previous = null
            for (let i = 0; i < count && stack.depth > 1; ++i) {
                const last = i === count - 1
                const came = stack.transitionHistory.pop()
                stack.fading = last && came === "fade"
                stack.pop(last ? StackView.PopTransition : StackView.Immediate)
                previous = stack.focusHistory.pop()
            }
            stack.restoreFocus(previous)
        }
        function onClearRequested() {
            stack.focusHistory = []
            stack.transitionHistory = []
            stack.clear(StackView.Immediate)
        }
    }

    // Back: the shown screen first closes what it has open (the drawer, a selection); otherwise
    // the screen itself closes. Escape and Backspace come here when the focused control leaves them.
    function goBack() {
        const screen = stack.currentItem
        if (screen && typeof screen.handleBack === "function" && screen.handleBack())
            return
        Navigator.pop()
    }
    Shortcut {
        sequences: ["Alt+Left", "Back"]
        onActivated: window.goBack()
    }

    // The control that takes the keyboard is scrolled into view; one that is hidden gives it up.
    onActiveFocusItemChanged: {
        KeyboardFocus.reveal(activeFocusItem)
        Qt.callLater(stack.keepFocusShown)
    }
    Connections {
        target: window.activeFocusItem
        ignoreUnknownSignals: true
        function onVisibleChanged() { Qt.callLater(stack.keepFocusShown) }
    }
    Connections {
        target: stack.currentItem
        ignoreUnknownSignals: true
        function onFocusSettlingChanged() { Qt.callLater(stack.keepFocusShown) }
    }

    // The snack-bar and dialog views are built the first time they are needed, so the window's
    // first frame does not wait for them. They are named by file, not as types, so that even
    // their QML (and the controls they use) is only loaded then.
    // A screen with a bar along its bottom edge (the main shell's tabs) says how tall it is in
    // `bottomInset`; snack bars show above it, never over its labels.
    Loader {
        id: snackBars
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: stack.currentItem && stack.currentItem.bottomInset > 0 ? stack.currentItem.bottomInset : 0
        z: 1000
        active: false
        source: "SnackBarHost.qml"
        Connections {
            target: Messenger
            enabled: !snackBars.active
            function onSnackBarRequested(id, text, color, durationMs, actionLabel, style) {
                snackBars.active = true
                snackBars.item.show(id, text, color, durationMs, actionLabel, style)
            }
        }
    }

    Loader {
        id: dialogs
        anchors.fill: parent
        z: 1001
        active: false
        source: "DialogHost.qml"
        Connections {
            target: Messenger
            enabled: !dialogs.active
            function onDialogRequested(id, title, text, actions, dismissible, style) {
                dialogs.active = true
                dialogs.item.show(id, title, text, actions, dismissible, style)
            }
        }
    }

    // The forced-update dialog, built only when an update is required; nothing closes it.
    Loader {
        id: forceUpdate
        anchors.fill: parent
        z: 1002
        active: AppUpdateService.dialogShown
        source: "ForceUpdateDialog.qml"
    }

    Component.onCompleted: Navigator.attach()
    Component.onDestruction: Navigator.detach()
}
