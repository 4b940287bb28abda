// What a screen reader is told about the program's own windows and controls, beyond what Qt's
// widgets tell it themselves.
#pragma once

namespace tarnwick::ui {

// From this call on, the main window is a frame and the progress window a dialog, as the
// window system shows them (a plain widget would be a "filler"), and the progress window's bar
// is a progress bar with its current value in percent.
void InstallAccessibility();

}  // namespace tarnwick::ui
