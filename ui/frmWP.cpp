#include "ui/frmWP.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"
#include "jobs/Summary.h"
#include "jobs/TreeWalk.h"
#include "run/FailureLog.h"
#include "run/Interrupt.h"
#include "text/DisplayName.h"
#include "text/Path.h"
#include "ui/Icon.h"
#include "ui/Layout.h"
#include "ui/frmAbout.h"

namespace tarnwick::app {

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ui::OpenRequest frmWP::OpenRequestFor(int m) {
  ui::OpenRequest request;
  const jobs::Job* job = jobs::FindJob(m);
  if (job == nullptr) return request;
  request.title = FromUtf8(job->caption);
  request.filters = job->filters;
  request.defaultSuffix = FromUtf8(job->defaultSuffix);
  return request;
}

QByteArray frmWP::LocalPathOf(const QUrl& url) {
  if (url.scheme() != QLatin1String("file")) return {};
  if (!url.host().isEmpty() && url.host() != QLatin1String("localhost")) return {};
  // Never through toLocalFile(): its text would carry U+FFFD for each byte that is not UTF-8,
  // and that text's bytes can be the name of another file.
  const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  // No name holds a NUL: the system would read the path only up to it, another file's.
  return path.contains('\0') ? QByteArray() : path;
}

frmWP::frmWP(ui::Dialogs& dialogs, fs::FileSystem& fs, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), fs_(fs), host_(dialogs, this) {
  setObjectName("frmWP");
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(ui::ProgramIcon());
  setAttribute(Qt::WA_QuitOnClose, true);

  const char* frames[3] = {"WRDﾌｧｲﾙの修正(&W)", "改行ｺｰﾄﾞの変更(&E)", "ﾍｯﾀﾞﾌｧｲﾙ作成(&H)"};
  const char* labels[3] = {
      "CMPLAY Ver3.30以前 etc で文字の位置が X,Y逆になってしまうのを修正します。",
      "メモ帳などで開いたときにすべて１行で表示されてしまう文章を修正します。",
      "ﾀﾞｳﾝﾛｰﾄﾞ時に表示される補足説明を別のﾌｧｲﾙに書き込みます(NIFTY-Serveのみ)。"};
  QPushButton* runButtons[3];
  for (int n = 0; n < 3; ++n) {
    Frame1[n] = new QGroupBox(QString::fromUtf8(frames[n]), this);
    Frame1[n]->setObjectName(QString("Frame1_%1").arg(n));
    Label1[n] = new QLabel(QString::fromUtf8(labels[n]), Frame1[n]);
    Label1[n]->setObjectName(QString("Label1_%1").arg(n));
    Label1[n]->setTextFormat(Qt::PlainText);
    runButtons[n] = new QPushButton(QStringLiteral("実行"), Frame1[n]);
    runButtons[n]->setObjectName(QString("Command%1").arg(n + 1));
    // Three buttons read "実行": a screen reader tells them apart by the operation they run.
    runButtons[n]->setAccessibleName(
        QStringLiteral("実行: ") +
        QString::fromUtf8(frames[n]).section(QStringLiteral("(&"), 0, 0));
    runButtons[n]->setAccessibleDescription(Label1[n]->text());
  }
  Command1 = runButtons[0];
  Command2 = runButtons[1];
  Command3 = runButtons[2];
  Command4 = new QPushButton(QStringLiteral("終了(&N)"), this);
  Command4->setObjectName("Command4");
  Command5 = new QPushButton(QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)"), this);
  Command5->setObjectName("Command5");
  Check1 = new QCheckBox(QStringLiteral("バックファイルを残す。(&B)"), this);
  Check1->setObjectName("Check1");
  Check1->setChecked(true);

  // Enter presses the button that has the focus, as on the system the program comes from.
  for (QPushButton* button : {Command1, Command2, Command3, Command4, Command5}) {
    button->setAutoDefault(true);
  }
  setTabOrder(Command1, Command2);
  setTabOrder(Command2, Command3);
  setTabOrder(Command3, Command4);
  setTabOrder(Command4, Command5);
  setTabOrder(Command5, Check1);

  connect(Command1, &QPushButton::clicked, this, &frmWP::Command1_Click);
  connect(Command2, &QPushButton::clicked, this, &frmWP::Command2_Click);
  connect(Command3, &QPushButton::clicked, this, &frmWP::Command3_Click);
  connect(Command4, &QPushButton::clicked, this, &frmWP::Command4_Click);
  connect(Command5, &QPushButton::clicked, this, &frmWP::Command5_Click);

  // Files dropped on an operation's frame, its description or its button run that operation.
  for (QGroupBox* frame : Frame1) {
    frame->setAcceptDrops(true);
    frame->installEventFilter(this);
  }

  Form_Load();
  Command1->setFocus();
}

void frmWP::Form_Load() {
  ui::BusyPointer busy;
  setWindowTitle(ui::kAppTitle);

  const double k = ui::ScaleFactor(this);
  const ui::Twips t(this);
  const double frameTops[3] = {120, 960, 1800};
  for (int n = 0; n < 3; ++n) {
    Frame1[n]->setGeometry(t.Rect(120 * k, frameTops[n] * k, 7335 * k, 735 * k));
    ui::PlaceLabel(Label1[n], t, 840 * k, 300 * k);
  }
  for (QPushButton* button : {Command1, Command2, Command3}) {
    button->setGeometry(t.Rect(120 * k, 240 * k, 615 * k, 375 * k));
  }
  // The design's frames draw their border through the middle of the caption; Qt's styles draw it
  // below the caption, where the 実行 button of the design would lie on it. What lies inside a
  // frame moves down just far enough to keep a pixel of the frame's background above the button.
  frameShift_ = std::max(0, ui::FrameBorderTop(Frame1[0]) + 2 - Command1->y());
  for (int n = 0; n < 3; ++n) {
    for (QWidget* inside : Frame1[n]->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      inside->move(inside->x(), inside->y() + frameShift_);
    }
  }
  Command4->setGeometry(t.Rect(4080 * k, 2640 * k, 1575 * k, 375 * k));
  Command5->setGeometry(t.Rect(5760 * k, 2640 * k, 1575 * k, 375 * k));
  Check1->setGeometry(t.Rect(240 * k, 2640 * k, 2655 * k, 375 * k));
  int clientWidth = t.X(7560 * k);
  int clientHeight = t.Y(3090 * k);

  // The caption and the style's margins of a frame keep their pixels when the font is made
  // smaller (a window shrunk to fit a small screen at a large scale), so there the button pushed
  // below the caption would reach past the frame's bottom border. The frames then grow just
  // enough to hold what lies in them whole, above a pixel of background, and what lies below
  // them moves down; at the designed sizes there is room to spare.
  int taller = 0;
  for (QGroupBox* frame : Frame1) {
    for (QWidget* inside : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      taller = std::max(taller, inside->geometry().bottom() + 3 - frame->height());
    }
  }
  if (taller > 0) {
    for (int n = 0; n < 3; ++n) {
      const QRect frame = Frame1[n]->geometry();
      Frame1[n]->setGeometry(frame.x(), frame.y() + n * taller, frame.width(),
                             frame.height() + taller);
    }
    for (QWidget* below : std::initializer_list<QWidget*>{Command4, Command5, Check1})
      below->move(below->x(), below->y() + 3 * taller);
    clientHeight += 3 * taller;
  }

  // The descriptions size themselves to the font. Where a font sets them wider than the one the
  // window was designed with, the frames, the buttons at the right and the window grow by what the
  // widest lacks, so that no description is cut off at its frame's edge.
  int lacking = 0;
  for (int n = 0; n < 3; ++n) {
    const int needed = Label1[n]->geometry().right() + 1 + t.X(120 * k);
    lacking = std::max(lacking, needed - Frame1[n]->width());
  }
  if (lacking > 0) {
    for (QGroupBox* frame : Frame1) frame->resize(frame->width() + lacking, frame->height());
    for (QPushButton* button : {Command4, Command5})
      button->move(button->x() + lacking, button->y());
    clientWidth += lacking;
  }
  // Too large for its screen: the window font, and with it the whole layout, is made just small
  // enough, as a smaller window font would make it.
  if (const double shrink = ui::ShrinkToFit(this, QSize(clientWidth, clientHeight)); shrink < 1) {
    const QFont smaller = ui::Shrunk(font(), shrink);
    if (smaller.pointSizeF() < font().pointSizeF()) {
      setFont(smaller);
      return Form_Load();
    }
  }
  setFixedSize(clientWidth, clientHeight);
  ui::CentreOnScreen(this);
}

void frmWP::RunOperation(int m) {
  const jobs::Job* job = jobs::FindJob(m);
  if (job == nullptr) return;
  ui::OpenRequest request = OpenRequestFor(m);
  request.directory = ui::Bytes(state_.LastDir.empty() ? fs_.CurrentDirectory() : state_.LastDir);
  const std::optional<ui::OpenAnswer> answer = dialogs_.GetOpenFiles(this, request);
  if (!answer) return;
  RunChosen(m, *answer);
}

void frmWP::RunChosen(int m, const ui::OpenAnswer& answer) {
  const jobs::Job* job = jobs::FindJob(m);
  if (job == nullptr || running_) return;
  running_ = true;
  const struct Over {
    bool& running;
    ~Over() { running = false; }
  } over{running_};

  state_.KeepBackups = Check1->isChecked();
  jobs::Selection selection;
  selection.directory = ui::Bytes(answer.directory);
  for (const QByteArray& name : answer.names) selection.names.push_back(ui::Bytes(name));
  selection.trees = answer.trees;
  selection.treeAt = answer.treeAt;
  // A signal stops the program the same way from the first box of a run to its summary box: the
  // run itself notes signals only while it works, and the last boxes come after it.
  const run::InterruptGuard interrupts;
  const jobs::RunOutcome outcome = jobs::FileOpen(*job, state_, host_, fs_, selection);
  const std::string summaryText = jobs::SummaryText(*job, state_.FileCount, state_.KeepBackups);
  if (outcome.interruptedBy != 0) {
    // Stopped by a signal (Ctrl-C in the terminal, a logout): no box that would wait for a click;
    // the terminal is told what happened and the program ends as the signal asked.
    // Its names escaped as tarnwick-cli escapes them: a name's bytes never reach the terminal
    // as a command.
    EndBySignal(outcome.interruptedBy,
                text::EscapedText(outcome.interruption, true) + "\n" + summaryText);
  }
  // Every file was done; a signal came while the last failure was shown.
  if (const int signal = run::PendingInterrupt(); signal != 0) EndBySignal(signal, summaryText);

  ui::MessageRequest summary;
  summary.text = QString::fromStdString(summaryText);
  summary.icon = QMessageBox::Warning;
  dialogs_.Message(this, summary);
  if (const int signal = run::PendingInterrupt(); signal != 0) EndBySignal(signal, summaryText);
}

void frmWP::EndBySignal(int signal, const std::string& said) {
  std::fprintf(stderr, "%s\n", said.c_str());
  std::fflush(stderr);
  std::_Exit(128 + signal);
}

bool frmWP::eventFilter(QObject* watched, QEvent* event) {
  const int frame = static_cast<int>(std::find(std::begin(Frame1), std::end(Frame1), watched) -
                                     std::begin(Frame1));
  if (frame >= 3) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // Refused during a run and while a dialog or box waits, like any other input then. Taken
      // only as a copy, whatever the source proposes: a move would have the file manager delete
      // the files once the drop is done, and a link would leave it a link to them.
      auto* drag = static_cast<QDropEvent*>(event);
      const QList<QUrl> urls = drag->mimeData()->urls();
      const bool files = std::any_of(urls.begin(), urls.end(),
                                     [](const QUrl& url) { return !LocalPathOf(url).isEmpty(); });
      if (files && drag->possibleActions().testFlag(Qt::CopyAction) && !running_ && !dropPending_ &&
          QApplication::activeModalWidget() == nullptr) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (running_ || dropPending_ || QApplication::activeModalWidget() != nullptr ||
          !drop->possibleActions().testFlag(Qt::CopyAction)) {
        drop->ignore();
        return true;
      }
      QByteArrayList paths;
      for (const QUrl& url : drop->mimeData()->urls()) {
        const QByteArray path = LocalPathOf(url);
        if (!path.isEmpty()) paths << path;
      }
      if (paths.isEmpty()) return true;
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      dropPending_ = true;
      // The run waits for dialogs and boxes: not inside the drag's own handling, which the
      // source of the drag waits for.
      QMetaObject::invokeMethod(
          this, [this, m = frame + 1, paths] { RunDropped(m, paths); }, Qt::QueuedConnection);
      return true;
    }
    default:
      return QWidget::eventFilter(watched, event);
  }
}

