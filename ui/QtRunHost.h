// The run engine's view of the desktop: message boxes, the beep, the hourglass, the output
// directory dialog and the progress window.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <string>
#include <vector>

#include "run/RunHost.h"
#include "ui/ScreenUpdates.h"
#include "ui/frmWPM.h"

class QWidget;

namespace tarnwick::ui {

class Dialogs;

class QtRunHost : public run::RunHost {
 public:
  // `owner` is the main window: the parent of every box and of the progress window.
  QtRunHost(Dialogs& dialogs, QWidget* owner);
  ~QtRunHost() override;

  bool AskYesNo(const std::string& text) override;
  void ShowMessage(const std::string& text, run::MessageIcon icon) override;
  void Beep() override;
  void SetBusy(bool busy) override;
  std::string PickOutputDirectory(const std::string& lastDir) override;
  void OpenProgress(const std::string& caption) override;
  void CloseProgress() override;
  void ProgressBeginFile(const std::string& fileLine, const std::string& countLine) override;
  void ProgressCountLine(const std::string& countLine) override;
  void ProgressPercent(int percent, const std::string& text) override;
  void ProgressFinishFile() override;
  void FailureRecorded(const std::string& text) override;

  // The progress window while a run has it open.
  frmWPM* Progress() const { return progress_; }

  // The shortest time between two repaints of the count line while a file is processed. A WRD
  // file can change its count a million times; a person reads a few changes a second, and a
  // repaint for each change would make the run a hundred times slower than the batch front end.
  static constexpr int kCountLineIntervalMs = 100;

 private:
  // Shows the count line that is waiting, if one is.
  void ShowPendingCountLine();
  // After a message box or question: the windows it covered are drawn again at once, so that
  // none of its pieces stays on them while the run goes on.
  void RedrawAfterBox();
  // Every failure of the run for the details of the last one's box.
  QString FailureDetails() const;

  Dialogs& dialogs_;
  QWidget* owner_;
  QPointer<frmWPM> progress_;
  bool busy_ = false;
  ScreenUpdates screen_;
  // Count lines within a file are coalesced: the newest one waits here until its time comes, or
  // until the file is finished. A count line outside a file (the final count) is shown at once.
  bool inFile_ = false;
  // The run's failures so far, in order, for the details of the box that tells the last one.
  std::vector<std::string> failures_;
  int failureCount_ = 0;
  bool countLinePending_ = false;
  std::string pendingCountLine_;
  QElapsedTimer countLineShown_;
  unsigned countLinesWaited_ = 0;
};

}  // namespace tarnwick::ui
