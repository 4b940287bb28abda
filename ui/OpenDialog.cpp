#include "ui/OpenDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>

#include "run/FailureLog.h"
#include "text/DisplayName.h"
#include "text/Wildcard.h"
#include "ui/OpenDialogRows.h"

namespace tarnwick::ui {

namespace {

QString Description(const jobs::OpenFilter& filter) {
  return QString::fromUtf8(filter.description.data(),
                           static_cast<qsizetype>(filter.description.size()));
}

// Qt's own words of its file dialog, in the language its translations give them.
QString QtWord(const char* text) { return QCoreApplication::translate("QFileDialog", text); }

QByteArray Parent(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray Join(const QByteArray& directory, const QByteArray& name) {
  return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

bool HasWildcard(const QString& name) { return text::HasWildcard(name.toStdString()); }

std::string_view View(const QByteArray& bytes) {
  return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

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

OpenDialog::OpenDialog(QWidget* parent, const OpenRequest& request, fs::FileSystem& fs)
    : QDialog(parent), fs_(fs), request_(request) {
  setObjectName("CommonDialog1");
  setWindowTitle(request.title);
  setSizeGripEnabled(true);

  rows_ = new OpenDialogRows(style()->standardIcon(QStyle::SP_DirIcon),
                             style()->standardIcon(QStyle::SP_FileIcon), this);

  auto* lookInLabel = new QLabel(QtWord("Look in:"), this);
  lookInLabel->setObjectName("lookInLabel");
  lookIn_ = new QComboBox(this);
  lookIn_->setObjectName("lookInCombo");
  lookIn_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A deep directory does not widen the dialog beyond its screen: the path is cut to the room
  // the dialog has.
  lookIn_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  lookIn_->setMinimumContentsLength(16);
  lookInLabel->setBuddy(lookIn_);
  const auto toolButton = [this](const char* name, QStyle::StandardPixmap icon, const char* tip) {
    auto* button = new QToolButton(this);
    button->setObjectName(name);
    button->setIcon(style()->standardIcon(icon));
    button->setToolTip(QtWord(tip));
    button->setAutoRaise(true);
    return button;
  };
  QToolButton* up = toolButton("toParentButton", QStyle::SP_FileDialogToParent, "Parent Directory");
  QToolButton* list = toolButton("listModeButton", QStyle::SP_FileDialogListView, "List View");
  QToolButton* details =
      toolButton("detailModeButton", QStyle::SP_FileDialogDetailedView, "Detail View");

  listView_ = new QListView(this);
  listView_->setObjectName("listView");
  listView_->setViewMode(QListView::ListMode);
  listView_->setFlow(QListView::TopToBottom);
  listView_->setWrapping(true);
  listView_->setResizeMode(QListView::Adjust);
  listView_->setModel(rows_);
  treeView_ = new QTreeView(this);
  treeView_->setObjectName("treeView");
  treeView_->setRootIsDecorated(false);
  treeView_->setItemsExpandable(false);
  treeView_->setUniformRowHeights(true);
  treeView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  treeView_->setModel(rows_);
  treeView_->setSelectionModel(listView_->selectionModel());  // one selection, two views
  QHeaderView* header = treeView_->header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column < 4; ++column) {
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  for (QAbstractItemView* view :
       {static_cast<QAbstractItemView*>(listView_), static_cast<QAbstractItemView*>(treeView_)}) {
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->installEventFilter(this);
    connect(view, &QAbstractItemView::doubleClicked, this, &OpenDialog::Activate);
  }
  views_ = new QStackedWidget(this);
  views_->setObjectName("stackedWidget");
  views_->addWidget(listView_);
  views_->addWidget(treeView_);

  auto* nameLabel = new QLabel(QtWord("File &name:"), this);
  nameLabel->setObjectName("fileNameLabel");
  nameField_ = new QLineEdit(this);
  nameField_->setObjectName("fileNameEdit");
  nameLabel->setBuddy(nameField_);
  auto* typeLabel = new QLabel(QtWord("Files of type:"), this);
  typeLabel->setObjectName("fileTypeLabel");
  types_ = new QComboBox(this);
  types_->setObjectName("fileTypeCombo");
  types_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  typeLabel->setBuddy(types_);
  auto* buttons =
      new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, Qt::Vertical, this);
  buttons->setObjectName("buttonBox");
  // Whatever is typed may be opened: a name that does not exist goes to the run, which reports it.
  buttons->button(QDialogButtonBox::Open)->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &OpenDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &OpenDialog::reject);

  auto* grid = new QGridLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(lookIn_);
  for (QToolButton* button : {up, list, details}) top->addWidget(button);
  grid->addWidget(lookInLabel, 0, 0);
  grid->addLayout(top, 0, 1, 1, 2);
  grid->addWidget(views_, 1, 0, 1, 3);
  grid->addWidget(nameLabel, 2, 0);
  grid->addWidget(nameField_, 2, 1);
  grid->addWidget(typeLabel, 3, 0);
  grid->addWidget(types_, 3, 1);
  grid->addWidget(buttons, 2, 2, 2, 1);
  setTabOrder(listView_, treeView_);
  setTabOrder(treeView_, nameField_);
  setTabOrder(nameField_, types_);

  for (const jobs::OpenFilter& filter : request_.filters) types_->addItem(Description(filter));
  connect(types_, &QComboBox::currentIndexChanged, this, &OpenDialog::SelectFilter);
  SelectFilter(types_->currentIndex());
  connect(listView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &OpenDialog::SelectionChanged);
  connect(lookIn_, &QComboBox::activated, this,
          [this](int index) { SetDirectory(lookIn_->itemData(index).toByteArray()); });
  connect(up, &QToolButton::clicked, this, [this] { SetDirectory(Parent(directory_)); });
  connect(list, &QToolButton::clicked, this, [this] { SetDetailView(false); });
  connect(details, &QToolButton::clicked, this, [this] { SetDetailView(true); });

  // Where the dialog starts, or where the program was started when that is gone.
  const QByteArray start =
      request_.directory.isEmpty() ? Bytes(fs_.CurrentDirectory()) : CleanPath(request_.directory);
  std::vector<fs::DirectoryEntry> probe;
  const bool readable = !fs_.ListDirectory(Bytes(start), fs::LinkPolicy::Follow, probe);
  SetDirectory(readable ? start : Bytes(fs_.CurrentDirectory()));

  const QFontMetrics metrics(font());
  resize(metrics.averageCharWidth() * 90, metrics.lineSpacing() * 26);
  nameField_->setFocus();
}

OpenDialog::~OpenDialog() = default;

QAbstractItemView* OpenDialog::CurrentView() const {
  return views_->currentWidget() == treeView_ ? static_cast<QAbstractItemView*>(treeView_)
                                              : listView_;
}

void OpenDialog::SetDetailView(bool details) {
  const bool focused = CurrentView()->hasFocus();
  views_->setCurrentWidget(details ? static_cast<QWidget*>(treeView_) : listView_);
  if (focused) CurrentView()->setFocus();
}

bool OpenDialog::SetDirectory(const QByteArray& directory) {
  const QByteArray clean = CleanPath(directory);
  if (const std::error_code ec = rows_->Read(fs_, clean)) {
    QMessageBox::warning(this, kAppTitle, ShownMessage(run::FailureText(ec, Bytes(clean))));
    return false;
  }
  directory_ = clean;
  // The directory and every one above it, as Qt's dialog offers them.
  lookIn_->clear();
  for (QByteArray step = clean;; step = Parent(step)) {
    lookIn_->addItem(style()->standardIcon(QStyle::SP_DirIcon), ShownPath(step), step);
    if (step == "/") break;
  }
  lookIn_->setCurrentIndex(0);
  ForgetSelection();
  return true;
}

void OpenDialog::ForgetSelection() {
  // The list was read anew, which took its selection away without a word.
  selected_.clear();
  if (nameField_->text() == selectionText_) nameField_->clear();
  selectionText_.clear();
}

void OpenDialog::SelectFilter(int index) {
  filter_ = index >= 0 && index < static_cast<int>(request_.filters.size())
                ? &request_.filters[static_cast<std::size_t>(index)]
                : nullptr;
  pattern_.reset();
  ApplyFilter();
}

void OpenDialog::ApplyFilter() {
  // Patterns match the bytes of a name, letters without regard to case; a typed pattern matches
  // what is shown as well, so that one typed in Japanese finds a Shift-JIS name.
  const jobs::OpenFilter* filter = filter_;
  const std::optional<std::string> pattern = pattern_;
  rows_->Filter([filter, pattern](const OpenDialogRows::Row& row) {
    if (pattern) {
      return text::MatchesFilterPattern(*pattern, View(row.name)) ||
             text::MatchesFilterPattern(*pattern, row.shown.toStdString());
    }
    return filter == nullptr || filter->Lists(View(row.name));
  });
  ForgetSelection();
}

void OpenDialog::SelectionChanged() {
  // The names' column alone: the list selects it, the details select the whole row.
  const QModelIndexList indexes = listView_->selectionModel()->selectedIndexes();
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(indexes.size()));
  for (const QModelIndex& index : indexes) {
    if (index.column() == 0 && !rows_->At(index.row()).directory) rows.push_back(index.row());
  }
  std::sort(rows.begin(), rows.end());  // in the list's order, however they were picked
  selected_.clear();
  QStringList shown;
  for (const int row : rows) {
    selected_ << rows_->At(row).name;
    shown << rows_->At(row).shown;
  }
  if (shown.size() > 1) {
    for (QString& name : shown) name = '"' + name + '"';
  }
  // The field shows the choice; the choice itself is the rows' bytes, however many there are.
  const bool ours = nameField_->text() == selectionText_;
  if (!ours && selected_.isEmpty()) return;
  nameField_->setText(shown.join(' '));
  selectionText_ = nameField_->text();
}

void OpenDialog::Activate(const QModelIndex& index) {
  if (!index.isValid()) return;
  const OpenDialogRows::Row& row = rows_->At(index.row());
  if (row.directory) {
    SetDirectory(Join(directory_, row.name));
  } else {
    accept();
  }
}

bool OpenDialog::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == listView_ || watched == treeView_) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* view = static_cast<QAbstractItemView*>(watched);
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Files chosen: they are confirmed. Otherwise the directory at hand is entered.
      const QModelIndex current = view->currentIndex();
      const bool onDirectory = current.isValid() && rows_->At(current.row()).directory;
      if (!selected_.isEmpty() && (!onDirectory || selected_.size() > 1)) {
        accept();
      } else {
        Activate(current);
      }
      return true;
    }
    if (key == Qt::Key_Backspace) {
      SetDirectory(Parent(directory_));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool OpenDialog::Exists(const QByteArray& path) {
  fs::FileStatus status;
  return !fs_.Status(Bytes(path), status);
}

QByteArray OpenDialog::NameIn(const QByteArray& directory, const QString& typed) {
  const QByteArray bytes = typed.toUtf8();
  auto listing = listings_.find(directory);
  if (listing == listings_.end()) {
    std::vector<fs::DirectoryEntry> entries;
    fs_.ListDirectory(Bytes(directory), fs::LinkPolicy::Follow, entries);
    listing = listings_.insert(directory, std::move(entries));
  }
  // The name that is these very bytes is meant, whatever another one shows as.
  const std::string shown = bytes.toStdString();
  const fs::DirectoryEntry* match = nullptr;
  int matches = 0;
  for (const fs::DirectoryEntry& entry : *listing) {
    if (entry.name == shown) return bytes;
    if (text::FormOf(entry.name) != text::NameForm::Utf8 &&
        text::DisplayName(entry.name) == shown) {
      match = &entry;
      ++matches;
    }
  }
  // Otherwise the one name shown as it was typed; two shown alike mean neither.
  return matches == 1 ? Bytes(match->name) : bytes;
}

QByteArray OpenDialog::PathOf(const QString& name) {
  QByteArray path = directory_;
  QString rest = name;
  if (rest == "~" || rest.startsWith("~/")) {
    path = qgetenv("HOME");
    rest = rest.mid(1);
  } else if (rest.startsWith('/')) {
    path = "/";
  }
  const QStringList parts = rest.split('/', Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      path = Parent(path);
      continue;
    }
    QByteArray found = NameIn(path, part);
    if (i + 1 == parts.size() && !request_.defaultSuffix.isEmpty() && !Exists(Join(path, found)) &&
        !part.contains('.') && !HasWildcard(part)) {
      found = NameIn(path, part + '.' + request_.defaultSuffix);
    }
    path = Join(path, found);
  }
  return CleanPath(path);
}

