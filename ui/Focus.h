// The keyboard focus on the window a person works in, with and without a window manager.
#pragma once

namespace tarnwick::ui {

// Without a window manager (a kiosk, some remote desktops) nobody gives a window that appears the
// keyboard focus, and when the focused window goes, the X server hands the focus to the root
// window: Tab and the access keys then reach no window until a click. From this call on, every
// window and dialog of the program is given the focus when it is shown, and when one goes, the
// window that is active now (the next modal one, or the one it belonged to) gets it back. With a
// window manager this asks for what the manager does anyway.
void KeepKeyboardFocus();

}  // namespace tarnwick::ui
