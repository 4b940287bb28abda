// Files and directories dropped on the main window, as from a file manager: on an operation's
// frame, its description or its 実行 button, they run that operation exactly as if they had been
// chosen in its Open dialog; a directory stands for the files of its tree that the operation's
// filter lists, as tarnwick-cli -r takes them. During a run, and while a box waits, drops are
// refused.
#include <QCheckBox>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include "fs/PosixFileSystem.h"
#include "support/GuiTest.h"
#include "support/WatchedFileSystem.h"
#include "ui/frmWP.h"

using tarnwick::app::frmWP;
using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Drags `paths` over `target` and lets them go there. Qt delivers a drop to the widget under
// the pointer that takes drops, or to the nearest of its containers that does; false when none
// takes it or the one that does refuses it.
bool Drop(QWidget* target, const QStringList& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  QPoint at = target->rect().center();
  while (target != nullptr && !target->acceptDrops() && !target->isWindow()) {
    at = target->mapToParent(at);
    target = target->parentWidget();
  }
  if (target == nullptr || !target->acceptDrops()) return false;
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

// The paths the run looked at, relative to `dir`, backups left out.
QStringList Looked(const WatchedFileSystem& fs, const QString& dir) {
  QStringList looked;
  for (const std::string& path : fs.tested) {
    const QString name = QDir(dir).relativeFilePath(QFile::decodeName(path.c_str()));
    if (!name.endsWith(".bak")) looked << name;
  }
  return looked;
}

// A window that offers files to drag, as a file manager does: a press on it starts the drag,
// offering to copy, move or link them, and proposing a move, as a file manager does within one
// file system.
class FileSource : public QLabel {
 public:
  explicit FileSource(const QStringList& paths) : QLabel("files"), paths_(paths) {
    setObjectName("FileSource");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  }

  // What the drop was taken as: the source deletes moved files, and leaves links to linked ones.
  Qt::DropAction result = Qt::IgnoreAction;

 protected:
  void mousePressEvent(QMouseEvent*) override {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths_) urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    result = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction);
  }

 private:
  QStringList paths_;
};

}  // namespace

class DropTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { CleanUpAfterTest(); }

  // Where the drop lands, what it holds, and what the run then did: the paths it looked at in
  // order, where the next Open dialog starts, and the summary.
  void drop_data() {
    QTest::addColumn<QString>("target");       // an object name in the main window
    QTest::addColumn<QStringList>("dropped");  // relative to the test's directory
    QTest::addColumn<QStringList>("looked");
    QTest::addColumn<QString>("lastDir");
    QTest::addColumn<QString>("summary");
    // The questions asked before the run (a dropped file its filter does not list, a run over a
    // tree), each answered Yes.
    QTest::addColumn<int>("questions");
    QTest::newRow("two files on the button, in the order dropped")
        << "Command2" << QStringList{"texts/b.txt", "texts/a.txt"}
        << QStringList{"texts/b.txt", "texts/a.txt"} << "texts"
        << "2個のファイルを変更しました。" << 0;
    QTest::newRow("a file on the description")
        << "Label1_1" << QStringList{"texts/a.txt"} << QStringList{"texts/a.txt"} << "texts"
        << "1個のファイルを変更しました。" << 0;
    // By name in each directory; "*.txt;*.doc;*.hed" lists every case; hidden directories and
    // files of other kinds are left out.
    QTest::newRow("a directory on the frame")
        << "Frame1_1" << QStringList{"texts"}
        << QStringList{"texts/B.DOC", "texts/a.txt", "texts/b.txt", "texts/deeper/c.hed"} << "texts"
        << "4個のファイルを変更しました。" << 1;
    QTest::newRow("a directory and a file elsewhere")
        << "Command1" << QStringList{"songs", "texts/a.txt"}
        << QStringList{"songs/intro.WRD", "songs/song.wrd", "texts/a.txt"} << "songs"
        << "2個のファイルを変更しました。" << 2;
    QTest::newRow("a directory without a listed file")
        << "Command1" << QStringList{"empty"} << QStringList{} << "empty"
        << "変更が必要なファイルはありませんでした。" << 0;
  }

  void drop() {
    QFETCH(QString, target);
    QFETCH(QStringList, dropped);
    QFETCH(QStringList, looked);
    QFETCH(QString, lastDir);
    QFETCH(QString, summary);
    QFETCH(int, questions);
    QTemporaryDir dir;
    const QDir here(dir.path());
    for (const char* sub : {"texts/deeper", "texts/.hidden", "songs", "empty"}) here.mkpath(sub);
    for (const char* name : {"texts/a.txt", "texts/b.txt", "texts/B.DOC", "texts/deeper/c.hed",
                             "texts/notes.log", "texts/.hidden/h.txt", "texts/.dot.txt"}) {
      WriteFile(here.filePath(name), "one\rtwo\r");
    }
    WriteFile(here.filePath("songs/song.wrd"), "@LOCATE(1,2)\r\n");
    WriteFile(here.filePath("songs/intro.WRD"), "@LOCATE(3,4)\r\n");
    WriteFile(here.filePath("empty/readme.txt"), "not a WRD file");
    WatchedFileSystem fs;
    FakeDialogs dialogs;
    for (int i = 0; i < questions; ++i) dialogs.buttonAnswers.push_back(QMessageBox::Yes);
    frmWP window(dialogs, fs);
    window.show();
    window.Check1->setChecked(false);
    QStringList paths;
    for (const QString& name : dropped) paths << here.filePath(name);

    QVERIFY(Drop(window.findChild<QWidget*>(target), paths));
    QTRY_COMPARE(dialogs.messages.size(), questions + 1);
    QCOMPARE(Looked(fs, dir.path()), looked);
    QCOMPARE(QString::fromStdString(window.State().LastDir), here.filePath(lastDir));
    QCOMPARE(dialogs.messages.back().request.text, summary);  // no backups: no line about them
    QVERIFY(dialogs.openRequests.isEmpty());
    QCOMPARE(QFile::exists(here.filePath("texts/a.bak")), false);
    if (looked.contains("texts/a.txt") && target != "Command1") {
      QCOMPARE(ReadFile(here.filePath("texts/a.txt")), QByteArray("one\r\ntwo\r\n"));
    }
    QCOMPARE(ReadFile(here.filePath("texts/.hidden/h.txt")), QByteArray("one\rtwo\r"));
    window.close();
  }

  // Header creation asks for the output directory, starting on the drop's directory; a dropped
  // file that has gone meanwhile is reported like one chosen in the dialog; the backup check box
  // counts as for a run from the dialog.
  void asChosenInTheDialog() {
    QTemporaryDir dir;
    const QDir here(dir.path());
    here.mkpath("logs");
    here.mkpath("out");
    WriteFile(here.filePath("logs/s.log"), "接続しました\r\n");
    WriteFile(here.filePath("memo.txt"), "a\rb\r");
    FakeDialogs dialogs;
    dialogs.directoryAnswers.push_back(here.filePath("out"));
    dialogs.buttonAnswers.push_back(QMessageBox::Yes);  // the run over the tree
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    QVERIFY(Drop(window.Command3, {here.filePath("logs")}));
    QTRY_COMPARE(dialogs.messages.size(), 2);
    QCOMPARE(dialogs.directoryRequests, QStringList{here.filePath("logs")});
    QCOMPARE(dialogs.messages[1].request.text,
             QStringLiteral("ヘッダファイルが見つかりませんでした。"));

    dialogs.messages.clear();
    QVERIFY(Drop(window.Frame1[1], {here.filePath("gone.txt"), here.filePath("memo.txt")}));
    QTRY_COMPARE(dialogs.messages.size(), 2);
    QCOMPARE(dialogs.beeps, 1);
    QCOMPARE(dialogs.messages[0].request.text,
             "「" + here.filePath("gone.txt") + "」\nファイルが見つかりません。");
    QCOMPARE(dialogs.messages[1].request.text,
             QStringLiteral("1個のファイルを変更しました。\n"
                            "なお元のファイルは拡張子「BAK」に変更してあります。"));
    QCOMPARE(ReadFile(here.filePath("memo.bak")), QByteArray("a\rb\r"));
    window.close();
  }

  // A dropped directory is taken as tarnwick-cli -r takes a tree, through the same walk: a
  // directory of it swapped for a link out of the tree while the run works is left alone and
  // named before the summary, and nothing outside the tree is touched.
  void aDirectorySwappedDuringTheRun() {
    QTemporaryDir dir;
    const QDir here(dir.path());
    for (const char* sub : {"texts/zsub", "outside", "aside"}) here.mkpath(sub);
    WriteFile(here.filePath("texts/a.txt"), "one\rtwo\r");
    WriteFile(here.filePath("texts/zsub/b.txt"), "one\rtwo\r");
    WriteFile(here.filePath("outside/b.txt"), "outside\r");
    WatchedFileSystem fs;
    fs.SlowReads(64, 0);
    bool swapped = false;
    fs.onRead = [&] {
      if (swapped) return;
      swapped = true;
      QVERIFY(QDir().rename(here.filePath("texts/zsub"), here.filePath("aside/zsub")));
      QVERIFY(QFile::link(here.filePath("outside"), here.filePath("texts/zsub")));
    };
    FakeDialogs dialogs;
    dialogs.buttonAnswers.push_back(QMessageBox::Yes);  // the run over the tree
    frmWP window(dialogs, fs);
    window.show();
    window.Check1->setChecked(false);
    QVERIFY(Drop(window.Frame1[1], {here.filePath("texts")}));
    QTRY_COMPARE(dialogs.messages.size(), 3);
    QVERIFY(swapped);
    QCOMPARE(
        dialogs.messages[1].request.text,
        "「" + here.filePath("texts/zsub") + "」\n実行中に変更されたので、そのままにしました。");
    QCOMPARE(dialogs.messages[2].request.text, QStringLiteral("1個のファイルを変更しました。"));
    QCOMPARE(ReadFile(here.filePath("texts/a.txt")), QByteArray("one\r\ntwo\r\n"));
    QCOMPARE(ReadFile(here.filePath("aside/zsub/b.txt")), QByteArray("one\rtwo\r"));
    QCOMPARE(ReadFile(here.filePath("outside/b.txt")), QByteArray("outside\r"));
    QCOMPARE(here.entryList(QDir::Files, QDir::Name).size(), 0);
    QCOMPARE(QDir(here.filePath("outside")).entryList(QDir::Files), QStringList{"b.txt"});
    window.close();
  }

  // A real drag on the X server, as from a file manager: the pointer, pressed on another window
  // that offers the files to copy, move or link, moves to the 実行 button and lets go there. The
  // drop is taken as a copy.
  void dragOnTheScreen() {
    if (!OnRealDisplay()) QSKIP("the offscreen platform has no pointer to drag with");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xdotool.isEmpty())
      QSKIP("xdotool (scripts/install-deps installs it) drags as a person does");
    QTemporaryDir dir;
    WriteFile(QDir(dir.path()).filePath("memo.txt"), "one\rtwo\r");
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    FileSource source({QDir(dir.path()).filePath("memo.txt")});
    source.setGeometry(window.frameGeometry().left(), window.frameGeometry().bottom() + 40, 120,
                       60);
    source.show();
    QVERIFY(QTest::qWaitForWindowExposed(&source));

    const QPoint from = source.mapToGlobal(source.rect().center());
    const QPoint to = window.Command2->mapToGlobal(window.Command2->rect().center());
    QStringList steps{"mousemove", QString::number(from.x()), QString::number(from.y()),
                      "mousedown", "1"};
    for (int step = 1; step <= 10; ++step) {
      const QPoint at = from + (to - from) * step / 10;
      steps << "sleep"
            << "0.05"
            << "mousemove" << QString::number(at.x()) << QString::number(at.y());
    }
    steps << "sleep"
          << "0.2"
          << "mouseup"
          << "1";
    // Not waited for here: while the drag lasts, the program is in the drag's own event loop.
    QVERIFY(QProcess::startDetached(xdotool, steps));
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages.size(), 1, 10000);
    QCOMPARE(dialogs.messages[0].request.text,
             QStringLiteral("1個のファイルを変更しました。\n"
                            "なお元のファイルは拡張子「BAK」に変更してあります。"));
    QCOMPARE(ReadFile(QDir(dir.path()).filePath("memo.txt")), QByteArray("one\r\ntwo\r\n"));
    QTRY_COMPARE(source.result, Qt::CopyAction);  // never a move or a link
    source.close();
    window.close();
  }

  // Nothing can be dropped while a run works or a box waits: the drag is refused, and nothing
  // is run afterwards either. Things that are not files are refused at any time.
  void refused() {
    QTemporaryDir dir;
    const QDir here(dir.path());
    QByteArray lines;
    for (int i = 0; i < 200; ++i) lines += "line\r";
    WriteFile(here.filePath("long.txt"), lines);
    WriteFile(here.filePath("other.txt"), "x\ry\r");
    WatchedFileSystem fs;
    fs.SlowReads(64, 1);
    FakeDialogs dialogs;
    frmWP window(dialogs, fs);
    window.show();
    int tries = 0;
    int accepted = 0;
    fs.onRead = [&] {
      if (tries++ == 3) accepted += Drop(window.Command1, {here.filePath("other.txt")});
    };
    QVERIFY(Drop(window.Command2, {here.filePath("long.txt")}));
    QTRY_COMPARE(dialogs.messages.size(), 1);
    QVERIFY(tries > 3);
    QCOMPARE(accepted, 0);
    QTest::qWait(50);
    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(ReadFile(here.filePath("other.txt")), QByteArray("x\ry\r"));

    // A modal box is open (the About box).
    bool refusedInBox = false;
    ModalAnswers answers;
    answers.Add(Is<QDialog>, [&](QWidget* about) {
      refusedInBox = !Drop(window.Command2, {here.filePath("other.txt")});
      static_cast<QDialog*>(about)->reject();
    });
    answers.Start();
    window.Command5->click();
    QVERIFY(answers.Done());
    QVERIFY(refusedInBox);

    QVERIFY(!Drop(window.Check1, {here.filePath("other.txt")}));  // no operation's place
    QMimeData text;
    text.setText("not a file");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.Frame1[1], &enter);
    QVERIFY(!enter.isAccepted());
    QCOMPARE(ReadFile(here.filePath("other.txt")), QByteArray("x\ry\r"));
    window.close();
  }
};

TARNWICK_GUI_TEST_MAIN(DropTest)
#include "DropTest.moc"
