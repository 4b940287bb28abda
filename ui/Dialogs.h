// The dialogs a run waits for, behind one seam: the real ones for the program, scripted ones in
// tests.
#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "jobs/Job.h"
#include "jobs/TreeWalk.h"

class QDialog;
class QFileDialog;
class QWidget;

namespace tarnwick::ui {

// The title every message box carries unless a window names another.
inline const QString kAppTitle = QStringLiteral("Tarnwick for Windows");

struct OpenRequest {
  QString title;
  std::span<const jobs::OpenFilter> filters;  // the first one is selected when the dialog opens
  QString defaultSuffix;  // appended to a typed name without extension; none when empty
  QString directory;      // where the dialog starts
};

// The confirmed choice: the directory and the chosen names in the order the dialog gave them. A
// name that lies elsewhere (typed with a path of its own) is given as a full path.
struct OpenAnswer {
  QString directory;
  QStringList names;
  // Dropped directories, listed: the files of trees[k] come before names[treeAt[k]], as
  // jobs::Selection takes them.
  std::vector<std::shared_ptr<const jobs::ListedTree>> trees{};
  std::vector<std::size_t> treeAt{};
};

struct MessageRequest {
  QString title = kAppTitle;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // The multi-select Open dialog; nothing when the user cancelled.
  virtual std::optional<OpenAnswer> GetOpenFiles(QWidget* parent, const OpenRequest& request) = 0;
  // A message box; returns the button pressed.
  virtual QMessageBox::StandardButton Message(QWidget* parent, const MessageRequest& request) = 0;
  // The output directory dialog frmDir; empty when the user cancelled.
  virtual QString PickDirectory(QWidget* parent, const QString& lastDir) = 0;
  virtual void Beep() = 0;
};

// The program's own dialogs: Qt's file dialog (never the native one), QMessageBox and frmDir.
class QtDialogs : public Dialogs {
 public:
  std::optional<OpenAnswer> GetOpenFiles(QWidget* parent, const OpenRequest& request) override;
  QMessageBox::StandardButton Message(QWidget* parent, const MessageRequest& request) override;
  QString PickDirectory(QWidget* parent, const QString& lastDir) override;
  void Beep() override;
};

// The Open dialog as GetOpenFiles shows it, configured but not shown, so that tests can look at
// what it lists.
QFileDialog* CreateOpenDialog(QWidget* parent, const OpenRequest& request);
// The answer of a confirmed dialog, from the paths it selected, in its order.
OpenAnswer AnswerOf(const QStringList& selectedFiles);
// Gives a message box at least the width its title needs, and the width that keeps each line of
// its text whole, as far as the screen allows.
void WidenForTitle(QMessageBox& box);
// Makes a window no larger than nine tenths of its screen, as far as its controls allow.
void FitScreen(QWidget& window);
// A signal that stops a run (SIGINT, SIGTERM, SIGHUP) while `dialog` waits for an answer closes
// it within a tenth of a second with `answer`, as if the user had given it: No for a question,
// OK for a message, Cancel for the output directory. The run then stops as for any signal.
void CloseOnSignal(QDialog& dialog, int answer);

}  // namespace tarnwick::ui
