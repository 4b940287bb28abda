// The run engine's view of the desktop: message boxes, the beep, the hourglass, the output
// directory dialog and the progress window.
#pragma once

#include <QPointer>

#include "run/RunHost.h"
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

  // The progress window while a run has it open.
  frmWPM* Progress() const { return progress_; }

 private:
  Dialogs& dialogs_;
  QWidget* owner_;
  QPointer<frmWPM> progress_;
  bool busy_ = false;
};

}  // namespace tarnwick::ui
