// File names are bytes, in the desktop program as in tarnwick-cli: Shift-JIS names of old
// archives are listed, picked, dropped and shown, a name never turns into another file's, and a
// selection of any size reaches the run whole.
#include <dirent.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "fs/PosixFileSystem.h"
#include "gui/support/GuiTest.h"
#include "gui/support/WatchedFileSystem.h"
#include "ui/Drives.h"
#include "ui/OpenDialog.h"
#include "ui/OpenDialogRows.h"
#include "ui/frmDir.h"
#include "ui/frmWP.h"
#include "ui/frmWPM.h"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Names as an old archive unpacked here keeps them: code page 932, no UTF-8.
const QByteArray kText("\x83\x65\x83\x4c\x83\x58\x83\x67.txt");  // テキスト.txt
const QByteArray kWrd("\x89\xcc.wrd");                           // 歌.wrd
const QByteArray kLog("\x83\x8d\x83\x4f.log");                   // ログ.log
const QByteArray kClock("\x8e\x9e\x8c\x76");                     // 時計, a folder
const QByteArray kPapers("\x8f\x91\x97\xde");                    // 書類, a folder
// The name a text string makes of kText, U+FFFD for each byte that is not UTF-8: a UTF-8 file of
// that name beside it is another file, which nothing done to kText may touch.
const QByteArray kDecoy = QString::fromUtf8(kText).toUtf8();

const QByteArray kCrOnly("one\rtwo\r");
const QByteArray kCrLf("one\r\ntwo\r\n");

QByteArray Join(const QByteArray& directory, const QByteArray& name) {
  return directory + '/' + name;
}

// Files and folders by their bytes: a QString path would be a different name.
void WriteBytes(const QByteArray& path, const QByteArray& bytes) {
  std::FILE* file = std::fopen(path.constData(), "wb");
  QVERIFY2(file != nullptr, path.constData());
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file);
  std::fclose(file);
}

QByteArray ReadBytes(const QByteArray& path) {
  QByteArray bytes;
  if (std::FILE* file = std::fopen(path.constData(), "rb")) {
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      bytes.append(buffer, static_cast<qsizetype>(got));
    }
    std::fclose(file);
  }
  return bytes;
}

void MakeDirectory(const QByteArray& path) { QCOMPARE(::mkdir(path.constData(), 0755), 0); }

QStringList Names(const QByteArray& directory) {
  QStringList names;
  if (DIR* dir = ::opendir(directory.constData())) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') names << QString::fromUtf8(entry->d_name);
    }
    ::closedir(dir);
  }
  names.sort();
  return names;
}

// What the Open dialog lists, as it shows it.
QStringList Listed(ui::OpenDialog* dialog) {
  QStringList names;
  for (int row = 0; row < dialog->Rows().rowCount(); ++row) names << dialog->Rows().At(row).shown;
  names.sort();
  return names;
}

// A URL as a file manager sends it: the path's bytes percent-encoded, "/" as it is.
QByteArray FileUrl(const QByteArray& path) { return "file://" + path.toPercentEncoding("/"); }

QMimeData* UriList(const QByteArrayList& paths) {
  auto* data = new QMimeData;
  QByteArray list;
  for (const QByteArray& path : paths) list += FileUrl(path) + "\r\n";
  data->setData("text/uri-list", list);
  return data;
}

