// frmWP: the main window, with the three run buttons and the flow of a run from the Open dialog
// to the summary.
#pragma once

#include <QWidget>

#include "fs/FileSystem.h"
#include "run/RunContext.h"
#include "ui/Dialogs.h"
#include "ui/QtRunHost.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace tarnwick::app {

class frmWP : public QWidget {
  Q_OBJECT

 public:
  explicit frmWP(ui::Dialogs& dialogs, fs::FileSystem& fs = fs::PosixFileSystemInstance(),
                 QWidget* parent = nullptr);

  // The Open dialog of the job of frame m (1 WRD fix, 2 line-break change, 3 header creation),
  // without its starting directory.
  static ui::OpenRequest OpenRequestFor(int m);

  const run::RunState& State() const { return state_; }
  ui::QtRunHost& Host() { return host_; }

  QGroupBox* Frame1[3];
  QLabel* Label1[3];
  QPushButton* Command1;
  QPushButton* Command2;
  QPushButton* Command3;
  QPushButton* Command4;
  QPushButton* Command5;
  QCheckBox* Check1;

 public slots:
  void Command1_Click() { RunOperation(1); }
  void Command2_Click() { RunOperation(2); }
  void Command3_Click() { RunOperation(3); }
  void Command4_Click();
  void Command5_Click();

 private:
  void Form_Load();
  // One run of the job of frame m, from the Open dialog to the summary.
  void RunOperation(int m);

  ui::Dialogs& dialogs_;
  fs::FileSystem& fs_;
  ui::QtRunHost host_;
  run::RunState state_;
};

}  // namespace tarnwick::app
