#include "ui/FixedSize.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace tarnwick::ui {

namespace {

constexpr Qt::WindowStates kScreenStates = Qt::WindowMaximized | Qt::WindowFullScreen;
constexpr const char* kWatched = "tarnwick-fixed-size-watched";

bool FixedSize(const QWidget* widget) {
  return widget->minimumSize() == widget->maximumSize() && !widget->minimumSize().isEmpty();
}

// Qt holds a configured size to the window's bounds, and so draws the window smaller than the
// state the compositor configured, which the compositor takes for a protocol error. Without an
// upper bound the compositor's size is taken; the widget keeps its own bounds, so its layout
// never grows. A widget sets the window's bounds again whenever it sets its own (a message box
// does each time it is shown), and the window's bound goes again at once, before the next
// configure can be answered.
void Unbound(QWidget* widget) {
  QWindow* window = widget->windowHandle();
  if (window == nullptr || !FixedSize(widget)) return;
  constexpr int kUnbounded = QWIDGETSIZE_MAX;
  if (window->maximumWidth() != kUnbounded || window->maximumHeight() != kUnbounded)
    window->setMaximumSize(QSize(kUnbounded, kUnbounded));
}

void Watch(QWidget* widget) {
  QWindow* window = widget->windowHandle();
  if (window == nullptr || window->property(kWatched).toBool()) return;
  window->setProperty(kWatched, true);
  const QPointer<QWidget> watched(widget);
  const auto unbound = [watched] {
    if (watched != nullptr) Unbound(watched);
  };
  QObject::connect(window, &QWindow::maximumWidthChanged, widget, unbound);
  QObject::connect(window, &QWindow::maximumHeightChanged, widget, unbound);
}

class FixedSizeKeeper : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    // The events after which a widget may have set its bounds again: a message box sets them
    // each time it is shown and each time its layout is redone.
    if (type != QEvent::Show && type != QEvent::LayoutRequest && type != QEvent::Resize &&
        type != QEvent::WindowStateChange && type != QEvent::WindowActivate)
      return false;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (!widget->isWindow() || widget->windowHandle() == nullptr) return false;
    Watch(widget);
    Unbound(widget);
    // Once the widget has handled the event itself, and once a configured state is answered:
    // the compositor has the window's own size when it makes it a normal window again. The
    // window never resizes itself meanwhile, since any size but the configured one would be the
    // error again.
    QTimer::singleShot(0, widget, [widget = QPointer<QWidget>(widget)] {
      if (widget == nullptr) return;
      Unbound(widget);
      QWindow* window = widget->windowHandle();
      if (window != nullptr && FixedSize(widget) && (window->windowStates() & kScreenStates))
        window->setWindowStates(window->windowStates() & ~kScreenStates);
    });
    return false;
  }
};

}  // namespace

void KeepFixedSizes() {
  static FixedSizeKeeper* keeper = nullptr;
  if (keeper != nullptr || !QGuiApplication::platformName().startsWith("wayland")) return;
  keeper = new FixedSizeKeeper;
  keeper->setParent(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(keeper);
}

}  // namespace tarnwick::ui
