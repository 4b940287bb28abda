#include "ui/QtRunHost.h"

#include <QApplication>
#include <QFile>

#include "ui/Dialogs.h"
#include "ui/frmWPM.h"

namespace tarnwick::ui {

namespace {

QMessageBox::Icon IconOf(run::MessageIcon icon) {
  switch (icon) {
    case run::MessageIcon::Stop: return QMessageBox::Critical;
    case run::MessageIcon::Exclamation: return QMessageBox::Warning;
    case run::MessageIcon::Question: return QMessageBox::Question;
    case run::MessageIcon::Information: return QMessageBox::Information;
    case run::MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

QString FromCore(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

QtRunHost::QtRunHost(Dialogs& dialogs, QWidget* owner) : dialogs_(dialogs), owner_(owner) {}

QtRunHost::~QtRunHost() {
  CloseProgress();
  SetBusy(false);
}

bool QtRunHost::AskYesNo(const std::string& text) {
  MessageRequest request;
  request.text = FromCore(text);
  request.icon = QMessageBox::Question;
  request.buttons = QMessageBox::Yes | QMessageBox::No;
  request.defaultButton = QMessageBox::Yes;
  return dialogs_.Message(owner_, request) == QMessageBox::Yes;
}

void QtRunHost::ShowMessage(const std::string& text, run::MessageIcon icon) {
  MessageRequest request;
  request.text = FromCore(text);
  request.icon = IconOf(icon);
  dialogs_.Message(owner_, request);
}

void QtRunHost::Beep() { dialogs_.Beep(); }

void QtRunHost::SetBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

std::string QtRunHost::PickOutputDirectory(const std::string& lastDir) {
  const QString answer = dialogs_.PickDirectory(owner_, QFile::decodeName(lastDir.c_str()));
  return QFile::encodeName(answer).toStdString();
}

void QtRunHost::OpenProgress(const std::string& caption) {
  CloseProgress();
  progress_ = new frmWPM(owner_);
  progress_->show();
  if (!caption.empty()) progress_->setWindowTitle(FromCore(caption));
  progress_->repaint();
  // The main window stays drawn while the run keeps the thread from the event loop.
  if (owner_ != nullptr) owner_->repaint();
}

void QtRunHost::CloseProgress() {
  if (progress_ == nullptr) return;
  progress_->CloseForGood();
  delete progress_;
}

void QtRunHost::ProgressBeginFile(const std::string& fileLine, const std::string& countLine) {
  if (progress_ != nullptr) progress_->ProgressBeginFile(FromCore(fileLine), FromCore(countLine));
}

void QtRunHost::ProgressCountLine(const std::string& countLine) {
  if (progress_ != nullptr) progress_->ProgressCountLine(FromCore(countLine));
}

void QtRunHost::ProgressPercent(int percent, const std::string& text) {
  if (progress_ != nullptr) progress_->ProgressPercent(percent, FromCore(text));
}

void QtRunHost::ProgressFinishFile() {
  if (progress_ != nullptr) progress_->ProgressFinishFile();
}

}  // namespace tarnwick::ui
