#include "ui/frmDir.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <system_error>

#include "run/FailureLog.h"
#include "ui/Dialogs.h"
#include "ui/Drives.h"
#include "ui/ElidePath.h"
#include "ui/Icon.h"
#include "ui/Layout.h"

namespace tarnwick::ui {

namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;

}  // namespace

// Draws each directory of the list indented by its depth below the drive's root, as a directory
// list box shows a tree: no row is wider than the list, so no horizontal scroll bar pushes the
// names out of sight. A deep tree indents less per level, so that the indentation never takes
// more than a third of the row. A name too long for its row is shortened in its middle, so that
// names alike in their start ("ディレクトリ1", "ディレクトリ2") stay apart, and the row's tool tip
// is the directory's whole path.
class TreeRows : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void SetLevels(int levels, int rowWidth, int step) {
    step_ = levels > 0 ? std::min(step, rowWidth / 3 / levels) : step;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented = option;
    indented.rect.setLeft(option.rect.left() + index.data(kDepthRole).toInt() * step_);
    indented.textElideMode = Qt::ElideMiddle;
    // The highlight spans the whole row, the icon and the name start at the indentation.
    if (option.state & QStyle::State_Selected) {
      const QWidget* view = option.widget;
      QStyle* style = view != nullptr ? view->style() : QApplication::style();
      style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, view);
    }
    QStyledItemDelegate::paint(painter, indented, index);
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    if (event->type() != QEvent::ToolTip || !index.isValid())
      return QStyledItemDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(), index.data(kPathRole).toString(), view);
    return true;
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(1);  // as wide as the list, whatever the name
    return size;
  }

 private:
  int step_ = 0;
};

QByteArray Parent(const QByteArray& path) {
  if (path == "/") return path;
  const qsizetype slash = path.lastIndexOf('/');
  return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray Join(const QByteArray& directory, const QByteArray& name) {
  return directory.endsWith('/') ? directory + name : directory + '/' + name;
}

frmDir::frmDir(Dialogs& dialogs, const QByteArray& lastDir, const QStringList& roots,
               fs::FileSystem& fs, QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), fs_(fs), roots_(roots) {
  setObjectName("frmDir");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("出力先ﾃﾞｨﾚｸﾄﾘ"));
  setWindowIcon(ProgramIcon());
  if (roots_.isEmpty()) roots_ << "/";

  const char* captions[3] = {"ﾃﾞｨﾚｸﾄﾘ(&D):", "", "ﾄﾞﾗｲﾌﾞ(&V):"};
  for (int i = 0; i < 3; ++i) {
    Label1[i] = new QLabel(QString::fromUtf8(captions[i]), this);
    Label1[i]->setObjectName(QString("Label1_%1").arg(i));
  }
  Label1[1]->setTextFormat(Qt::PlainText);
  Dir1 = new QListWidget(this);
  Dir1->setObjectName("Dir1");
  Dir1->setSelectionMode(QAbstractItemView::SingleSelection);
  Dir1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  rows_ = new TreeRows(Dir1);
  Dir1->setItemDelegate(rows_);
  Drive1 = new QComboBox(this);
  Drive1->setObjectName("Drive1");
  for (const QString& root : roots_) Drive1->addItem(root, root);
  Command1 = new QPushButton(QStringLiteral("OK(&Y)"), this);
  Command1->setObjectName("Command1");
  Command2 = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ(&N)"), this);
  Command2->setObjectName("Command2");
  // Neither button is the default or the cancel button (a dialog would make the first button
  // with automatic default its default): Enter presses the button that has the focus, and Escape
  // is handled for every control alike, in eventFilter.
  Command1->setAutoDefault(false);
  Command2->setAutoDefault(false);
  // A list view takes no name from its label: a screen reader would not tell what it is for.
  Dir1->setAccessibleName(QString::fromUtf8(captions[0]).section("(&", 0, 0));
  Label1[0]->setBuddy(Dir1);
  Label1[2]->setBuddy(Drive1);
  setTabOrder(Dir1, Drive1);
  setTabOrder(Drive1, Command1);
  setTabOrder(Command1, Command2);
  for (QWidget* control : {static_cast<QWidget*>(Dir1), static_cast<QWidget*>(Drive1),
                           static_cast<QWidget*>(Command1), static_cast<QWidget*>(Command2)}) {
    control->installEventFilter(this);
  }

  connect(Command1, &QPushButton::clicked, this, &frmDir::Command1_Click);
  connect(Drive1, &QComboBox::currentIndexChanged, this, &frmDir::Drive1_Change);
  connect(Command2, &QPushButton::clicked, this, &frmDir::Command2_Click);
  connect(Dir1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    QString error;
    if (!SetDir1Path(item->data(kPathRole).toByteArray(), error)) {
      dialogs_.Message(this, {kAppTitle, error});
    }
  });

  Form_Load(lastDir);
  Dir1->setFocus();
}

