#include "ui/Layout.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace tarnwick::ui {

namespace {

QScreen* ScreenOf(const QWidget* widget) {
  QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

QString FirstInstalled(const QStringList& families) {
  for (const QString& family : families) {
    if (QFontDatabase::hasFamily(family)) return family;
  }
  return {};
}

}  // namespace

QFont ChooseWindowFont() {
  // The proportional gothic first: its half-width katakana are as narrow as the captions expect.
  const QString family = FirstInstalled({"IPAPGothic", "IPAGothic", "Noto Sans CJK JP",
                                         "Source Han Sans JP", "VL PGothic", "VL Gothic",
                                         "TakaoPGothic", "TakaoGothic"});
  QFont font = QApplication::font();
  if (!family.isEmpty()) font.setFamily(family);
  font.setPointSizeF(kDesignPoints);
  return font;
}

QString ChooseMinchoFamily() {
  return FirstInstalled({"IPAPMincho", "IPAMincho", "Noto Serif CJK JP", "Source Han Serif JP",
                         "TakaoPMincho", "TakaoMincho"});
}

double ScaleFactor(const QWidget* widget) {
  const QFont font = widget->font();
  double points = font.pointSizeF();
  if (points <= 0) {
    // A font given in pixels: its size in points on this screen.
    points = font.pixelSize() * 72.0 / ScreenOf(widget)->logicalDotsPerInchY();
  }
  return points / kDesignPoints;
}

Twips::Twips(const QWidget* widget) {
  const QScreen* screen = ScreenOf(widget);
  dpiX_ = screen->logicalDotsPerInchX();
  dpiY_ = screen->logicalDotsPerInchY();
}

int Twips::X(double twips) const { return static_cast<int>(std::lround(twips * dpiX_ / 1440.0)); }

int Twips::Y(double twips) const { return static_cast<int>(std::lround(twips * dpiY_ / 1440.0)); }

QRect Twips::Rect(double left, double top, double width, double height) const {
  return QRect(X(left), Y(top), X(width), Y(height));
}

void AutoSize(QLabel* label) { label->resize(label->sizeHint()); }

void PlaceLabel(QLabel* label, const Twips& twips, double left, double top) {
  AutoSize(label);
  label->move(twips.X(left), twips.Y(top));
}

void SetClientSize(QWidget* window, const Twips& twips, double width, double height) {
  window->setFixedSize(twips.X(width), twips.Y(height));
}

namespace {

void Centre(QWidget* window) {
  const QRect screen = ScreenOf(window)->geometry();
  const QSize outer = window->frameGeometry().size();
  window->move(screen.x() + screen.width() / 2 - outer.width() / 2,
               screen.y() + screen.height() / 2 - outer.height() / 2);
}

// Before a window is first shown its frame is unknown and its outer size is taken to be the
// client size; once it is shown the frame is known, and the window is centred once more.
class CentreWhenShown : public QObject {
 public:
  explicit CentreWhenShown(QWidget* window) : QObject(window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* window = static_cast<QWidget*>(watched);
      window->removeEventFilter(this);
      Centre(window);
      deleteLater();
    }
    return false;
  }
};

}  // namespace

void CentreOnScreen(QWidget* window) {
  Centre(window);
  if (!window->isVisible()) new CentreWhenShown(window);
}

BusyPointer::BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }

BusyPointer::~BusyPointer() { QApplication::restoreOverrideCursor(); }

}  // namespace tarnwick::ui
