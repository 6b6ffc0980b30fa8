#pragma once

// A screen reader's press action on any of the app's buttons (every Qt Quick Controls button,
// stock or the app's own) does what a click does: a checkable button changes its state and
// reports it, then the button reports the click. Disabled or hidden buttons ignore it, as they
// ignore the pointer. Qt Quick leaves the action unanswered on a control whose `Accessible`
// properties are set, which every button of the app has, so no QML handler is needed for it.
namespace AccessiblePress {
// From now on, for every button asked about by an assistive technology (once per process; later
// calls do nothing).
void install();
}
