// frmDir: the output directory dialog of the header-file operation, with a directory list and a
// drive list of the mounted roots.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace tarnwick::ui {

class Dialogs;
class TreeRows;

class frmDir : public QDialog {
  Q_OBJECT

 public:
  // `lastDir` picks the drive to start on; `roots` are the drives, "/" first.
  frmDir(Dialogs& dialogs, const QString& lastDir, const QStringList& roots,
         QWidget* parent = nullptr);

  // The directory open in the list when OK was chosen, its case kept; empty when cancelled.
  QString OutputDir() const { return outputDir_; }
  // The directory open in the list (not merely highlighted).
  QString Dir1Path() const { return path_; }

  QLabel* Label1[3];
  QListWidget* Dir1;
  QComboBox* Drive1;
  QPushButton* Command1;
  QPushButton* Command2;

 public slots:
  void Command1_Click();
  void Command2_Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Form_Load(const QString& lastDir);
  // Shows `path` in the directory list; false with the system's description when it cannot be read.
  bool SetDir1Path(const QString& path, QString& error);
  void Dir1_Change();
  // The open directory in the path label.
  void ShowPath();
  void Drive1_Change(int index);
  void SelectDrive(const QString& root);

  Dialogs& dialogs_;
  QStringList roots_;
  QString path_;       // the open directory
  QString shownRoot_;  // the drive whose tree the list shows
  QString outputDir_;
  TreeRows* rows_;
};

}  // namespace tarnwick::ui
