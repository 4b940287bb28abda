// Window geometry in twips: every window is designed for a 9.75-point font and scaled to its own.
#pragma once

#include <QFont>
#include <QRect>

class QGroupBox;
class QLabel;
class QWidget;

namespace tarnwick::ui {

// The font size the window layouts were designed for.
inline constexpr double kDesignPoints = 9.75;

// The window font of the program: a Japanese UI font of 9.75 points where one is installed
// (IPA P Gothic, then IPA Gothic, then a few common Japanese families); otherwise the platform's
// default family, still at 9.75 points. The layout factor then stays 1 and only the glyphs differ.
QFont ChooseWindowFont();
// A mincho family for the About box's product name; empty when none is installed.
QString ChooseMinchoFamily();

// k = the widget's font size ÷ 9.75, from the size the font was given in (its pixel size when it
// was given in pixels).
double ScaleFactor(const QWidget* widget);

// Converts twips (1440 to the inch) into the device-independent pixels of the widget's screen, with
// its logical resolution: at 96 dpi 15 twips are one pixel. Fractions are rounded at the end.
class Twips {
 public:
  explicit Twips(const QWidget* widget);
  Twips(double dpiX, double dpiY) : dpiX_(dpiX), dpiY_(dpiY) {}

  int X(double twips) const;
  int Y(double twips) const;
  QRect Rect(double left, double top, double width, double height) const;
  double ToTwipsX(int pixels) const { return pixels * 1440.0 / dpiX_; }
  double ToTwipsY(int pixels) const { return pixels * 1440.0 / dpiY_; }

 private:
  double dpiX_;
  double dpiY_;
};

// A label that sizes itself to its one-line text, at a position in twips.
void PlaceLabel(QLabel* label, const Twips& twips, double left, double top);
// Gives the label its natural size for its current text, keeping its left and top.
void AutoSize(QLabel* label);

// The row of a frame's top border line, as its style draws it, in the frame's coordinates.
int FrameBorderTop(const QGroupBox* frame);

// Sets a window's fixed client size in twips.
void SetClientSize(QWidget* window, const Twips& twips, double width, double height);

// How much smaller than designed a window of `client` size must be to fit its screen with room
// for a window manager's frame: 1 where it fits (any screen at the usual scales), less on a
// small screen at a large scale (1024 by 768 pixels at twice the scale is 512 by 384 points).
double ShrinkToFit(const QWidget* window, QSize client);
// `font` made `factor` as large, down to a quarter point, and never below one point.
QFont Shrunk(QFont font, double factor);

// Centres the window on its screen by its outer size, frame included: left = screen width ÷ 2 −
// outer width ÷ 2, top likewise; once more when the window system adds the frame.
void CentreOnScreen(QWidget* window);

// The width a window needs for its whole title in the title bar, beside the window icon and the
// title bar's buttons, with the window font in bold as title bars commonly use it.
int TitleBarWidth(const QWidget* window);

// The application-wide hourglass for a window's load step; the normal pointer comes back when
// this goes out of scope.
class BusyPointer {
 public:
  BusyPointer();
  ~BusyPointer();
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;
};

}  // namespace tarnwick::ui
