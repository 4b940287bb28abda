// Windows of a fixed size on Wayland, where the compositor may still ask them to fill the screen.
#pragma once

namespace tarnwick::ui {

// On Wayland a compositor may maximize any window, or make it fill the screen, whatever sizes
// the window allows (weston's key, a title bar's double click), and a window that then keeps its
// size is ended by the compositor with a protocol error. From this call on, a window or dialog
// of a fixed size accepts the compositor's size for that moment, its controls staying where
// they are, and asks at once to be a normal window again, which gives it back its own size.
// Elsewhere (X11, offscreen) this does nothing: there the window manager keeps the size.
void KeepFixedSizes();

}  // namespace tarnwick::ui
