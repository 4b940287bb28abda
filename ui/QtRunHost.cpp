#include "ui/QtRunHost.h"

#include <QApplication>

#include "run/FailureLog.h"
#include "ui/Dialogs.h"
#include "ui/frmWPM.h"

namespace tarnwick::ui {

namespace {

QMessageBox::Icon IconOf(run::MessageIcon icon) {
  switch (icon) {
    case run::MessageIcon::Stop:
      return QMessageBox::Critical;
    case run::MessageIcon::Exclamation:
      return QMessageBox::Warning;
    case run::MessageIcon::Question:
      return QMessageBox::Question;
    case run::MessageIcon::Information:
      return QMessageBox::Information;
    case run::MessageIcon::None:
      break;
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
  request.text = ShownMessage(text);
  request.icon = QMessageBox::Question;
  request.buttons = QMessageBox::Yes | QMessageBox::No;
  request.defaultButton = QMessageBox::Yes;
  ShowPendingCountLine();
  const bool yes = dialogs_.Message(owner_, request) == QMessageBox::Yes;
  RedrawAfterBox();
  return yes;
}

void QtRunHost::FailureRecorded(const std::string& text) {
  if (failures_.size() < run::FailureLog::kKept) failures_.push_back(text);
  ++failureCount_;
}

QString QtRunHost::FailureDetails() const {
  QStringList all;
  for (const std::string& failure : failures_) all << FromCore(failure);
  if (failureCount_ > static_cast<int>(failures_.size())) {
    all << QStringLiteral("ほかに%1件の失敗がありました。")
               .arg(failureCount_ - static_cast<int>(failures_.size()));
  }
  return all.join("\n\n");
}

void QtRunHost::ShowMessage(const std::string& text, run::MessageIcon icon) {
  MessageRequest request;
  request.text = ShownMessage(text);
  request.icon = IconOf(icon);
  // The run's last failure, told once its files are done: the box keeps its own text, and every
  // failure of the run, in order, is behind its details button. A run with one failure needs none.
  if (progress_ == nullptr && failureCount_ > 1 && text == failures_.back()) {
    request.details = FailureDetails();
  }
  ShowPendingCountLine();
  dialogs_.Message(owner_, request);
  RedrawAfterBox();
}

void QtRunHost::RedrawAfterBox() {
  // Without a compositor the window system leaves the box's pixels where it was until the
  // windows below paint that place again, and the run will not return to the event loop for
  // them. Its requests reach the display in order: the box is gone before these paints arrive.
  if (progress_ != nullptr) progress_->repaint();
  if (owner_ != nullptr && owner_->isVisible()) owner_->repaint();
  ScreenUpdates::Flush();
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
  return Bytes(dialogs_.PickDirectory(owner_, Bytes(lastDir)));
}

void QtRunHost::OpenProgress(const std::string& caption) {
  CloseProgress();
  failures_.clear();
  failureCount_ = 0;
  progress_ = new frmWPM(owner_);
  progress_->show();
  if (!caption.empty()) progress_->setWindowTitle(FromCore(caption));
  // A window that the window system has not yet put on the screen paints into nothing; the run
  // would never return to the event loop to paint it later.
  ScreenUpdates::WaitUntilExposed(progress_);
  progress_->repaint();
  // The main window stays drawn while the run keeps the thread from the event loop.
  if (owner_ != nullptr) owner_->repaint();
  inFile_ = false;
  countLinePending_ = false;
}

void QtRunHost::CloseProgress() {
  countLinePending_ = false;
  inFile_ = false;
  if (progress_ == nullptr) return;
  progress_->CloseForGood();
  delete progress_;
}

void QtRunHost::ShowPendingCountLine() {
  if (!countLinePending_) return;
  countLinePending_ = false;
  countLineShown_.start();
  if (progress_ != nullptr) progress_->ProgressCountLine(FromCore(pendingCountLine_));
}

void QtRunHost::ProgressBeginFile(const std::string& fileLine, const std::string& countLine) {
  countLinePending_ = false;  // the new file's count line replaces it
  inFile_ = true;
  countLineShown_.start();
  if (progress_ != nullptr)
    progress_->ProgressBeginFile(ShownPath(Bytes(fileLine)), FromCore(countLine));
  screen_.Tick();
}

void QtRunHost::ProgressCountLine(const std::string& countLine) {
  if (!inFile_) {
    countLinePending_ = false;
    countLineShown_.start();
    if (progress_ != nullptr) progress_->ProgressCountLine(FromCore(countLine));
    screen_.Tick();
    return;
  }
  pendingCountLine_ = countLine;
  countLinePending_ = true;
  // A WRD line can hold several exchanges, and a file a million: even reading the clock for
  // each would cost the run a tenth of its time. Every 64th change is soon enough to look.
  if (++countLinesWaited_ % 64 != 0) return;
  if (countLineShown_.elapsed() >= kCountLineIntervalMs) ShowPendingCountLine();
  screen_.Tick();
}

void QtRunHost::ProgressPercent(int percent, const std::string& text) {
  if (progress_ != nullptr) progress_->ProgressPercent(percent, FromCore(text));
  if (countLinePending_ && countLineShown_.elapsed() >= kCountLineIntervalMs) {
    ShowPendingCountLine();
  }
  screen_.Tick();
}

void QtRunHost::ProgressFinishFile() {
  ShowPendingCountLine();  // the file's last count is always shown
  inFile_ = false;
  if (progress_ != nullptr) progress_->ProgressFinishFile();
  screen_.Tick();
}

}  // namespace tarnwick::ui