// A drop on `target` whose source offers `actions` and proposes `proposed`; the action the drop
// was taken as, or Qt::IgnoreAction when it was refused.
Qt::DropAction Drop(QWidget* target, const QMimeData& data,
                    Qt::DropActions actions = Qt::CopyAction,
                    Qt::DropAction proposed = Qt::CopyAction) {
  const QPoint at = target->rect().center();
  QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
  enter.setDropAction(proposed);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return Qt::IgnoreAction;
  QDropEvent drop(QPointF(at), actions, &data, Qt::LeftButton, Qt::NoModifier);
  drop.setDropAction(proposed);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// Text as an input method hands it over once the user has chosen the characters: Japanese is
// typed so, not as keys.
void Commit(QWidget* widget, const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(widget, &event);
}

// The output directory dialog starts in `directory`, as if the user had left it there.
void LeaveDrivesIn(const QByteArray& directory) {
  const QStringList roots = ui::MountedRoots();
  const QString root = ui::RootOf(directory, roots);
  ui::DriveState::Instance().CurrentRoot(roots);
  ui::DriveState::Instance().SetCurrentRoot(root);
  ui::DriveState::Instance().SetCurrentDirectory(root, directory);
}

QWidget* KeyTarget() {
  return QApplication::activePopupWidget() != nullptr ? QApplication::activePopupWidget()
                                                      : QApplication::focusWidget();
}

// Answers a box with OK, keeping its text.
ModalAnswers::Handler Ok(QString* text) {
  return [text](QWidget* widget) {
    auto* box = static_cast<QMessageBox*>(widget);
    if (text != nullptr) *text = box->text();
    box->button(QMessageBox::Ok)->click();
  };
}

// A run of 改行ｺｰﾄﾞの変更 through the real dialogs and boxes: `choose` answers the Open dialog,
// and `summary` is the box that ends the run.
void LineBreakRun(fs::FileSystem& fs, bool backups,
                  const std::function<void(ui::OpenDialog*)>& choose, QString& summary) {
  fs::PosixFileSystem disk;
  ui::QtDialogs dialogs(disk);
  app::frmWP window(dialogs, fs);
  window.show();
  window.Check1->setChecked(backups);
  ModalAnswers answers;
  answers.Add(Is<ui::OpenDialog>,
              [&](QWidget* widget) { choose(static_cast<ui::OpenDialog*>(widget)); });
  answers.Add(Is<QMessageBox>, Ok(&summary));
  answers.Start();
  window.Command2->click();
  QVERIFY(answers.Done());
  window.close();
}

const QString kOneChanged = QStringLiteral(
    "1個のファイルを変更しました。\nなお元のファイルは拡張子「BAK」に変更してあります。");

}  // namespace

class NamesTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QByteArray here_;

 private slots:
  void init() {
    here_ = QFile::encodeName(dir_.path()) + "/names";
    MakeDirectory(here_);
    WriteBytes(Join(here_, kText), kCrOnly);
    WriteBytes(Join(here_, kDecoy), kCrOnly);
    WriteBytes(Join(here_, kWrd), "@LOCATE(1,2)\r\n");
    WriteBytes(Join(here_, kLog), "x\r\n");
    WriteBytes(Join(here_, "plain.txt"), kCrOnly);
    MakeDirectory(Join(here_, kClock));
    MakeDirectory(Join(here_, kPapers));
    WriteBytes(Join(Join(here_, kClock), kText), kCrOnly);
  }

  void cleanup() {
    // By bytes: QDir would read the names as text and leave the Shift-JIS ones behind.
    std::filesystem::remove_all(here_.toStdString());
    CleanUpAfterTest();
  }

  // Every name is listed, as UTF-8 where it is, decoded and marked where it is Shift-JIS; each
  // row keeps the name's bytes. The output directory dialog lists the Shift-JIS folders.
  void listedInTheDialogs() {
    ui::OpenRequest request = app::frmWP::OpenRequestFor(2);
    request.directory = here_;
    fs::PosixFileSystem disk;
    ui::OpenDialog dialog(nullptr, request, disk);
    dialog.show();
    const QString decoy = QString::fromUtf8(kDecoy);
    QCOMPARE(Listed(&dialog), (QStringList{"plain.txt", "テキスト.txt (Shift-JIS)",
                                           "時計 (Shift-JIS)", "書類 (Shift-JIS)", decoy}));
    QByteArrayList bytes;
    for (int row = 0; row < dialog.Rows().rowCount(); ++row) bytes << dialog.Rows().At(row).name;
    QVERIFY(bytes.contains(kText) && bytes.contains(kDecoy) && bytes.contains(kClock));
    // The tool tip of a name shown decoded gives its bytes, as tarnwick-cli writes them.
    for (int row = 0; row < dialog.Rows().rowCount(); ++row) {
      if (dialog.Rows().At(row).name == kText) {
        QCOMPARE(dialog.Rows().index(row, 0).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("\\x83e\\x83L\\x83X\\x83g.txt"));
      }
    }
    SaveScreenshot(&dialog, "open-dialog-shift-jis");
    auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
    types->setCurrentIndex(types->count() - 1);  // すべてのﾌｧｲﾙ (*.*)
    QCOMPARE(Listed(&dialog),
             (QStringList{"plain.txt", "テキスト.txt (Shift-JIS)", "ログ.log (Shift-JIS)",
                          "時計 (Shift-JIS)", "書類 (Shift-JIS)", "歌.wrd (Shift-JIS)", decoy}));

    // The WRD dialog in a folder that holds a Shift-JIS-named WRD file and nothing else.
    const QByteArray songs = Join(here_, "songs");
    MakeDirectory(songs);
    WriteBytes(Join(songs, kWrd), "@LOCATE(1,2)\r\n");
    ui::OpenRequest wrd = app::frmWP::OpenRequestFor(1);
    wrd.directory = songs;
    ui::OpenDialog wrdDialog(nullptr, wrd, disk);
    QCOMPARE(Listed(&wrdDialog), QStringList{"歌.wrd (Shift-JIS)"});

    FakeDialogs dialogs;
    LeaveDrivesIn(here_);
    ui::frmDir folders(dialogs, here_, ui::MountedRoots(), disk);
    folders.show();
    QCOMPARE(folders.Dir1Path(), here_);
    QHash<QString, QByteArray> rows;
    for (int row = 0; row < folders.Dir1->count(); ++row) {
      rows[folders.Dir1->item(row)->text()] =
          folders.Dir1->item(row)->data(Qt::UserRole).toByteArray();
    }
    QCOMPARE(rows.value("時計 (Shift-JIS)"), Join(here_, kClock));
    QCOMPARE(rows.value("書類 (Shift-JIS)"), Join(here_, kPapers));
    SaveScreenshot(&folders, "frmDir-shift-jis");
    folders.reject();
  }

  // Picked in the list with the keyboard alone, through the real dialog and boxes: the file of
  // those bytes is converted, the UTF-8 file its lossy reading names is not touched.
  void pickedByKeyboard() {
    WatchedFileSystem fs;
    QString summary;
    LineBreakRun(
        fs, true,
        [&](ui::OpenDialog* dialog) {
          QVERIFY(dialog->SetDirectory(here_));
          QTRY_VERIFY(KeyTarget() == dialog->NameField());
          QTest::keyClick(KeyTarget(), Qt::Key_Backtab);  // from the name field to the list
          QTRY_VERIFY(KeyTarget() == dialog->ListView());
          Commit(dialog->ListView(), QStringLiteral("テ"));  // found as it is shown
          QTRY_COMPARE(
              dialog->ListView()->currentIndex().data(ui::OpenDialogRows::kNameRole).toByteArray(),
              kText);
          QCOMPARE(dialog->NameField()->text(), QStringLiteral("テキスト.txt (Shift-JIS)"));
          SaveScreenshot(dialog, "open-dialog-shift-jis-picked");
          QTest::keyClick(dialog->ListView(), Qt::Key_Return);
        },
        summary);
    QCOMPARE(summary, kOneChanged);
    QCOMPARE(fs.tested, std::vector<std::string>{Join(here_, kText).toStdString()});
    QCOMPARE(ReadBytes(Join(here_, kText)), kCrLf);
    QCOMPARE(ReadBytes(Join(here_, "\x83\x65\x83\x4c\x83\x58\x83\x67.bak")), kCrOnly);
    QCOMPARE(ReadBytes(Join(here_, kDecoy)), kCrOnly);
  }

  // Typed into the name field as the list shows it: the name that is those very bytes is meant
  // first, and otherwise the one shown so.
  void typedAsShown_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("converted");
    QTest::addColumn<QByteArray>("untouched");
    QTest::newRow("the Shift-JIS name as shown")
        << QStringLiteral("テキスト.txt (Shift-JIS)") << kText << kDecoy;
    QTest::newRow("the UTF-8 name beside it") << QString::fromUtf8(kDecoy) << kDecoy << kText;
    QTest::newRow("in a Shift-JIS folder")
        << QStringLiteral("時計 (Shift-JIS)/テキスト.txt (Shift-JIS)") << Join(kClock, kText)
        << kText;
  }

  void typedAsShown() {
    QFETCH(QString, typed);
    QFETCH(QByteArray, converted);
    QFETCH(QByteArray, untouched);
    WatchedFileSystem fs;
    QString summary;
    LineBreakRun(
        fs, true,
        [&](ui::OpenDialog* dialog) {
          QVERIFY(dialog->SetDirectory(here_));
          Commit(dialog->NameField(), typed);
          QTest::keyClick(dialog->NameField(), Qt::Key_Return);
        },
        summary);
    QCOMPARE(summary, kOneChanged);
    QCOMPARE(ReadBytes(Join(here_, converted)), kCrLf);
    QCOMPARE(ReadBytes(Join(here_, untouched)), kCrOnly);
  }

  // Dropped as a file manager sends it, percent-encoded: the file of those bytes is converted;
  // a dropped file that is gone is named in the box as the user reads the name.
  void droppedAsAFileManagerSendsIt() {
    WatchedFileSystem fs;
    FakeDialogs dialogs;
    app::frmWP window(dialogs, fs);
    window.show();
    const QByteArray gone = Join(here_, "\x83\x4b.txt");  // ガ.txt, not there
    std::unique_ptr<QMimeData> data(UriList({gone, Join(here_, kText)}));
    QCOMPARE(Drop(window.Command2, *data), Qt::CopyAction);
    QTRY_COMPARE(dialogs.messages.size(), 2);
    QCOMPARE(dialogs.messages[0].request.text,
             "「" + dir_.path() + "/names/ガ.txt (Shift-JIS)」\nファイルが見つかりません。");
    QCOMPARE(dialogs.messages[1].request.text, kOneChanged);
    QCOMPARE(fs.tested,
             (std::vector<std::string>{gone.toStdString(), Join(here_, kText).toStdString()}));
    QCOMPARE(ReadBytes(Join(here_, kText)), kCrLf);
    QCOMPARE(ReadBytes(Join(here_, kDecoy)), kCrOnly);
    QCOMPARE(ui::Bytes(window.State().LastDir), here_);

    // What the URL's own bytes say, never what a text string makes of them; and no path cut
    // short at a NUL into another file's.
    QCOMPARE(app::frmWP::LocalPathOf(QUrl::fromEncoded("file:///d/%83e%83L.txt")),
             QByteArray("/d/\x83\x65\x83\x4c.txt"));
    QCOMPARE(app::frmWP::LocalPathOf(QUrl::fromEncoded("file://localhost/d/a%20b%25.txt")),
             QByteArray("/d/a b%.txt"));
    QVERIFY(app::frmWP::LocalPathOf(QUrl::fromEncoded("file:///d/a.txt%00.doc")).isEmpty());
    QVERIFY(app::frmWP::LocalPathOf(QUrl::fromEncoded("file://elsewhere/d/a.txt")).isEmpty());
    QVERIFY(app::frmWP::LocalPathOf(QUrl::fromEncoded("https://example.invalid/a.txt")).isEmpty());
    window.close();
  }

  // A dropped folder: the question names it as the user reads it, with the number of files and
  // the operation; No runs nothing, Yes runs over its tree. Its lossy twin beside it, a UTF-8
  // folder of the same look, is never touched.
  void folderDropped() {
    const QByteArray twin = QString::fromUtf8(kClock).toUtf8();
    MakeDirectory(Join(here_, twin));
    WriteBytes(Join(Join(here_, twin), kDecoy), kCrOnly);
    WatchedFileSystem fs;
    FakeDialogs dialogs;
    dialogs.buttonAnswers = {QMessageBox::No, QMessageBox::Yes};
    app::frmWP window(dialogs, fs);
    window.show();
    std::unique_ptr<QMimeData> data(UriList({Join(here_, kClock)}));
    QCOMPARE(Drop(window.Frame1[1], *data), Qt::CopyAction);
    QTRY_COMPARE(dialogs.messages.size(), 1);
    const ui::MessageRequest& question = dialogs.messages[0].request;
    QCOMPARE(question.text,
             "「" + dir_.path() +
                 "/names/時計 (Shift-JIS)」\n"
                 "このディレクトリとその下のディレクトリにある「ﾌｧｲﾙ (*.TXT;*.DOC;*.HED)」"
                 "の1個のファイルに「改行ｺｰﾄﾞの変更」を実行します。よろしいですか？");
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.defaultButton, QMessageBox::No);
    QTest::qWait(50);
    QVERIFY(fs.tested.empty());  // No: nothing ran
    QCOMPARE(dialogs.messages.size(), 1);

    QCOMPARE(Drop(window.Command2, *data), Qt::CopyAction);
    QTRY_COMPARE(dialogs.messages.size(), 3);
    QCOMPARE(dialogs.messages[2].request.text, kOneChanged);
    QCOMPARE(ReadBytes(Join(Join(here_, kClock), kText)), kCrLf);
    QCOMPARE(ReadBytes(Join(Join(here_, twin), kDecoy)), kCrOnly);
    QCOMPARE(ReadBytes(Join(here_, kText)), kCrOnly);  // not in the dropped tree
    window.close();
  }

  // A drop is taken as a copy whatever the source proposes, and refused where the source does
  // not let it copy. A file its filter does not list is asked about: No leaves it out.
  void onlyACopy() {
    WatchedFileSystem fs;
    FakeDialogs dialogs;
    app::frmWP window(dialogs, fs);
    window.show();
    std::unique_ptr<QMimeData> text(UriList({Join(here_, kText)}));
    QCOMPARE(Drop(window.Command1, *text, Qt::MoveAction | Qt::LinkAction, Qt::MoveAction),
             Qt::IgnoreAction);
    QTest::qWait(50);
    QVERIFY(dialogs.messages.isEmpty());

    dialogs.buttonAnswers = {QMessageBox::No};  // a text file on the WRD fix: left out
    std::unique_ptr<QMimeData> mixed(UriList({Join(here_, kText), Join(here_, kWrd)}));
    QCOMPARE(Drop(window.Command1, *mixed, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
                  Qt::MoveAction),
             Qt::CopyAction);
    QTRY_COMPARE(dialogs.messages.size(), 2);
    QCOMPARE(
        dialogs.messages[0].request.text,
        "「" + dir_.path() +
            "/names/テキスト.txt (Shift-JIS)」\nこのファイルは「WRDﾌｧｲﾙ (*.WRD)」ではありません。\n"
            "このファイルにも「WRDﾌｧｲﾙの修正」を実行しますか？\n（いいえ: "
            "このファイルは処理しません。）");
    QCOMPARE(dialogs.messages[1].request.text, kOneChanged);
    QCOMPARE(fs.tested, std::vector<std::string>{Join(here_, kWrd).toStdString()});
    QCOMPARE(ReadBytes(Join(here_, kWrd)), QByteArray("@LOCATE(2;1)\r\n"));
    QCOMPARE(ReadBytes(Join(here_, kText)), kCrOnly);
    window.close();
  }

  // The progress window and the boxes never show a name's control characters as what they are.
  void controlCharactersEscaped() {
    FakeDialogs dialogs;
    QWidget owner;
    ui::QtRunHost host(dialogs, &owner);
    host.OpenProgress("改行ｺｰﾄﾞの変更");
    host.ProgressBeginFile("変更中のﾌｧｲﾙ: /d/a\nb.txt", "変更ﾌｧｲﾙ数: 0");
    QCOMPARE(host.Progress()->Label1->toolTip(), QStringLiteral("変更中のﾌｧｲﾙ: /d/a\\nb.txt"));
    host.ProgressBeginFile("変更中のﾌｧｲﾙ: /d/" + kText.toStdString(), "変更ﾌｧｲﾙ数: 0");
    QCOMPARE(host.Progress()->Label1->toolTip(),
             QStringLiteral("変更中のﾌｧｲﾙ: /d/テキスト.txt (Shift-JIS)"));
    SaveScreenshot(host.Progress(), "progress-shift-jis");
    host.CloseProgress();
    dialogs.buttonAnswers = {QMessageBox::No};
    QVERIFY(!host.AskYesNo("「/d/a\nb.bak」\nこのファイルは既に存在します。\n\n上書きしますか？"));
    QCOMPARE(
        dialogs.messages.back().request.text,
        QStringLiteral("「/d/a\\nb.bak」\nこのファイルは既に存在します。\n\n上書きしますか？"));
  }

  // Header creation into a Shift-JIS folder, chosen in the real output directory dialog with
  // the keyboard; the log is a Shift-JIS-named one.
  void headersIntoAShiftJisFolder() {
    const QString fixture = QStringLiteral(TARNWICK_FIXTURES "/header/worked-example.log");
    if (!QFile::exists(fixture)) QSKIP("the worked example log is not in this tree");
    QFile log(fixture);
    QVERIFY(log.open(QIODevice::ReadOnly));
    WriteBytes(Join(here_, kLog), log.readAll());
    LeaveDrivesIn(here_);
    fs::PosixFileSystem disk;
    RealBoxes dialogs(disk, ui::OpenAnswer(here_, {kLog}));
    app::frmWP window(dialogs, disk);
    window.show();
    ModalAnswers answers;
    answers.Add(Is<ui::frmDir>, [&](QWidget* widget) {
      auto* frm = static_cast<ui::frmDir*>(widget);
      QCOMPARE(frm->Dir1Path(), here_);
      QTRY_VERIFY(KeyTarget() == frm->Dir1);
      const QByteArray target = Join(here_, kClock);
      for (int guard = 0; guard < frm->Dir1->count() &&
                          frm->Dir1->currentItem()->data(Qt::UserRole).toByteArray() != target;
           ++guard) {
        QTest::keyClick(frm->Dir1, Qt::Key_Down);
      }
      QTest::keyClick(frm->Dir1, Qt::Key_Return);  // opens it
      QCOMPARE(frm->Dir1Path(), target);
      SaveScreenshot(frm, "frmDir-shift-jis-open");
      QTest::keyClick(frm->Dir1, Qt::Key_Return);  // confirms it
    });
    QString summary;
    answers.Add(Is<QMessageBox>, Ok(&summary));
    answers.Start();
    window.Command3->click();
    QVERIFY(answers.Done());
    QCOMPARE(summary, QStringLiteral("3個のヘッダファイルを作成しました。\n"
                                     "なお重複ファイルは拡張子を数字に変更してあります。"));
    QCOMPARE(Names(Join(here_, kClock)),
             (QStringList{"1.doc", "VIEWER.1", "VIEWER.doc", QString::fromUtf8(kText)}));
    window.close();
  }

  // Ten thousand files chosen with Ctrl+A and Enter: every one reaches the run, however long the
  // name field's text would be.
  void tenThousandSelected() {
    const QByteArray many = Join(here_, "many");
    MakeDirectory(many);
    constexpr int kFiles = 10000;
    for (int i = 0; i < kFiles; ++i) {
      WriteBytes(Join(many, QString("f%1.txt").arg(i, 5, 10, QChar('0')).toUtf8()), "a\rb");
    }
    WatchedFileSystem fs;
    QString summary;
    LineBreakRun(
        fs, false,
        [&](ui::OpenDialog* dialog) {
          QVERIFY(dialog->SetDirectory(many));
          QCOMPARE(dialog->Rows().rowCount(), kFiles);
          dialog->ListView()->setFocus();
          QTRY_VERIFY(KeyTarget() == dialog->ListView());
          QTest::keyClick(dialog->ListView(), Qt::Key_A, Qt::ControlModifier);
          QTest::keyClick(dialog->ListView(), Qt::Key_Return);
        },
        summary);
    QCOMPARE(summary, QStringLiteral("10000個のファイルを変更しました。"));
    QCOMPARE(fs.tested.size(), std::size_t{kFiles});
    for (int i = 0; i < kFiles; i += 997) {
      QCOMPARE(ReadBytes(Join(many, QString("f%1.txt").arg(i, 5, 10, QChar('0')).toUtf8())),
               QByteArray("a\r\nb\r\n"));
    }
    QCOMPARE(ReadBytes(Join(many, "f09999.txt")), QByteArray("a\r\nb\r\n"));
  }
};

TARNWICK_GUI_TEST_MAIN(NamesTest)
#include "NamesTest.moc"
