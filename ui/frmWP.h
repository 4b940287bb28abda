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
class QUrl;

namespace tarnwick::app {

class frmWP : public QWidget {
  Q_OBJECT

 public:
  // Every file the window's jobs and dialogs reach is reached through `fs`.
  frmWP(ui::Dialogs& dialogs, fs::FileSystem& fs, QWidget* parent = nullptr);

  // The Open dialog of the job of frame m (1 WRD fix, 2 line-break change, 3 header creation),
  // without its starting directory.
  static ui::OpenRequest OpenRequestFor(int m);
  // The bytes of the local file a dropped URL names, taken from its percent-encoded path as a
  // file manager sends it (a name that is not UTF-8 comes as %HH for each byte); empty for what
  // is no local file.
  static QByteArray LocalPathOf(const QUrl& url);

  const run::RunState& State() const { return state_; }
  // How far what lies inside the frames was moved down to stay clear of their top border.
  int FrameContentShift() const { return frameShift_; }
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
  // The rest of a run once its files are chosen, in the dialog or by a drop.
  void RunChosen(int m, const ui::OpenAnswer& answer);
  // A drop's paths, their bytes: the files as themselves, a directory as the files of its tree
  // that the job's first filter lists, as tarnwick-cli -r takes them; dropped files that filter
  // does not list, and a run over a tree, are asked about first.
  void RunDropped(int m, const QByteArrayList& paths);
  // A signal stopped the run or came while one of its boxes waited: `said` goes to standard
  // error, and the program ends with 128 + the signal, as a program the signal ended does.
  [[noreturn]] static void EndBySignal(int signal, const std::string& said);

 protected:
  // Files and directories dropped on an operation's frame or its 実行 button.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int frameShift_ = 0;
  bool running_ = false;      // from the choice of the files to the summary
  bool dropPending_ = false;  // a drop was taken, its run is about to start

  ui::Dialogs& dialogs_;
  fs::FileSystem& fs_;
  ui::QtRunHost host_;
  run::RunState state_;
};

}  // namespace tarnwick::app
