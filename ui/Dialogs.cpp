#include "ui/Dialogs.h"

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include "run/Interrupt.h"
#include "text/DisplayName.h"
#include "ui/Drives.h"
#include "ui/Layout.h"
#include "ui/OpenDialog.h"
#include "ui/frmDir.h"

namespace tarnwick::ui {

OpenAnswer::OpenAnswer(const QString& directoryText, const QStringList& nameTexts)
    : directory(directoryText.toUtf8()) {
  for (const QString& name : nameTexts) names << name.toUtf8();
}

namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString ShownName(const QByteArray& name) {
  return FromUtf8(text::DisplayName(std::string_view(name.constData(), name.size())));
}

QString ShownPath(const QByteArray& path) {
  return FromUtf8(text::DisplayPath(std::string_view(path.constData(), path.size())));
}

QString ShownMessage(const std::string& text) { return FromUtf8(text::DisplayMessage(text)); }

QByteArray CleanPath(const QByteArray& path) {
  const bool absolute = path.startsWith('/');
  QByteArrayList parts;
  for (const QByteArray& part : path.split('/')) {
    if (part.isEmpty() || part == ".") continue;
    if (part == ".." && !parts.isEmpty() && parts.back() != "..") {
      parts.removeLast();
    } else if (part != ".." || !absolute) {
      parts << part;
    }
  }
  const QByteArray joined = parts.join('/');
  if (absolute) return '/' + joined;
  return joined.isEmpty() ? QByteArray(".") : joined;
}

void FitScreen(QWidget& window) {
  // At a high resolution (twice the pixels for every point) the file dialog's own size, made for
  // its many controls, can be wider than the screen; it is never made larger than nine tenths of
  // the screen, nor smaller than its controls allow.
  const QScreen* screen =
      window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
  const QSize room = screen->availableGeometry().size() * 9 / 10;
  window.ensurePolished();
  // On a small screen at a large scale (1024 by 768 pixels at three times the scale is 341 by 256
  // points) even its controls need more room than there is: they are drawn in a smaller font,
  // as the program's own windows are there.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const QSize least = window.minimumSizeHint();
    if (least.width() <= room.width() && least.height() <= room.height()) break;
    const double factor = std::min(static_cast<double>(room.width()) / least.width(),
                                   static_cast<double>(room.height()) / least.height());
    window.setFont(Shrunk(window.font(), factor));
    window.ensurePolished();
  }
  // What is left too wide then are its lists to choose from, as wide as their longest entry: they
  // cut their entries instead.
  if (window.minimumSizeHint().width() > room.width()) {
    for (QComboBox* box : window.findChildren<QComboBox*>()) {
      box->setMinimumWidth(box->fontMetrics().averageCharWidth() * 12);
    }
    if (window.layout() != nullptr) window.layout()->activate();
  }
  const QSize wanted = window.size().isValid() && window.testAttribute(Qt::WA_Resized)
                           ? window.size()
                           : window.sizeHint();
  window.resize(wanted.boundedTo(room).expandedTo(window.minimumSizeHint()));
}

std::optional<OpenAnswer> QtDialogs::GetOpenFiles(QWidget* parent, const OpenRequest& request) {
  OpenDialog dialog(parent, request, fs_);
  FitScreen(dialog);
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  OpenAnswer answer = dialog.Answer();
  if (!confirmed || answer.names.isEmpty()) return std::nullopt;
  return answer;
}

namespace {

// A screen too narrow for the box's longest line at its scale (1024 pixels at three times the
// scale are 341 points): the box's font is made just small enough to keep every line whole,
// as far as the room WidenForTitle gives the text allows.
void FitLinesToScreen(QMessageBox& box) {
  const QScreen* screen = box.screen() != nullptr ? box.screen() : QGuiApplication::primaryScreen();
  // The box's margins, its icon and a little space: what the text's row cannot use.
  const int room = screen->availableGeometry().width() * 3 / 4 - 6 * box.fontMetrics().height();
  int widest = 0;
  for (const QString& line : box.text().split('\n'))
    widest = std::max(widest, box.fontMetrics().horizontalAdvance(line));
  if (widest <= room || room <= 0) return;
  box.setFont(Shrunk(box.font(), double(room) / widest));
}

}  // namespace

void WidenForTitle(QMessageBox& box) {
  // A message box sizes itself to its text and buttons, and a short text leaves too little room
  // for the title ("Tarnwick ... Windows"). A long line it breaks where the screen is narrow (a
  // high resolution makes every screen narrow for the box), and Japanese text breaks between any
  // two characters, in the middle of a phrase ("変更し" / "てあります。"). Its layout is a grid
  // that it resizes itself to; a row of empty space as wide as the title, and one under the text
  // as wide as its longest line, keep it from growing narrower than that.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  const QMargins margins = grid->contentsMargins();
  const QScreen* screen = box.screen() != nullptr ? box.screen() : QGuiApplication::primaryScreen();
  // Never wider than the screen, where the box would break the lines all the same.
  const int room = screen->availableGeometry().width() - margins.left() - margins.right();
  const int row = grid->rowCount();
  grid->addItem(
      new QSpacerItem(std::min(room, TitleBarWidth(&box) - margins.left() - margins.right()), 0,
                      QSizePolicy::Minimum, QSizePolicy::Fixed),
      row, 0, 1, grid->columnCount());
  auto* label = box.findChild<QLabel*>("qt_msgbox_label");
  const int at = label != nullptr ? grid->indexOf(label) : -1;
  if (at < 0) return;
  int labelRow = 0;
  int column = 0;
  int rows = 0;
  int columns = 0;
  grid->getItemPosition(at, &labelRow, &column, &rows, &columns);
  const QFontMetrics metrics(label->font());
  int text = 0;
  for (const QString& line : box.text().split('\n')) {
    text = std::max(text, metrics.horizontalAdvance(line));
  }
  text += 2 * label->margin() + label->contentsMargins().left() + label->contentsMargins().right() +
          metrics.averageCharWidth();
  grid->addItem(
      new QSpacerItem(std::min(room * 3 / 4, text), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
      row + 1, column, 1, columns);
}

void CloseOnSignal(QDialog& dialog, int answer) {
  // The signal handler only notes the signal; the event loop of the dialog looks for it.
  auto* watch = new QTimer(&dialog);
  watch->setInterval(100);
  QObject::connect(watch, &QTimer::timeout, &dialog, [&dialog, answer] {
    if (run::PendingInterrupt() != 0 && dialog.isVisible()) dialog.done(answer);
  });
  watch->start();
}

QMessageBox::StandardButton QtDialogs::Message(QWidget* parent, const MessageRequest& request) {
  QMessageBox box(request.icon, request.title, request.text, request.buttons, parent);
  box.setDefaultButton(request.defaultButton);
  if (!request.details.isEmpty()) box.setDetailedText(request.details);
  FitLinesToScreen(box);
  WidenForTitle(box);
  CloseOnSignal(box, request.buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QByteArray QtDialogs::PickDirectory(QWidget* parent, const QByteArray& lastDir) {
  frmDir dialog(*this, lastDir, MountedRoots(), fs_, parent);
  CloseOnSignal(dialog, QDialog::Rejected);
  dialog.exec();
  return dialog.OutputDir();
}

void QtDialogs::Beep() { QApplication::beep(); }

}  // namespace tarnwick::ui
