#include "ui/Accessibility.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QKeySequence>
#include <QPushButton>

#include "ui/frmWPM.h"

namespace tarnwick::ui {

namespace {

// The two-colour bar of the progress window: a frame with a fill and two labels inside, which
// Qt alone would present as a frame holding two texts.
class ProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  ProgressBarAccessible(QWidget* bar, const frmWPM* window)
      : QAccessibleWidget(bar, QAccessible::ProgressBar), window_(window) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Value) return QString::number(window_->Percent()) + '%';
    return QAccessibleWidget::text(type);
  }
  // The fill and the percent text are the bar itself, not controls of their own.
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }

  QVariant currentValue() const override { return window_->Percent(); }
  void setCurrentValue(const QVariant&) override {}  // the run alone moves it
  QVariant maximumValue() const override { return 100; }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

 private:
  const frmWPM* window_;
};

// A push button of a window that is no dialog (the main window's buttons are auto-default, so
// that Enter presses the one that has the focus). Qt makes such a button the default one once it
// has the focus, and then tells a screen reader "Enter" as its key in place of its access key;
// but Enter presses only the button that has the focus, as Space does, while the access key (its
// own, or that of the frame it is the control of: Alt+W for the first 実行) reaches it from
// anywhere in the window. So the access key is told, whether the button has the focus or not,
// and the button is no default button to the reader. The rest is what Qt tells of any button.
class WindowButtonAccessible : public QAccessibleWidget {
 public:
  explicit WindowButtonAccessible(QPushButton* button)
      : QAccessibleWidget(button, QAccessible::Button) {
    addControllingSignal(QStringLiteral("clicked(bool)"));
  }

  QString text(QAccessible::Text type) const override {
    switch (type) {
      case QAccessible::Name:
        if (!Button()->accessibleName().isEmpty()) return Button()->accessibleName();
        return QString(Button()->text()).remove(QLatin1Char('&'));
      case QAccessible::Accelerator:
        return AccessKey();
      default:
        return QAccessibleWidget::text(type);
    }
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.pressed = Button()->isDown();
    return state;
  }

  QStringList actionNames() const override {
    return QStringList(pressAction()) + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (!Button()->isEnabled()) return;
    // Later, from the event loop: the reader's call returns at once, also when the press starts
    // a run that keeps the program busy until its summary.
    if (action == pressAction()) {
      Button()->animateClick();
      return;
    }
    QAccessibleWidget::doAction(action);
  }
  QStringList keyBindingsForAction(const QString& action) const override {
    // Only the button's own access key presses it; a frame's moves the focus to it.
    if (action == pressAction()) {
      const QKeySequence own = Button()->shortcut();
      return own.isEmpty() ? QStringList() : QStringList(own.toString(QKeySequence::NativeText));
    }
    return QAccessibleWidget::keyBindingsForAction(action);
  }

 private:
  QPushButton* Button() const { return static_cast<QPushButton*>(widget()); }

  QString AccessKey() const {
    QKeySequence key = QKeySequence::mnemonic(Button()->text());
    if (key.isEmpty()) {
      // A frame's access key moves the focus to its control.
      if (const auto* frame = qobject_cast<const QGroupBox*>(Button()->parentWidget()))
        key = QKeySequence::mnemonic(frame->title());
    }
    return key.toString(QKeySequence::NativeText);
  }
};

QAccessibleInterface* Accessible(const QString& className, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String("tarnwick::app::frmWP"))
    return new QAccessibleWidget(widget, QAccessible::Window);
  if (className == QLatin1String("tarnwick::ui::frmWPM"))
    return new QAccessibleWidget(widget, QAccessible::Dialog);
  if (className == QLatin1String("QPushButton")) {
    // In a dialog the default button is pressed by Enter from any control: Qt's word is right.
    auto* button = static_cast<QPushButton*>(widget);
    if (qobject_cast<QDialog*>(button->window()) != nullptr) return nullptr;
    return new WindowButtonAccessible(button);
  }
  if (className == QLatin1String("QFrame")) {
    const auto* window = qobject_cast<const frmWPM*>(widget->parentWidget());
    if (window != nullptr && window->Picture3 == widget)
      return new ProgressBarAccessible(widget, window);
  }
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(Accessible);
}

}  // namespace tarnwick::ui