void frmDir::Form_Load(const QByteArray& lastDir) {
  BusyPointer busy;
  // The list starts in the current directory of the current drive, falling back to the drive's
  // root and then to "/" when that directory is gone.
  const QString root = DriveState::Instance().CurrentRoot(roots_);
  {
    const QSignalBlocker blocker(Drive1);
    Drive1->setCurrentIndex(std::max(0, Drive1->findData(root)));
  }
  QString error;
  QString failure;
  for (const QByteArray& start :
       {DriveState::Instance().CurrentDirectoryOf(root), root.toUtf8(), QByteArray("/")}) {
    if (SetDir1Path(start, error)) break;
    failure = error;
  }
  // The drive of the chosen files, as if the user had chosen it.
  if (!lastDir.isEmpty()) SelectDrive(RootOf(lastDir, roots_));
  outputDir_.clear();

  const double k = ScaleFactor(this);
  const Twips t(this);
  PlaceLabel(Label1[0], t, 240 * k, 120 * k);
  PlaceLabel(Label1[1], t, 240 * k, 360 * k);
  PlaceLabel(Label1[2], t, 240 * k, 2400 * k);
  Dir1->setGeometry(t.Rect(240 * k, 600 * k, 2055 * k, 1605 * k + 120));
  Drive1->setGeometry(t.X(240 * k), t.Y(2640 * k), t.X(2055 * k), Drive1->sizeHint().height());
  Command1->setGeometry(t.Rect(2400 * k, 240 * k, 1215 * k, 375 * k));
  Command2->setGeometry(t.Rect(2400 * k, 720 * k, 1215 * k, 375 * k));
  SetClientSize(this, t, 3855 * k, 3150 * k);
  // Now that the list has its width: the rows and the path fit it.
  if (!path_.isEmpty()) SetDir1Path(path_, error);
  ShowPath();
  CentreOnScreen(this);
  if (!failure.isEmpty() && path_.isEmpty()) dialogs_.Message(this, {kAppTitle, failure});
}

void frmDir::SelectDrive(const QString& root) {
  const int index = Drive1->findData(root);
  if (index >= 0 && index != Drive1->currentIndex()) {
    // A change of the selection is the drive change, whoever makes it.
    Drive1->setCurrentIndex(index);
  }
}

