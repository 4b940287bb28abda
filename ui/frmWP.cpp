#include "ui/frmWP.h"

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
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

ui::OpenAnswer frmWP::DroppedAnswer(int m, const QStringList& paths, fs::FileSystem& fs,
                                    QStringList& failures) {
  ui::OpenAnswer answer;
  const jobs::Job* job = jobs::FindJob(m);
  if (job == nullptr) return answer;
  // A file dropped is a name; a directory, the tree the walk lists, whose files the run takes
  // through the directories it holds, as tarnwick-cli -r does.
  struct Dropped {
    std::string file;
    std::shared_ptr<jobs::ListedTree> tree;
  };
  std::vector<Dropped> dropped;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    const std::string name =
        QFile::encodeName(QDir::cleanPath(info.absoluteFilePath())).toStdString();
    if (!info.isDir()) {
      if (answer.directory.isEmpty()) answer.directory = info.absolutePath();
      dropped.push_back({name, nullptr});
      continue;
    }
    if (answer.directory.isEmpty()) answer.directory = QDir::cleanPath(info.absoluteFilePath());
    auto tree = std::make_shared<jobs::ListedTree>();
    jobs::ListTree(fs, name, job->filters.first(1), *tree,
                   [&failures](std::error_code ec, const std::string& where) {
                     failures << QString::fromStdString(run::FailureText(ec, where));
                   });
    dropped.push_back({{}, std::move(tree)});
  }
  // A name in the directory itself is given as it would be by the dialog; the others in full.
  const QString prefix = answer.directory == "/" ? answer.directory : answer.directory + '/';
  for (Dropped& item : dropped) {
    if (item.tree) {
      answer.trees.push_back(std::move(item.tree));
      answer.treeAt.push_back(static_cast<std::size_t>(answer.names.size()));
      continue;
    }
    const QString path = QFile::decodeName(item.file.c_str());
    const QString rest = path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
    answer.names << (!rest.isEmpty() && !rest.contains('/') ? rest : path);
  }
  return answer;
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
  const int clientHeight = t.Y(3090 * k);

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
  setFixedSize(clientWidth, clientHeight);
  ui::CentreOnScreen(this);
}

void frmWP::RunOperation(int m) {
  const jobs::Job* job = jobs::FindJob(m);
  if (job == nullptr) return;
  ui::OpenRequest request = OpenRequestFor(m);
  request.directory =
      state_.LastDir.empty() ? QDir::currentPath() : QFile::decodeName(state_.LastDir.c_str());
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
  selection.directory = QFile::encodeName(answer.directory).toStdString();
  for (const QString& name : answer.names) {
    selection.names.push_back(QFile::encodeName(name).toStdString());
  }
  selection.trees = answer.trees;
  selection.treeAt = answer.treeAt;
  const jobs::RunOutcome outcome = jobs::FileOpen(*job, state_, host_, fs_, selection);
  if (outcome.interruptedBy != 0) {
    // Stopped by a signal (Ctrl-C in the terminal, a logout): no box that would wait for a click;
    // the terminal is told what happened and the program ends as the signal asked.
    const std::string summaryText = jobs::SummaryText(*job, state_.FileCount, state_.KeepBackups);
    std::fprintf(stderr, "%s\n%s\n", outcome.interruption.c_str(), summaryText.c_str());
    std::fflush(stderr);
    std::_Exit(128 + outcome.interruptedBy);
  }

  ui::MessageRequest summary;
  summary.text =
      QString::fromStdString(jobs::SummaryText(*job, state_.FileCount, state_.KeepBackups));
  summary.icon = QMessageBox::Warning;
  dialogs_.Message(this, summary);
}

bool frmWP::eventFilter(QObject* watched, QEvent* event) {
  const int frame = static_cast<int>(std::find(std::begin(Frame1), std::end(Frame1), watched) -
                                     std::begin(Frame1));
  if (frame >= 3) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // Refused during a run and while a dialog or box waits, like any other input then.
      auto* drag = static_cast<QDropEvent*>(event);
      const QList<QUrl> urls = drag->mimeData()->urls();
      const bool files =
          std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
      if (files && !running_ && !dropPending_ && QApplication::activeModalWidget() == nullptr) {
        drag->acceptProposedAction();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (running_ || dropPending_ || QApplication::activeModalWidget() != nullptr) {
        drop->ignore();
        return true;
      }
      QStringList paths;
      for (const QUrl& url : drop->mimeData()->urls()) {
        if (url.isLocalFile()) paths << url.toLocalFile();
      }
      if (paths.isEmpty()) return true;
      drop->acceptProposedAction();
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

void frmWP::RunDropped(int m, const QStringList& paths) {
  dropPending_ = false;
  QStringList failures;
  const ui::OpenAnswer answer = DroppedAnswer(m, paths, fs_, failures);
  if (!failures.isEmpty()) {
    ui::MessageRequest message;
    message.text = failures.back();
    dialogs_.Message(this, message);
  }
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
