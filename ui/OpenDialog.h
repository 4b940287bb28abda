// The Open dialog of the run buttons: Qt's own file dialog, listing by the operation's patterns,
// whose name field hands on every name typed into it.
#pragma once

#include <QFileDialog>
#include <QStringList>

#include "ui/Dialogs.h"

class QLineEdit;

namespace tarnwick::ui {

class NameFilterProxy;

// The names typed into the name field, in order. A text without a double quote is one name,
// spaces and all (a Linux file name may hold spaces), without the spaces around it. Otherwise
// every quoted piece is one name, exactly as typed, and so is every word outside the quotes:
// `"a.txt" "b.txt"`, `"a.txt" b.txt` and `a.txt "b.txt"` all name two files.
QStringList SplitTypedNames(const QString& text);

class OpenDialog : public QFileDialog {
  Q_OBJECT

 public:
  OpenDialog(QWidget* parent, const OpenRequest& request);

  // The confirmed choice, in order: the names typed into the name field, or, when the field
  // only repeats what was selected in the list, that selection.
  OpenAnswer Answer() const;

  // The name field; Qt names it "fileNameEdit".
  QLineEdit* NameField() const;

 public slots:
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The name field's text as the dialog writes it itself for the files selected in the list.
  QString SelectionText() const;
  // A typed name as a path: relative names lie in the dialog's directory, "~" is the home
  // directory, and a name without an extension that does not exist as typed gets the default one.
  QString PathOf(const QString& name) const;

  NameFilterProxy* proxy_;
  QStringList typedPaths_;  // set when typed names were confirmed
  bool typed_ = false;
};

}  // namespace tarnwick::ui