void OpenDialog::accept() {
  const QString text = nameField_->text();
  if (!selected_.isEmpty() && text == selectionText_) {
    // Chosen in the list: the rows' own bytes, never the text the field shows for them.
    typed_ = false;
    QDialog::accept();
    return;
  }
  QStringList names = SplitTypedNames(text);
  // No file name holds a NUL (one pasted in): the system would read the path only up to it.
  names.removeIf([](const QString& name) { return name.contains(QChar::Null); });
  if (names.isEmpty()) return;

  listings_.clear();
  QByteArrayList paths;
  for (const QString& name : names) paths << PathOf(name);
  listings_.clear();
  if (paths.size() == 1) {
    fs::FileStatus status;
    if (!fs_.Status(Bytes(paths.front()), status) && status.directory) {
      // One directory: the dialog goes there, as it does for a double click.
      if (SetDirectory(paths.front())) nameField_->clear();
      return;
    }
    const QString last = names.front().section('/', -1);
    if (HasWildcard(last)) {
      // One pattern: the list shows what it matches, the name stays in the field.
      if (SetDirectory(Parent(paths.front()))) {
        pattern_ = last.toStdString();
        ApplyFilter();
      }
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
  OpenAnswer answer;
  if (!typed_) {
    if (selected_.isEmpty()) return answer;
    answer.directory = directory_;
    answer.names = selected_;
    return answer;
  }
  // The directory of the typed files, which the next dialog starts in, is theirs when they share
  // one (a full path typed alone is a file of its own directory, as one chosen in the list), and
  // otherwise the one the dialog shows. A name with a path of its own keeps it, relative below
  // that directory, full elsewhere.
  answer.directory = Parent(typedPaths_.front());
  for (const QByteArray& path : typedPaths_) {
    if (Parent(path) != answer.directory) {
      answer.directory = directory_;
      break;
    }
  }
  const QByteArray prefix = answer.directory == "/" ? answer.directory : answer.directory + '/';
  for (const QByteArray& path : typedPaths_) {
    answer.names << (path.startsWith(prefix) ? path.mid(prefix.size()) : path);
  }
  return answer;
}

}  // namespace tarnwick::ui
