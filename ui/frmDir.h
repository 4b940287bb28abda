// frmDir: the output directory dialog of the header-file operation, with a directory list and a
// drive list of the mounted roots.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <QStringList>

#include "fs/FileSystem.h"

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
  // `lastDir` (a path's bytes) picks the drive to start on; `roots` are the drives, "/" first.
  // The list is read through `fs`, so that every row keeps the exact bytes of its name.
  frmDir(Dialogs& dialogs, const QByteArray& lastDir, const QStringList& roots, fs::FileSystem& fs,
         QWidget* parent = nullptr);
  // A `lastDir` that is text: its UTF-8 is its bytes.
  frmDir(Dialogs& dialogs, const QString& lastDir, const QStringList& roots, fs::FileSystem& fs,
         QWidget* parent = nullptr)
      : frmDir(dialogs, lastDir.toUtf8(), roots, fs, parent) {}

  // The bytes of the directory open in the list when OK was chosen; empty when cancelled.
  QByteArray OutputDir() const { return outputDir_; }
  // The directory open in the list (not merely highlighted), its bytes.
  QByteArray Dir1Path() const { return path_; }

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
  void Form_Load(const QByteArray& lastDir);
  // Shows `path` in the directory list; false with the system's description when it cannot be read.
  bool SetDir1Path(const QByteArray& path, QString& error);
  void Dir1_Change();
  // The open directory in the path label.
  void ShowPath();
  void Drive1_Change(int index);
  void SelectDrive(const QString& root);

  Dialogs& dialogs_;
  fs::FileSystem& fs_;
  QStringList roots_;
  QByteArray path_;    // the open directory
  QString shownRoot_;  // the drive whose tree the list shows
  QByteArray outputDir_;
  TreeRows* rows_;
};

}  // namespace tarnwick::ui
