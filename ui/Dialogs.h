// The dialogs a run waits for, behind one seam: the real ones for the program, scripted ones in
// tests.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fs/FileSystem.h"
#include "jobs/Job.h"
#include "jobs/TreeWalk.h"

class QDialog;
class QWidget;

namespace tarnwick::ui {

// The title every message box carries unless a window names another.
inline const QString kAppTitle = QStringLiteral("Tarnwick for Windows");

struct OpenRequest {
  QString title;
  std::span<const jobs::OpenFilter> filters;  // the first one is selected when the dialog opens
  QString defaultSuffix;  // appended to a typed name without extension; none when empty
  QByteArray directory;   // where the dialog starts: its path's bytes
};

// The confirmed choice: the directory and the chosen names in the order the dialog gave them,
// each as the exact bytes of its path on the disk, which need not be UTF-8 (an old archive's
// Shift-JIS names). A name that lies elsewhere (typed with a path of its own) is a full path.
struct OpenAnswer {
  QByteArray directory;
  QByteArrayList names;

  OpenAnswer() = default;
  OpenAnswer(QByteArray directoryBytes, QByteArrayList nameBytes)
      : directory(std::move(directoryBytes)), names(std::move(nameBytes)) {}
  // Names that are text already, typed or written in a program: their UTF-8 is their bytes.
  OpenAnswer(const QString& directoryText, const QStringList& nameTexts);
  // Dropped directories, listed: the files of trees[k] come before names[treeAt[k]], as
  // jobs::Selection takes them.
  std::vector<std::shared_ptr<const jobs::ListedTree>> trees{};
  std::vector<std::size_t> treeAt{};
};

// The text a window shows for the bytes of a name, a path or a message of the run (the rule of
// text/DisplayName): UTF-8 as it is, Shift-JIS decoded and marked, anything else escaped. Never
// turned back into bytes: the bytes themselves go with it wherever a file is meant.
QString ShownName(const QByteArray& name);
QString ShownPath(const QByteArray& path);
QString ShownMessage(const std::string& text);
// A full path's bytes with "." and ".." taken away and one "/" between names, as QDir::cleanPath
// does for text.
QByteArray CleanPath(const QByteArray& path);
// A path's bytes as the core takes them, and back.
inline std::string Bytes(const QByteArray& path) { return path.toStdString(); }
inline QByteArray Bytes(const std::string& path) {
  return QByteArray(path.data(), static_cast<qsizetype>(path.size()));
}

struct MessageRequest {
  QString title = kAppTitle;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
  // Offered behind the box's details button; none when empty.
  QString details = {};
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // The multi-select Open dialog; nothing when the user cancelled.
  virtual std::optional<OpenAnswer> GetOpenFiles(QWidget* parent, const OpenRequest& request) = 0;
  // A message box; returns the button pressed.
  virtual QMessageBox::StandardButton Message(QWidget* parent, const MessageRequest& request) = 0;
  // The output directory dialog frmDir, by the bytes of the paths; empty when the user cancelled.
  virtual QByteArray PickDirectory(QWidget* parent, const QByteArray& lastDir) = 0;
  virtual void Beep() = 0;
};

// The program's own dialogs: Qt's file dialog (never the native one), QMessageBox and frmDir.
// The dialogs list directories through `fs`.
class QtDialogs : public Dialogs {
 public:
  explicit QtDialogs(fs::FileSystem& fs) : fs_(fs) {}
  std::optional<OpenAnswer> GetOpenFiles(QWidget* parent, const OpenRequest& request) override;
  QMessageBox::StandardButton Message(QWidget* parent, const MessageRequest& request) override;
  QByteArray PickDirectory(QWidget* parent, const QByteArray& lastDir) override;
  void Beep() override;

 private:
  fs::FileSystem& fs_;
};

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