bool frmDir::SetDir1Path(const QByteArray& path, QString& error) {
  const QByteArray clean = CleanPath(path);
  // Read as the tree walk reads a directory: each name as its bytes, whatever its encoding.
  std::vector<fs::DirectoryEntry> entries;
  if (const std::error_code ec = fs_.ListDirectory(Bytes(clean), fs::LinkPolicy::Follow, entries)) {
    error = ShownMessage(run::FailureText(ec, Bytes(clean)));
    return false;
  }

  const QString root = RootOf(clean, roots_);
  const QByteArray rootBytes = root.toUtf8();
  QByteArrayList chain;  // from the drive's root down to the open directory
  for (QByteArray step = clean;; step = Parent(step)) {
    chain.prepend(step);
    if (step == rootBytes || step == "/") break;
  }
  struct Child {
    QByteArray name;
    QString shown;
  };
  std::vector<Child> children;
  for (const fs::DirectoryEntry& entry : entries) {
    if (fs::IsHiddenName(entry.name)) continue;
    const QByteArray name = Bytes(entry.name);
    bool directory = entry.directory;
    if (entry.symbolicLink) {
      // A link the user walks into is followed, as the name of a directory given by hand.
      fs::FileStatus status;
      directory = !fs_.Status(Bytes(Join(clean, name)), status) && status.directory;
    }
    if (directory) children.push_back({name, ShownName(name)});
  }
  std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
    const int order = a.shown.compare(b.shown, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a.name < b.name;
  });

  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  Dir1->clear();
  QListWidgetItem* current = nullptr;
  for (int depth = 0; depth < chain.size(); ++depth) {
    const QByteArray& step = chain[depth];
    const QString name =
        depth == 0 ? ShownPath(step) : ShownName(step.mid(step.lastIndexOf('/') + 1));
    auto* item = new QListWidgetItem(open, name, Dir1);
    item->setData(kPathRole, step);
    item->setData(kDepthRole, depth);
    current = item;
  }
  for (const Child& child : children) {
    auto* item = new QListWidgetItem(closed, child.shown, Dir1);
    item->setData(kPathRole, Join(clean, child.name));
    item->setData(kDepthRole, chain.size());
  }
  rows_->SetLevels(static_cast<int>(chain.size()), Dir1->viewport()->width(),
                   2 * Dir1->fontMetrics().horizontalAdvance(' ') + 4);
  Dir1->setCurrentItem(current);

  const bool changed = clean != path_;
  path_ = clean;
  if (root != shownRoot_) {
    // Walking down into a directory on another mounted file system is a change of drive.
    shownRoot_ = root;
    const QSignalBlocker blocker(Drive1);
    Drive1->setCurrentIndex(std::max(0, Drive1->findData(root)));
    DriveState::Instance().SetCurrentRoot(root);
  }
  if (changed) Dir1_Change();
  return true;
}

void frmDir::Dir1_Change() {
  ShowPath();
  DriveState::Instance().SetCurrentDirectory(shownRoot_, path_);
}

void frmDir::ShowPath() {
  // Within its own place above the list, never under the buttons: a long path is shortened in
  // its middle, keeping the open directory's own name.
  ShowElidedPath(Label1[1], ShownPath(path_), Dir1->width());
}

void frmDir::Drive1_Change(int index) {
  const QString root = Drive1->itemData(index).toString();
  const QByteArray remembered = DriveState::Instance().CurrentDirectoryOf(root);
  QString error;
  bool ok = SetDir1Path(remembered, error);
  if (!ok && remembered != root.toUtf8()) {
    QString rootError;
    ok = SetDir1Path(root.toUtf8(), rootError);
  }
  if (!ok) {
    dialogs_.Message(this, {kAppTitle, error});
    // Back to the drive of the directory the list still shows.
    const int shown = Drive1->findData(shownRoot_);
    if (shown >= 0 && shown != index) Drive1->setCurrentIndex(shown);
    return;
  }
  DriveState::Instance().SetCurrentRoot(root);
}

void frmDir::Command1_Click() {
  outputDir_ = path_;
  accept();
}

void frmDir::Command2_Click() {
  outputDir_.clear();
  reject();
}

bool frmDir::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  // Escape cancels from every control, before the control itself sees the key.
  if (key == Qt::Key_Escape) {
    Command2_Click();
    return true;
  }
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (enter && (watched == Command1 || watched == Command2)) {
    static_cast<QPushButton*>(watched)->click();
    return true;
  }
  if (watched == Dir1 && enter) {
    const QListWidgetItem* item = Dir1->currentItem();
    const QByteArray highlighted = item != nullptr ? item->data(kPathRole).toByteArray() : path_;
    if (highlighted == path_) {
      Command1_Click();
    } else {
      QString error;
      if (!SetDir1Path(highlighted, error)) dialogs_.Message(this, {kAppTitle, error});
    }
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tarnwick::ui
