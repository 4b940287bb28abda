// Keeps the windows drawn on a real display while a run keeps the thread from the event loop:
// waits until a new window is exposed, and lets paint and expose events through at a bounded
// rate, never user input.
#pragma once

#include <QElapsedTimer>

class QWidget;

namespace tarnwick::ui {

class ScreenUpdates {
 public:
  // The shortest time between two passes of the window system's events during a run: often
  // enough that an uncovered window is redrawn before a person notices, rarely enough to cost
  // the run nothing.
  static constexpr int kIntervalMs = 40;

  // Lets through what the window system has sent and the windows have asked for (exposures,
  // geometry changes, paints), leaving keys, mouse buttons and close requests queued until the
  // run is over, so that nothing a user does can reach the program in the middle of a run.
  static void Flush();

  // Waits, at most `timeoutMs`, until the window system has exposed the window of `widget` (on
  // X11 and Wayland a window shown a moment ago is not yet on the screen, and whatever it paints
  // until then is lost), then lets its first paint through. False when it was not exposed in time.
  static bool WaitUntilExposed(QWidget* widget, int timeoutMs = 3000);

  // Flush(), unless the last pass was less than kIntervalMs ago. Costs one clock reading
  // otherwise, so it may be called for every progress call of a run.
  void Tick() {
    if (!last_.isValid() || last_.elapsed() >= kIntervalMs) {
      Flush();
      last_.start();
    }
  }

 private:
  QElapsedTimer last_;
};

}  // namespace tarnwick::ui
