#include "ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QTimer>

#include "run/Interrupt.h"
#include "ui/Drives.h"
#include "ui/Layout.h"
#include "ui/OpenDialog.h"
#include "ui/frmDir.h"

namespace tarnwick::ui {

QFileDialog* CreateOpenDialog(QWidget* parent, const OpenRequest& request) {
  return new OpenDialog(parent, request);
}

OpenAnswer AnswerOf(const QStringList& selectedFiles) {
  OpenAnswer answer;
  if (selectedFiles.isEmpty()) return answer;
  answer.directory = QFileInfo(selectedFiles.front()).absolutePath();
  for (const QString& path : selectedFiles) {
    const QFileInfo info(path);
    answer.names << (info.absolutePath() == answer.directory ? info.fileName()
                                                             : info.absoluteFilePath());
  }
  return answer;
}

std::optional<OpenAnswer> QtDialogs::GetOpenFiles(QWidget* parent, const OpenRequest& request) {
  OpenDialog dialog(parent, request);
  const bool confirmed = dialog.exec() == QDialog::Accepted;
  OpenAnswer answer = dialog.Answer();
  if (!confirmed || answer.names.isEmpty()) return std::nullopt;
  return answer;
}

void WidenForTitle(QMessageBox& box) {
  // A message box sizes itself to its text and buttons, and a short text leaves too little room
  // for the title ("Tarnwick ... Windows"). Its layout is a grid that it resizes itself to; a row
  // of empty space as wide as the title needs keeps it from growing narrower than that.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  const QMargins margins = grid->contentsMargins();
  const int width = TitleBarWidth(&box) - margins.left() - margins.right();
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                grid->rowCount(), 0, 1, grid->columnCount());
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
  WidenForTitle(box);
  CloseOnSignal(box, request.buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString QtDialogs::PickDirectory(QWidget* parent, const QString& lastDir) {
  frmDir dialog(*this, lastDir, MountedRoots(), parent);
  CloseOnSignal(dialog, QDialog::Rejected);
  dialog.exec();
  return dialog.OutputDir();
}

void QtDialogs::Beep() { QApplication::beep(); }

}  // namespace tarnwick::ui
