#include "ui/Focus.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tarnwick::ui {

namespace {

bool TakesFocus(const QWidget* widget) {
  if (!widget->isWindow()) return false;
  const Qt::WindowType type = widget->windowType();
  return type == Qt::Window || type == Qt::Dialog;
}

// The window that should have the keyboard focus once a window has gone: the modal window on
// top, else the window it belonged to, else the program's main window.
QWidget* NextActive(const QWidget* owner) {
  if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
    return modal;
  }
  if (owner != nullptr && owner->isVisible()) return const_cast<QWidget*>(owner);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowType() == Qt::Window) return widget;
  }
  return nullptr;
}

class FocusKeeper : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show && event->type() != QEvent::Hide) return false;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!TakesFocus(widget) || event->spontaneous()) return false;
    if (event->type() == QEvent::Show) {
      // Qt asks the window system once the window is mapped.
      widget->activateWindow();
      return false;
    }
    // Once the window has left the stack of modal windows; a run that keeps the thread busy
    // lets timers through with the window system's events.
    QPointer<QWidget> owner =
        widget->parentWidget() != nullptr ? widget->parentWidget()->window() : nullptr;
    QTimer::singleShot(0, this, [owner] {
      if (QWidget* next = NextActive(owner)) next->activateWindow();
    });
    return false;
  }
};

}  // namespace

void KeepKeyboardFocus() {
  static FocusKeeper* keeper = nullptr;
  if (keeper != nullptr) return;
  keeper = new FocusKeeper;
  keeper->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(keeper);
}

}  // namespace tarnwick::ui
