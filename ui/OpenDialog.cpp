#include "ui/OpenDialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <optional>
#include <string>

#include "text/Wildcard.h"

namespace tarnwick::ui {

namespace {

QString Description(const jobs::OpenFilter& filter) {
  return QString::fromUtf8(filter.description.data(),
                           static_cast<qsizetype>(filter.description.size()));
}

}  // namespace

// Qt reads a filter's patterns from the parentheses of its text: "WRDﾌｧｲﾙ (*.WRD)" would filter
// by *.WRD, and "(*.TXT;*.DOC;*.HED)" by one pattern that matches nothing. So the dialog's own
// model only greys out what it thinks does not match, and this proxy decides what is listed, by
// the patterns behind the description the user selected, or by a pattern the user typed.
class NameFilterProxy : public QSortFilterProxyModel {
 public:
  NameFilterProxy(std::span<const jobs::OpenFilter> filters, QObject* parent)
      : QSortFilterProxyModel(parent), filters_(filters) {}

  // The filter the user selected, by its description.
  void Select(const QString& description) {
    selected_ = nullptr;
    typed_.reset();
    for (const jobs::OpenFilter& filter : filters_) {
      if (Description(filter) == description) selected_ = &filter;
    }
    invalidateFilter();
  }

  // One pattern the user typed.
  void Use(const QString& pattern) {
    selected_ = nullptr;
    typed_ = pattern.toStdString();
    invalidateFilter();
  }

  bool Passes(const QString& fileName) const {
    const std::string name = fileName.toStdString();
    if (typed_) return text::MatchesFilterPattern(*typed_, name);
    return selected_ == nullptr || selected_->Lists(name);
  }

  // Qt's file list writes sizes and dates in the system's locale ("59 bytes", "20 Dec 2026")
  // and calls a directory "Folder" where its translations lack the word; the program's words
  // are Japanese whatever the locale, and these follow them.
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole || index.column() == 0 || QLocale().language() != QLocale::Japanese)
      return QSortFilterProxyModel::data(index, role);
    const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
      case 1:
        if (!model->isDir(source)) return QLocale().formattedDataSize(model->size(source));
        break;
      case 2:
        if (model->isDir(source)) return QStringLiteral("フォルダー");
        break;
      case 3:
        return QLocale().toString(model->lastModified(source), QLocale::ShortFormat);
      default:
        break;
    }
    return QSortFilterProxyModel::data(index, role);
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags flags = QSortFilterProxyModel::flags(index);
    const QModelIndex source = mapToSource(index);
    const auto* model = static_cast<const QFileSystemModel*>(sourceModel());
    if (source.isValid() && !model->isDir(source))
      flags |= Qt::ItemIsEnabled | Qt::ItemIsSelectable;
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
  std::span<const jobs::OpenFilter> filters_;
  const jobs::OpenFilter* selected_ = nullptr;
  std::optional<std::string> typed_;
};

namespace {

bool HasWildcard(const QString& name) { return text::HasWildcard(name.toStdString()); }

}  // namespace

QStringList SplitTypedNames(const QString& text) {
  QStringList names;
  if (!text.contains('"')) {
    const QString name = text.trimmed();
    if (!name.isEmpty()) names << name;
    return names;
  }
  QString current;
  bool quoted = false;
  const auto take = [&] {
    if (!current.isEmpty()) names << current;
    current.clear();
  };
  for (const QChar c : text) {
    if (c == '"') {
      take();
      quoted = !quoted;
    } else if (!quoted && c.isSpace()) {
      take();
    } else {
      current += c;
    }
  }
  take();  // the last word, or a quote left open
  return names;
}

OpenDialog::OpenDialog(QWidget* parent, const OpenRequest& request) : QFileDialog(parent) {
  setObjectName("CommonDialog1");
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::ReadOnly, false);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFiles);
  setWindowTitle(request.title);
  setDefaultSuffix(request.defaultSuffix);

  proxy_ = new NameFilterProxy(request.filters, this);
  setProxyModel(proxy_);
  // Every file stays in the dialog's own model; the proxy hides and enables by our patterns.
  if (auto* model = qobject_cast<QFileSystemModel*>(proxy_->sourceModel())) {
    model->setNameFilterDisables(true);
  }
  QStringList descriptions;
  for (const jobs::OpenFilter& filter : request.filters) descriptions << Description(filter);
  setNameFilters(descriptions);
  if (!descriptions.isEmpty()) {
    selectNameFilter(descriptions.front());
    proxy_->Select(descriptions.front());
  }
  connect(this, &QFileDialog::filterSelected, proxy_,
          [this](const QString& description) { proxy_->Select(description); });

  setDirectory(request.directory);
  selectFile(QString());

  // The details show each size, type and date whole; the names take the rest of the width.
  if (auto* details = findChild<QTreeView*>("treeView")) {
    QHeaderView* header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column) {
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
  }
  // Once a directory has been entered, the completion list of the name field would open on its
  // whole contents over the file type box below, with nothing typed yet.
  if (QLineEdit* field = NameField()) {
    const auto closeCompletion = [field] {
      QMetaObject::invokeMethod(
          field,
          [field] {
            if (field->completer() != nullptr && field->text().isEmpty())
              field->completer()->popup()->hide();
          },
          Qt::QueuedConnection);
    };
    connect(this, &QFileDialog::directoryEntered, field, closeCompletion);
    connect(field, &QLineEdit::textChanged, field, closeCompletion);
  }

  // Qt disables the Open button while a typed name does not exist, so that Enter does nothing
  // and the name never reaches the run, which would report it. Whatever is typed may be opened.
  // Qt decides when the text changes (its own handler runs before this one) and again when the
  // list or the directory changes.
  auto* buttons = findChild<QDialogButtonBox*>("buttonBox");
  QPushButton* open = buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
  if (open != nullptr && NameField() != nullptr) {
    open->installEventFilter(this);
    connect(NameField(), &QLineEdit::textChanged, open, [open](const QString& text) {
      if (!text.trimmed().isEmpty()) open->setEnabled(true);
    });
  }
}

