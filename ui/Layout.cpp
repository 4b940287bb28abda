#include "ui/Layout.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QRawFont>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace tarnwick::ui {

namespace {

QScreen* ScreenOf(const QWidget* widget) {
  QScreen* screen = widget != nullptr ? widget->screen() : nullptr;
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

quint16 Word(const QByteArray& bytes, qsizetype at) {
  if (at < 0 || at + 2 > bytes.size()) return 0;
  return static_cast<quint16>((static_cast<quint8>(bytes[at]) << 8) |
                              static_cast<quint8>(bytes[at + 1]));
}

// The family names a font file gives itself, in every language it lists them in: the records
// of its "name" table for the family (1) and the typographic family (16).
QStringList OwnFamilyNames(const QFont& font) {
  const QByteArray table = QRawFont::fromFont(font).fontTable("name");
  const quint16 count = Word(table, 2);
  const quint16 strings = Word(table, 4);
  QStringList names;
  for (quint16 i = 0; i < count; ++i) {
    const qsizetype record = 6 + qsizetype{i} * 12;
    const quint16 platform = Word(table, record);
    const quint16 nameId = Word(table, record + 6);
    const quint16 length = Word(table, record + 8);
    const qsizetype offset = qsizetype{strings} + Word(table, record + 10);
    if ((nameId != 1 && nameId != 16) || offset + length > table.size()) continue;
    const QByteArray raw = table.mid(offset, length);
    if (platform == 1) {
      names << QString::fromLatin1(raw);  // Macintosh names; only their ASCII ones matter here
      continue;
    }
    QString name;  // Unicode and Windows names are UTF-16, big-endian
    for (qsizetype at = 0; at + 1 < raw.size(); at += 2) name += QChar(Word(raw, at));
    names << name;
  }
  return names;
}

// The first of `families` that is installed, under the name this program's font database knows
// it by. That name follows the locale: under ja_JP fontconfig lists IPA P Gothic as
// "IPA Pゴシック", and asking the database for "IPAPGothic" then finds nothing. A family asked
// for by any of its names is matched all the same, so the font that answers is asked which names
// it has itself; a font that only stands in for a missing family does not have that one.
QString FirstInstalled(const QStringList& families) {
  for (const QString& family : families) {
    QFont probe(family);
    probe.setStyleStrategy(QFont::NoFontMerging);
    if (OwnFamilyNames(probe).contains(family, Qt::CaseInsensitive)) {
      return QFontInfo(probe).family();
    }
  }
  return {};
}

}  // namespace

QFont ChooseWindowFont() {
  // The proportional gothic first: its half-width katakana are as narrow as the captions expect.
  const QString family =
      FirstInstalled({"IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "Source Han Sans JP",
                      "VL PGothic", "VL Gothic", "TakaoPGothic", "TakaoGothic"});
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

int FrameBorderTop(const QGroupBox* frame) {
  // Styles differ in where they draw it (through the caption's middle, or below the caption) and
  // do not all say so in the geometry they report: the frame is drawn alone, on nothing, and the
  // first row it paints right of its caption is the border.
  QImage image(frame->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const_cast<QGroupBox*>(frame)->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  const int x = image.width() * 3 / 4;
  for (int y = 0; y < image.height(); ++y) {
    if (qAlpha(image.pixel(x, y)) != 0) return y;
  }
  return 0;
}

double ShrinkToFit(const QWidget* window, QSize client) {
  // A frame's borders and title bar, as window managers commonly draw them.
  const QSize frame(16, 40);
  const QSize room = ScreenOf(window)->availableGeometry().size() - frame;
  if (client.isEmpty() || room.isEmpty()) return 1.0;
  return std::min(
      {1.0, double(room.width()) / client.width(), double(room.height()) / client.height()});
}

QFont Shrunk(QFont font, double factor) {
  font.setPointSizeF(std::max(1.0, std::floor(font.pointSizeF() * factor * 4) / 4));
  return font;
}

void SetClientSize(QWidget* window, const Twips& twips, double width, double height) {
  window->setFixedSize(twips.X(width), twips.Y(height));
}

namespace {

QSize Centre(QWidget* window) {
  const QRect screen = ScreenOf(window)->geometry();
  const QSize outer = window->frameGeometry().size();
  window->move(screen.x() + screen.width() / 2 - outer.width() / 2,
               screen.y() + screen.height() / 2 - outer.height() / 2);
  return outer;
}

// Until a window is on the screen its frame is unknown and its outer size is taken to be its
// client size. On X11 the window manager adds the frame only after the window has been shown,
// and the window then moves (its client area moves down by the title bar). So the window is
// centred again whenever its outer size turns out to differ from the one it was centred by;
// a window the user moves keeps its outer size and stays where the user put it.
class CentreByFrame : public QObject {
 public:
  static constexpr const char* kName = "tarnwick-centre-by-frame";

  CentreByFrame(QWidget* window, QSize centredBy) : QObject(window), centredBy_(centredBy) {
    setObjectName(kName);
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::Move:
      case QEvent::Resize: {
        auto* window = static_cast<QWidget*>(watched);
        if (window->isVisible() && window->frameGeometry().size() != centredBy_) {
          centredBy_ = window->frameGeometry().size();  // before the move, which may come back here
          Centre(window);
        }
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  QSize centredBy_;
};

}  // namespace

void CentreOnScreen(QWidget* window) {
  const QSize outer = Centre(window);
  delete window->findChild<QObject*>(CentreByFrame::kName, Qt::FindDirectChildrenOnly);
  // A Wayland client cannot place its windows: the compositor puts them where it likes. A move
  // there only sets the window's size again, to its own bounds, also while the compositor has it
  // maximized, which the compositor takes for a protocol error.
  if (QGuiApplication::platformName().startsWith("wayland")) return;
  new CentreByFrame(window, window->isVisible() ? outer : QSize());
}

int TitleBarWidth(const QWidget* window) {
  QFont font = window->font();
  font.setBold(true);
  const QFontMetrics metrics(font);
  // A title bar is about a line and a half of its font high; its icon and its three buttons are
  // about that wide each, and a little space separates them from the title.
  const int bar = metrics.height() * 3 / 2;
  return metrics.horizontalAdvance(window->windowTitle()) + 4 * bar +
         4 * metrics.averageCharWidth();
}

BusyPointer::BusyPointer() { QApplication::setOverrideCursor(Qt::WaitCursor); }

BusyPointer::~BusyPointer() { QApplication::restoreOverrideCursor(); }

}  // namespace tarnwick::ui
