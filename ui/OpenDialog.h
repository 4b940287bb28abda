// The Open dialog of the run buttons: it lists a directory through the program's own file system
// seam, each row keeping its name's exact bytes (Qt's file dialog reads names through text
// strings, which lose every name that is not UTF-8), and hands on every name typed into it.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDialog>
#include <QHash>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "fs/FileSystem.h"
#include "ui/Dialogs.h"

class QAbstractItemView;
class QComboBox;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTreeView;

namespace tarnwick::ui {

class OpenDialogRows;

// The names typed into the name field, in order. A text without a double quote is one name,
// spaces and all (a Linux file name may hold spaces), without the spaces around it. Otherwise
// every quoted piece is one name, exactly as typed, and so is every word outside the quotes:
// `"a.txt" "b.txt"`, `"a.txt" b.txt` and `a.txt "b.txt"` all name two files.
QStringList SplitTypedNames(const QString& text);

class OpenDialog : public QDialog {
  Q_OBJECT

 public:
  OpenDialog(QWidget* parent, const OpenRequest& request, fs::FileSystem& fs);
  ~OpenDialog() override;

  // The confirmed choice, in order: the names typed into the name field, or, when the field
  // only repeats what was selected in the list, that selection, by its rows' bytes.
  OpenAnswer Answer() const;

  // The directory listed, its bytes.
  QByteArray Directory() const { return directory_; }
  // Lists `directory`; false, after a box with the system's description, when it cannot be read.
  bool SetDirectory(const QByteArray& directory);
  // The list as details (size, type, date) or as names only.
  void SetDetailView(bool details);

  QLineEdit* NameField() const { return nameField_; }
  QListView* ListView() const { return listView_; }
  QTreeView* DetailView() const { return treeView_; }
  const OpenDialogRows& Rows() const { return *rows_; }

 public slots:
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QAbstractItemView* CurrentView() const;
  // The files selected in the list into the name field, as Qt's dialog writes them there.
  void SelectionChanged();
  void ForgetSelection();
  // A double click or Enter on a row: a directory is entered, a file confirms the choice.
  void Activate(const QModelIndex& index);
  void SelectFilter(int index);
  // The files the list shows: by the selected filter, or by one typed pattern.
  void ApplyFilter();
  // A typed name as the bytes of a path: relative names lie in the dialog's directory, "~" is
  // the home directory, each part of it is the name in its directory that is those very bytes
  // or, failing that, the only one shown as it was typed, and a name without an extension that
  // does not exist as typed gets the default one.
  QByteArray PathOf(const QString& name);
  // The name in `directory` that `typed` means, as PathOf finds it; its UTF-8 when none does.
  QByteArray NameIn(const QByteArray& directory, const QString& typed);
  bool Exists(const QByteArray& path);

  fs::FileSystem& fs_;
  OpenRequest request_;
  QByteArray directory_;
  OpenDialogRows* rows_;
  QComboBox* lookIn_;
  QStackedWidget* views_;
  QListView* listView_;
  QTreeView* treeView_;
  QLineEdit* nameField_;
  QComboBox* types_;

  const jobs::OpenFilter* filter_ = nullptr;  // the selected filter
  std::optional<std::string> pattern_;        // a typed pattern, which replaces it

  QString selectionText_;      // what the selection wrote into the name field
  QByteArrayList selected_;    // the files selected, their names' bytes
  QByteArrayList typedPaths_;  // set when typed names were confirmed
  bool typed_ = false;
  QHash<QByteArray, std::vector<fs::DirectoryEntry>> listings_;  // read for typed names
};

}  // namespace tarnwick::ui