QLineEdit* OpenDialog::NameField() const { return findChild<QLineEdit*>("fileNameEdit"); }

bool OpenDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::EnabledChange) {
    auto* button = qobject_cast<QPushButton*>(watched);
    const QLineEdit* field = NameField();
    if (button != nullptr && !button->isEnabled() && field != nullptr &&
        !field->text().trimmed().isEmpty()) {
      // Not from within the change itself, which Qt is still carrying out (and painting).
      QMetaObject::invokeMethod(
          button,
          [button, field] {
            if (!field->text().trimmed().isEmpty()) button->setEnabled(true);
          },
          Qt::QueuedConnection);
    }
  }
  return QFileDialog::eventFilter(watched, event);
}

QString OpenDialog::SelectionText() const {
  const auto* view = findChild<QListView*>("listView");
  if (view == nullptr || view->selectionModel() == nullptr) return {};
  QStringList names;
  for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
    const QString name = index.data().toString();
    if (!QFileInfo(directory().filePath(name)).isDir()) names << name;
  }
  if (names.size() > 1) {
    for (QString& name : names) name = '"' + name + '"';
  }
  return names.join(' ');
}

QString OpenDialog::PathOf(const QString& name) const {
  QString path = name;
  if (path == "~" || path.startsWith("~/")) path = QDir::homePath() + path.mid(1);
  if (!QDir::isAbsolutePath(path)) path = directory().absoluteFilePath(path);
  path = QDir::cleanPath(path);
  const QFileInfo info(path);
  if (!defaultSuffix().isEmpty() && !info.exists() && !info.fileName().contains('.') &&
      !HasWildcard(info.fileName())) {
    path += '.' + defaultSuffix();
  }
  return path;
}

void OpenDialog::accept() {
  const QLineEdit* field = NameField();
  const QString text = field != nullptr ? field->text() : QString();
  const QStringList names = SplitTypedNames(text);
  if (names.isEmpty() || text == SelectionText()) {
    // Chosen in the list (the dialog wrote the names into the field itself): Qt's own way.
    typed_ = false;
    QFileDialog::accept();
    return;
  }

  QStringList paths;
  for (const QString& name : names) paths << PathOf(name);
  if (paths.size() == 1) {
    const QFileInfo info(paths.front());
    if (info.isDir()) {
      // One directory: the dialog goes there, as it does for a double click.
      setDirectory(info.absoluteFilePath());
      NameField()->clear();
      return;
    }
    if (HasWildcard(info.fileName())) {
      // One pattern: the list shows what it matches, the name stays in the field.
      setDirectory(info.absolutePath());
      proxy_->Use(info.fileName());
      return;
    }
  }
  // Every name goes to the run, in the order typed, also one that does not exist: the run
  // reports that one like any other missing file.
  typedPaths_ = paths;
  typed_ = true;
  QDialog::accept();
}

OpenAnswer OpenDialog::Answer() const {
  if (!typed_) return AnswerOf(selectedFiles());
  // The directory of the typed files, which the next dialog starts in, is theirs when they share
  // one (a full path typed alone is a file of its own directory, as one chosen in the list), and
  // otherwise the one the dialog shows. A name with a path of its own keeps it, relative below
  // that directory, full elsewhere.
  OpenAnswer answer;
  answer.directory = QFileInfo(typedPaths_.front()).absolutePath();
  for (const QString& path : typedPaths_) {
    if (QFileInfo(path).absolutePath() != answer.directory) {
      answer.directory = QDir::cleanPath(directory().absolutePath());
      break;
    }
  }
  const QString prefix = answer.directory == "/" ? answer.directory : answer.directory + '/';
  for (const QString& path : typedPaths_) {
    answer.names << (path.startsWith(prefix) ? path.mid(prefix.size()) : path);
  }
  return answer;
}

}  // namespace tarnwick::ui