namespace {

// The names a question about dropped files lists, one bracketed path a line; a long list is cut.
std::string ListedNames(const std::vector<std::string>& paths) {
  constexpr std::size_t kShown = 10;
  std::string text;
  for (std::size_t i = 0; i < paths.size() && i < kShown; ++i)
    text += run::Bracketed(paths[i]) + "\n";
  if (paths.size() > kShown) text += "ほか" + std::to_string(paths.size() - kShown) + "個\n";
  return text;
}

}  // namespace

void frmWP::RunDropped(int m, const QByteArrayList& paths) {
  dropPending_ = false;
  const jobs::Job* job = jobs::FindJob(m);
  if (job == nullptr) return;
  const jobs::OpenFilter& filter = job->filters.front();
  const std::string description(filter.description);
  const std::string caption(job->caption);
  const auto ask = [this](const std::string& text) {
    ui::MessageRequest question;
    question.text = ui::ShownMessage(text);
    question.icon = QMessageBox::Question;
    question.buttons = QMessageBox::Yes | QMessageBox::No;
    question.defaultButton = QMessageBox::No;  // Enter by mistake changes nothing
    return dialogs_.Message(this, question) == QMessageBox::Yes;
  };

  // Each path as the drop gave its bytes, never through a text string, so that no name can
  // become another file's. What is not a directory is a file: one that is gone is reported by
  // the run like any missing file.
  struct Dropped {
    std::string path;
    bool tree = false;
    bool listed = true;  // a file that the job's filter lists
    // A tree's files, which the run takes through the directories it holds, as tarnwick-cli -r
    // does.
    std::shared_ptr<jobs::ListedTree> files;
  };
  std::vector<Dropped> dropped;
  std::string directory;  // where the next Open dialog starts
  std::vector<std::string> outside;
  std::vector<std::string> trees;
  for (const QByteArray& bytes : paths) {
    Dropped item;
    item.path = ui::Bytes(ui::CleanPath(bytes));
    fs::FileStatus status;
    item.tree = !fs_.Status(item.path, status) && status.directory;
    if (directory.empty()) directory = item.tree ? item.path : text::DirectoryOf(item.path);
    if (item.tree) {
      trees.push_back(item.path);
    } else if (!filter.Lists(text::BaseName(item.path))) {
      item.listed = false;
      outside.push_back(item.path);
    }
    dropped.push_back(std::move(item));
  }
  bool takeOutside = false;
  if (!outside.empty()) {
    const std::string these = outside.size() == 1 ? "このファイル" : "これらのファイル";
    takeOutside = ask(ListedNames(outside) + these + "は" + run::Bracketed(description) +
                      "ではありません。\n" + these + "にも" + run::Bracketed(caption) +
                      "を実行しますか？\n" + "（いいえ: " + these + "は処理しません。）");
  }
  QStringList failures;
  std::size_t inTrees = 0;
  for (Dropped& item : dropped) {
    if (!item.tree) continue;
    item.files = std::make_shared<jobs::ListedTree>();
    jobs::ListTree(fs_, item.path, job->filters.first(1), *item.files,
                   [&failures](std::error_code ec, const std::string& where) {
                     failures << ui::ShownMessage(run::FailureText(ec, where));
                   });
    inTrees += item.files->FileCount();
  }
  if (!failures.isEmpty()) {
    ui::MessageRequest message;
    message.text = failures.back();
    dialogs_.Message(this, message);
  }
  if (inTrees > 0) {
    const std::string these = trees.size() == 1 ? "このディレクトリ" : "これらのディレクトリ";
    if (!ask(ListedNames(trees) + these + "とその下のディレクトリにある" +
             run::Bracketed(description) + "の" + std::to_string(inTrees) + "個のファイルに" +
             run::Bracketed(caption) + "を実行します。よろしいですか？")) {
      return;
    }
  }
  // In the order dropped. A name in the directory itself is given as it would be by the dialog;
  // the others in full.
  ui::OpenAnswer answer;
  answer.directory = ui::Bytes(directory);
  const std::string prefix = directory == "/" ? directory : directory + '/';
  for (Dropped& item : dropped) {
    if (item.tree) {
      answer.trees.push_back(std::move(item.files));
      answer.treeAt.push_back(static_cast<std::size_t>(answer.names.size()));
      continue;
    }
    if (!item.listed && !takeOutside) continue;
    const std::string& file = item.path;
    const std::string_view rest = std::string_view(file).substr(
        file.compare(0, prefix.size(), prefix) == 0 ? prefix.size() : 0);
    const bool inside =
        rest.size() < file.size() && !rest.empty() && rest.find('/') == std::string_view::npos;
    answer.names << ui::Bytes(inside ? std::string(rest) : file);
  }
  if (answer.names.isEmpty() && answer.trees.empty()) return;  // every dropped file left out
  RunChosen(m, answer);
}

void frmWP::Command4_Click() {
  // At once, without a question: nothing is kept. Outside an event loop (a test pressing the
  // button) a quit would stay pending and end the next modal dialog at once, so it is only asked
  // of a running loop.
  QApplication::closeAllWindows();
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::quit();
}

void frmWP::Command5_Click() {
  ui::frmAbout about(dialogs_, this);
  about.exec();
}

}  // namespace tarnwick::app
