#include "ui/Accessibility.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QFrame>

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

QAccessibleInterface* Accessible(const QString& className, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String("tarnwick::app::frmWP"))
    return new QAccessibleWidget(widget, QAccessible::Window);
  if (className == QLatin1String("tarnwick::ui::frmWPM"))
    return new QAccessibleWidget(widget, QAccessible::Dialog);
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
