#include "ui/ScreenUpdates.h"

#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace tarnwick::ui {

void ScreenUpdates::Flush() {
  // Qt keeps the excluded events queued, in order, for the event loop the run returns to. Socket
  // notifiers are left alone too: nothing the windows need arrives through them.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                  QEventLoop::ExcludeSocketNotifiers);
}

bool ScreenUpdates::WaitUntilExposed(QWidget* widget, int timeoutMs) {
  if (widget == nullptr) return false;
  QWindow* window = widget->window()->windowHandle();
  if (window == nullptr) return false;
  QElapsedTimer waited;
  waited.start();
  Flush();
  while (!window->isExposed()) {
    if (waited.elapsed() >= timeoutMs) return false;
    QThread::msleep(1);
    Flush();
  }
  // The exposure has been handled, and with it the paint it asks for; a paint a widget asked
  // for just before is handled too.
  Flush();
  return true;
}

}  // namespace tarnwick::ui
