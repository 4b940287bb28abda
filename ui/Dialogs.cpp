#include "ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

#include "text/Wildcard.h"
#include "ui/Drives.h"
#include "ui/frmDir.h"

namespace tarnwick::ui {

namespace {

// Qt reads a filter's patterns from the parentheses of its text: "WRDﾌｧｲﾙ (*.WRD)" would filter
// by *.WRD, and "(*.TXT;*.DOC;*.HED)" by one pattern that matches nothing. So the dialog's own
// model only greys out what it thinks does not match, and this proxy decides what is listed, by
// the patterns behind the description the user selected.
class NameFilterProxy : public QSortFilterProxyModel {
 public:
  NameFilterProxy(QList<OpenFilter> filters, QObject* parent)
      : QSortFilterProxyModel(parent), filters_(std::move(filters)) {}

  void Select(const QString& description) {
    QStringList patterns;
    for (const OpenFilter& filter : filters_) {
      if (filter.description == description) {
        patterns = filter.patterns;
        break;
      }
    }
    patterns_.clear();
    for (const QString& pattern : patterns) patterns_.push_back(pattern.toStdString());
    invalidateFilter();
  }

  bool Passes(const QString& fileName) const {
    if (patterns_.empty()) return true;
    const std::string name = fileName.toStdString();
    for (const std::string& pattern : patterns_) {
      if (text::MatchesFilterPattern(pattern, name)) return true;
    }
    return false;
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
    const QModelIndex source = mapToSource(index);
    const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
    if (source.isValid() && !model->isDir(source)) flags |= Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return flags;
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
    const QModelIndex index = model->index(row, 0, parent);
    if (model->isDir(index)) return true;
    return Passes(model->fileName(index));
  }

 private:
  QList<OpenFilter> filters_;
  std::vector<std::string> patterns_;
};

}  // namespace

QFileDialog* CreateOpenDialog(QWidget* parent, const OpenRequest& request) {
  auto* dialog = new QFileDialog(parent);
  dialog->setObjectName("CommonDialog1");
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setOption(QFileDialog::ReadOnly, false);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setWindowTitle(request.title);
  dialog->setDefaultSuffix(request.defaultSuffix);

  auto* proxy = new NameFilterProxy(request.filters, dialog);
  dialog->setProxyModel(proxy);
  // Every file stays in the dialog's own model; the proxy hides and enables by our patterns.
  if (auto* model = qobject_cast<QFileSystemModel*>(proxy->sourceModel())) {
    model->setNameFilterDisables(true);
  }
  QStringList descriptions;
  for (const OpenFilter& filter : request.filters) descriptions << filter.description;
  dialog->setNameFilters(descriptions);
  if (!descriptions.isEmpty()) {
    dialog->selectNameFilter(descriptions.front());
    proxy->Select(descriptions.front());
  }
  QObject::connect(dialog, &QFileDialog::filterSelected, proxy,
                   [proxy](const QString& description) { proxy->Select(description); });

  dialog->setDirectory(request.directory);
  dialog->selectFile(QString());
  return dialog;
}

OpenAnswer AnswerOf(const QStringList& selectedFiles) {
  OpenAnswer answer;
  if (selectedFiles.isEmpty()) return answer;
  answer.directory = QFileInfo(selectedFiles.front()).absolutePath();
  for (const QString& path : selectedFiles) {
    const QFileInfo info(path);
    answer.names << (info.absolutePath() == answer.directory ? info.fileName()
                                                             : info.absoluteFilePath());
  }
  return answer;
}

std::optional<OpenAnswer> QtDialogs::GetOpenFiles(QWidget* parent, const OpenRequest& request) {
  QFileDialog* dialog = CreateOpenDialog(parent, request);
  const bool confirmed = dialog->exec() == QDialog::Accepted;
  const QStringList files = dialog->selectedFiles();
  delete dialog;
  if (!confirmed || files.isEmpty()) return std::nullopt;
  return AnswerOf(files);
}

QMessageBox::StandardButton QtDialogs::Message(QWidget* parent, const MessageRequest& request) {
  QMessageBox box(request.icon, request.title, request.text, request.buttons, parent);
  box.setDefaultButton(request.defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString QtDialogs::PickDirectory(QWidget* parent, const QString& lastDir) {
  frmDir dialog(*this, lastDir, MountedRoots(), parent);
  dialog.exec();
  return dialog.OutputDir();
}

void QtDialogs::Beep() { QApplication::beep(); }

}  // namespace tarnwick::ui
