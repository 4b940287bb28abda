// The wiring itself: the real file dialog, message boxes and output directory dialog, answered by
// finding the active modal window, as a user would meet them.
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeView>

#include "fs/PosixFileSystem.h"
#include "gui/support/GuiTest.h"
#include "gui/support/WatchedFileSystem.h"
#include "ui/Drives.h"
#include "ui/OpenDialog.h"
#include "ui/OpenDialogRows.h"
#include "ui/frmAbout.h"
#include "ui/frmDir.h"
#include "ui/frmWP.h"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The names the dialog lists in its directory, as it shows them.
QStringList Listed(ui::OpenDialog* dialog) {
  auto* view = dialog->findChild<QListView*>("listView");
  QStringList names;
  if (view == nullptr) return names;
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    const QModelIndex index = view->model()->index(row, 0);
    if (view->model()->flags(index) & Qt::ItemIsEnabled) names << index.data().toString();
  }
  names.sort();
  return names;
}

// Selects the row shown as `name`, as a click on it would.
void SelectRow(ui::OpenDialog* dialog, const QString& name) {
  QListView* view = dialog->ListView();
  for (int row = 0; row < view->model()->rowCount(); ++row) {
    const QModelIndex index = view->model()->index(row, 0);
    if (index.data().toString() == name) {
      view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
      view->setCurrentIndex(index);
    }
  }
}

// Where a key goes, as on a keyboard: into the completion list while it is open, or else into
// the focus widget.
QWidget* KeyTarget() {
  return QApplication::activePopupWidget() != nullptr ? QApplication::activePopupWidget()
                                                      : QApplication::focusWidget();
}

// Types `text` key by key. On a real display a completion list that closes hands the focus back
// only once the window system has answered, as it does before a person's next key.
void TypeLikeAPerson(const QString& text) {
  for (const QChar c : text) {
    QTRY_VERIFY(KeyTarget() != nullptr);
    QTest::keyClicks(KeyTarget(), QString(c));
  }
}

void Accept(ui::OpenDialog* dialog, const QString& typed) {
  auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
  QVERIFY(edit != nullptr);
  edit->setText(typed);
  QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

class RealDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { CleanUpAfterTest(); }

  // The question box: its icon, buttons and default, and the button pressed comes back.
  void messageBox() {
    fs::PosixFileSystem disk;
    ui::QtDialogs dialogs(disk);
    ModalAnswers answers;
    answers.Add(Is<QMessageBox>, [](QWidget* widget) {
      auto* box = static_cast<QMessageBox*>(widget);
      QCOMPARE(box->windowTitle(), QStringLiteral("Tarnwick for Windows"));
      QCOMPARE(box->icon(), QMessageBox::Question);
      QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
      QVERIFY(box->text().contains(QStringLiteral("上書きしますか？")));
      // Qt's own words in Japanese.
      QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("はい(&Y)"));
      QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("いいえ(&N)"));
      SaveScreenshot(box, "question-box");
      box->button(QMessageBox::No)->click();
    });
    answers.Start();
    ui::MessageRequest request;
    request.text = QStringLiteral("C:\\A.BAK\nこのファイルは既に存在します。\n\n上書きしますか？");
    request.icon = QMessageBox::Question;
    request.buttons = QMessageBox::Yes | QMessageBox::No;
    request.defaultButton = QMessageBox::Yes;
    QCOMPARE(dialogs.Message(nullptr, request), QMessageBox::No);
    QVERIFY(answers.Done());
  }

  // The details of a message (every failure of a run) behind the box's details button.
  void messageBoxDetails() {
    fs::PosixFileSystem disk;
    ui::QtDialogs dialogs(disk);
    ModalAnswers answers;
    answers.Add(Is<QMessageBox>, [](QWidget* widget) {
      auto* box = static_cast<QMessageBox*>(widget);
      QCOMPARE(box->text(), QStringLiteral("「/b」\nlast"));
      QCOMPARE(box->detailedText(), QStringLiteral("「/a」\nfirst\n\n「/b」\nlast"));
      box->button(QMessageBox::Ok)->click();
    });
    answers.Start();
    ui::MessageRequest request;
    request.text = QStringLiteral("「/b」\nlast");
    request.details = QStringLiteral("「/a」\nfirst\n\n「/b」\nlast");
    dialogs.Message(nullptr, request);
    QVERIFY(answers.Done());
  }

  // A box with a short text is still wide enough for its title beside the title bar's icon and
  // buttons, and one with a long text is as wide as the text needs.
  void boxWideEnoughForTitle_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("short") << QStringLiteral("x");
    QTest::newRow("long") << QStringLiteral(
        "「/home/user/logs/a-rather-long-directory-name/and-a-file.log」\n"
        "ファイルが見つかりません。");
  }

  void boxWideEnoughForTitle() {
    QFETCH(QString, text);
    fs::PosixFileSystem disk;
    ui::QtDialogs dialogs(disk);
    ModalAnswers answers;
    int width = 0;
    int textWidth = 0;
    int needed = 0;
    answers.Add(Is<QMessageBox>, [&](QWidget* widget) {
      auto* box = static_cast<QMessageBox*>(widget);
      width = box->width();
      QFont bold = box->font();
      bold.setBold(true);
      // The title in a bold title bar font, with room for an icon and three buttons of the
      // title bar's height: text height and a half each.
      const QFontMetrics metrics(bold);
      needed = metrics.horizontalAdvance(box->windowTitle()) + 6 * metrics.height();
      const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
      QVERIFY(label != nullptr);
      textWidth = label->sizeHint().width();
      if (text == "x") SaveScreenshot(box, "short-box");
      box->button(QMessageBox::Ok)->click();
    });
    answers.Start();
    ui::MessageRequest request;
    request.text = text;
    request.icon = QMessageBox::Critical;
    dialogs.Message(nullptr, request);
    QVERIFY(answers.Done());
    QVERIFY2(width >= needed,
             qPrintable(QString("%1 pixels wide, the title needs %2").arg(width).arg(needed)));
    QVERIFY(width > textWidth);
  }

  // The Open dialog lists by the patterns behind the selected description, without regard to
  // case, and shows the descriptions exactly.
  void openDialogFilters() {
    QTemporaryDir dir;
    for (const char* name : {"A.TXT", "b.txt", "c.Doc", "d.hed", "E.HED", "f.log", "README"}) {
      WriteFile(dir.filePath(name), "x");
    }
    ui::OpenRequest request = app::frmWP::OpenRequestFor(2);
    request.directory = dir.path().toUtf8();
    fs::PosixFileSystem disk;
    auto* dialog = new ui::OpenDialog(nullptr, request, disk);
    dialog->show();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("改行ｺｰﾄﾞの変更"));
    QVERIFY(dialog->findChild<QCheckBox*>() == nullptr);  // no read-only box
    QCOMPARE(dialog->ListView()->selectionMode(), QAbstractItemView::ExtendedSelection);
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    QVERIFY(types != nullptr);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
    QCOMPARE(shown, (QStringList{"ﾌｧｲﾙ (*.TXT;*.DOC;*.HED)", "ﾃｷｽﾄﾌｧｲﾙ (*.TXT)",
                                 "ﾄﾞｷｭﾒﾝﾄﾌｧｲﾙ (*.DOC)", "ﾍｯﾀﾞﾌｧｲﾙ (*.HED)", "すべてのﾌｧｲﾙ (*.*)"}));
    QCOMPARE(dialog->Directory(), dir.path().toUtf8());
    // Qt's own words in Japanese.
    QCOMPARE(dialog->findChild<QLabel*>("fileNameLabel")->text(),
             QStringLiteral("ファイル名(&N):"));
    QCOMPARE(dialog->findChild<QLabel*>("fileTypeLabel")->text(),
             QStringLiteral("ファイルの種類:"));
    QTRY_COMPARE(Listed(dialog), (QStringList{"A.TXT", "E.HED", "b.txt", "c.Doc", "d.hed"}));
    SaveScreenshot(dialog, "open-dialog");

    // The user steps through the filter list with the keyboard.
    types->setFocus();
    QTest::keyClick(types, Qt::Key_Down);
    QTRY_COMPARE(Listed(dialog), (QStringList{"A.TXT", "b.txt"}));
    QTest::keyClick(types, Qt::Key_Down);
    QTest::keyClick(types, Qt::Key_Down);
    QTRY_COMPARE(Listed(dialog), (QStringList{"E.HED", "d.hed"}));
    QTest::keyClick(types, Qt::Key_Down);
    QTRY_COMPARE(Listed(dialog),
                 (QStringList{"A.TXT", "E.HED", "README", "b.txt", "c.Doc", "d.hed", "f.log"}));
    delete dialog;
  }

  // The details in Japanese: a directory is a フォルダー, a file a ファイル, sizes and dates are
  // written the Japanese way, and each column is as wide as what it shows. A directory entered by
  // its typed name leaves no completion list over the file type box.
  void openDialogDetails() {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    WriteFile(dir.filePath("memo.txt"), QByteArray(59, 'x'));
    WriteFile(dir.filePath("sub/inner.txt"), "x");
    ui::OpenRequest request = app::frmWP::OpenRequestFor(2);
    request.directory = dir.path().toUtf8();
    fs::PosixFileSystem disk;
    auto* dialog = new ui::OpenDialog(nullptr, request, disk);
    dialog->SetDetailView(true);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    auto* details = dialog->findChild<QTreeView*>("treeView");
    QVERIFY(details != nullptr);
    QTRY_VERIFY(Listed(dialog).contains("memo.txt"));
    const QAbstractItemModel* model = details->model();
    const QModelIndex root = details->rootIndex();
    QHash<QString, int> rows;
    for (int row = 0; row < model->rowCount(root); ++row)
      rows[model->index(row, 0, root).data().toString()] = row;
    QVERIFY(rows.contains("sub") && rows.contains("memo.txt"));
    const auto cell = [&](const QString& name, int column) {
      return model->index(rows[name], column, root).data().toString();
    };
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    QCOMPARE(cell("memo.txt", 1), japanese.formattedDataSize(59));
    QCOMPARE(cell("memo.txt", 1), QStringLiteral("59 バイト"));
    QCOMPARE(cell("sub", 2), QStringLiteral("フォルダー"));
    QCOMPARE(cell("memo.txt", 2), QStringLiteral("txt ファイル"));
    QCOMPARE(cell("memo.txt", 3),
             japanese.toString(QFileInfo(dir.filePath("memo.txt")).lastModified(),
                               QLocale::ShortFormat));
    QTRY_VERIFY(details->header()->sectionSize(3) >=
                static_cast<QAbstractItemView*>(details)->sizeHintForColumn(3));
    for (int column = 1; column <= 3; ++column) {
      QVERIFY2(details->header()->sectionSize(column) >=
                   static_cast<QAbstractItemView*>(details)->sizeHintForColumn(column),
               qPrintable(QString("column %1 is cut").arg(column)));
    }
    SaveScreenshot(dialog, "open-dialog-details");

    auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
    QTest::mouseClick(field, Qt::LeftButton);
    TypeLikeAPerson("sub");
    QTRY_VERIFY(KeyTarget() != nullptr);
    QTest::keyClick(KeyTarget(), Qt::Key_Return);
    QTRY_COMPARE(dialog->Directory(), dir.filePath("sub").toUtf8());
    QTRY_VERIFY(Listed(dialog).contains("inner.txt"));
    QTest::qWait(200);  // time for a list that would open
    QVERIFY(field->completer() == nullptr || !field->completer()->popup()->isVisible());
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    if (OnRealDisplay()) {
      QCOMPARE(GrabScreen(types), GrabWidget(types));  // nothing lies over the file type box
    }
    SaveScreenshot(dialog, "open-dialog-entered");
    delete dialog;
  }

  // The line-break button through the real file dialog and the real summary box: the names go
  // to the run in the order the dialog gives them, with their case.
  void lineBreakRun() {
    QTemporaryDir dir;
    WriteFile(dir.filePath("Second.TXT"), "a\rb");
    WriteFile(dir.filePath("first.txt"), "c\rd");
    fs::PosixFileSystem disk;
    ui::QtDialogs dialogs(disk);
    app::frmWP window(dialogs, disk);
    window.show();
    SaveScreenshot(&window, "frmWP");
    ModalAnswers answers;
    answers.Add(Is<ui::OpenDialog>, [&](QWidget* widget) {
      auto* dialog = static_cast<ui::OpenDialog*>(widget);
      QCOMPARE(dialog->windowTitle(), QStringLiteral("改行ｺｰﾄﾞの変更"));
      QCOMPARE(dialog->Directory(), QDir::currentPath().toUtf8());
      dialog->SetDirectory(dir.path().toUtf8());
      Accept(dialog, "\"Second.TXT\" \"first.txt\"");
    });
    answers.Add(Is<QMessageBox>, [](QWidget* widget) {
      auto* box = static_cast<QMessageBox*>(widget);
      QCOMPARE(box->text(), QStringLiteral("2個のファイルを変更しました。\n"
                                           "なお元のファイルは拡張子「BAK」に変更してあります。"));
      QCOMPARE(box->icon(), QMessageBox::Warning);
      QCOMPARE(box->windowTitle(), QStringLiteral("Tarnwick for Windows"));
      SaveScreenshot(box, "summary-box");
      box->button(QMessageBox::Ok)->click();
    });
    answers.Start();
    window.Command2->click();
    QVERIFY(answers.Done());
    QCOMPARE(ReadFile(dir.filePath("Second.TXT")), QByteArray("a\r\nb\r\n"));
    QCOMPARE(ReadFile(dir.filePath("first.txt")), QByteArray("c\r\nd\r\n"));
    QCOMPARE(QString::fromStdString(window.State().LastDir), dir.path());
    window.close();
  }

  // Names typed into the name field key by key, as a person types them: each reaches the run, in
  // the order typed, quoted or not; one that does not exist is reported like any missing file.
  void typedNames_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("run");      // the paths the run looked for, relative to dir
    QTest::addColumn<QStringList>("missing");  // those reported as not found
    // Where the next Open dialog starts: relative to dir, "$OTHER" for another directory.
    QTest::addColumn<QString>("lastDir");
    QTest::newRow("quoted, several, one missing")
        << "\"gamma.txt\" \"nothere.txt\" \"alpha.txt\" \"beta.txt\""
        << QStringList{"gamma.txt", "nothere.txt", "alpha.txt", "beta.txt"}
        << QStringList{"nothere.txt"} << "";
    QTest::newRow("one, unquoted") << "beta.txt" << QStringList{"beta.txt"} << QStringList{} << "";
    QTest::newRow("one with a space, unquoted")
        << "my memo.txt" << QStringList{"my memo.txt"} << QStringList{} << "";
    QTest::newRow("quoted and unquoted")
        << "alpha.txt \"my memo.txt\" gamma.txt"
        << QStringList{"alpha.txt", "my memo.txt", "gamma.txt"} << QStringList{} << "";
    QTest::newRow("in a subdirectory and here")
        << "\"sub/delta.txt\" \"alpha.txt\"" << QStringList{"sub/delta.txt", "alpha.txt"}
        << QStringList{} << "";
    QTest::newRow("in a subdirectory alone")
        << "sub/delta.txt" << QStringList{"sub/delta.txt"} << QStringList{} << "sub";
    QTest::newRow("one missing, unquoted")
        << "nothere.txt" << QStringList{"nothere.txt"} << QStringList{"nothere.txt"} << "";
    QTest::newRow("a full path elsewhere")
        << "$OTHER/notes.hed" << QStringList{"$OTHER/notes.hed"} << QStringList{} << "$OTHER";
    QTest::newRow("two elsewhere, quoted") << "\"$OTHER/notes.hed\" \"$OTHER/nothere.txt\""
                                           << QStringList{"$OTHER/notes.hed", "$OTHER/nothere.txt"}
                                           << QStringList{"$OTHER/nothere.txt"} << "$OTHER";
  }

  void typedNames() {
    QFETCH(QString, typed);
    QFETCH(QStringList, run);
    QFETCH(QStringList, missing);
    QFETCH(QString, lastDir);
    QTemporaryDir dir;
    QTemporaryDir other;
    WriteFile(other.filePath("notes.hed"), "a\rb");
    const auto place = [&](QStringList names) {
      for (QString& name : names) name.replace("$OTHER", other.path());
      return names;
    };
    typed.replace("$OTHER", other.path());
    run = place(run);
    missing = place(missing);
    QDir(dir.path()).mkdir("sub");
    for (const char* name :
         {"alpha.txt", "beta.txt", "gamma.txt", "my memo.txt", "sub/delta.txt"}) {
      WriteFile(dir.filePath(name), "a\rb");
    }
    WatchedFileSystem fs;
    ui::QtDialogs dialogs(fs);
    app::frmWP window(dialogs, fs);
    window.show();
    ModalAnswers answers;
    answers.Add(Is<ui::OpenDialog>, [&](QWidget* widget) {
      auto* dialog = static_cast<ui::OpenDialog*>(widget);
      dialog->SetDirectory(dir.path().toUtf8());
      QTRY_VERIFY(Listed(dialog).contains("alpha.txt"));
      // A click into the name field, then the keys.
      auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
      QTest::mouseClick(field, Qt::LeftButton);
      TypeLikeAPerson(typed);
      // The Open button can be pressed, whether or not every name exists.
      QPushButton* open =
          dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Open);
      QTRY_VERIFY(open->isEnabled());
      SaveScreenshot(dialog, "open-dialog-typed");
      QTRY_VERIFY(KeyTarget() != nullptr);
      QTest::keyClick(KeyTarget(), Qt::Key_Return);
    });
    QStringList reported;
    for (int i = 0; i < missing.size(); ++i) {
      answers.Add(Is<QMessageBox>, [&](QWidget* widget) {
        auto* box = static_cast<QMessageBox*>(widget);
        reported << box->text();
        box->button(QMessageBox::Ok)->click();
      });
    }
    QString summary;
    answers.Add(Is<QMessageBox>, [&](QWidget* widget) {
      auto* box = static_cast<QMessageBox*>(widget);
      summary = box->text();
      box->button(QMessageBox::Ok)->click();
    });
    answers.Start();
    window.Command2->click();
    QVERIFY(answers.Done());
    const int changed = run.size() - missing.size();
    QCOMPARE(summary, changed == 0 ? QStringLiteral("改行ｺｰﾄﾞの変更をしませんでした。")
                                   : QString("%1個のファイルを変更しました。\n"
                                             "なお元のファイルは拡張子「BAK」に変更してあります。")
                                         .arg(changed));

    QStringList looked;
    for (const std::string& path : fs.tested) {
      const QString full = QFile::decodeName(path.c_str());
      const QString name =
          full.startsWith(other.path()) ? full : QDir(dir.path()).relativeFilePath(full);
      if (!name.endsWith(".bak")) looked << name;
    }
    QCOMPARE(looked, run);
    const QDir here(dir.path());  // names elsewhere are full paths
    const QString expectedLastDir = lastDir == "$OTHER" ? other.path()
                                    : lastDir.isEmpty() ? dir.path()
                                                        : dir.filePath(lastDir);
    QCOMPARE(QString::fromStdString(window.State().LastDir), expectedLastDir);
    QStringList expected;
    for (const QString& name : missing) {
      expected << "「" + here.filePath(name) + "」\nファイルが見つかりません。";
    }
    QCOMPARE(reported, expected);
    for (const QString& name : run) {
      if (!missing.contains(name))
        QCOMPARE(ReadFile(here.filePath(name)), QByteArray("a\r\nb\r\n"));
    }
    window.close();
  }

  // Keys from the keyboard, through the X server, with no window manager to hand out the focus
  // (the test's Xvfb has none): at start, in a dialog and a box, and after each has gone, the
  // window on top has the keyboard focus, so that the access keys work without a click.
  void keyboardFocusWithoutWindowManager() {
    if (!OnRealDisplay()) QSKIP("the offscreen platform has no keyboard focus to hand out");
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xdotool.isEmpty())
      QSKIP("xdotool (scripts/install-deps installs it) types as a person does");
    const auto keys = [&](const QStringList& names) {
      QCOMPARE(QProcess::execute(xdotool, QStringList{"key", "--delay", "50"} + names), 0);
    };
    fs::PosixFileSystem disk;
    ui::QtDialogs dialogs(disk);
    app::frmWP window(dialogs, disk);
    window.show();
    QTRY_VERIFY(window.isActiveWindow());

    bool opened = false;
    ModalAnswers answers;
    answers.Add(Is<ui::OpenDialog>, [&](QWidget* dialog) {
      opened = true;
      QCOMPARE(dialog->windowTitle(), QStringLiteral("WRDﾌｧｲﾙの修正"));
      QTRY_VERIFY(dialog->isActiveWindow());
      keys({"Escape"});
    });
    answers.Add(Is<ui::frmAbout>, [&](QWidget* about) {
      QTRY_VERIFY(about->isActiveWindow());
      keys({"Return"});
    });
    answers.Start();
    keys({"alt+w", "space"});  // the frame's access key, then the focused 実行 button
    QTRY_VERIFY2(opened, "the keys did not open the WRD Open dialog");
    QTRY_VERIFY(window.isActiveWindow());
    keys({"alt+a"});
    QTRY_VERIFY(answers.Done());
    QTRY_VERIFY(window.isActiveWindow());
    const bool checked = window.Check1->isChecked();
    keys({"alt+b"});
    QTRY_COMPARE(window.Check1->isChecked(), !checked);
    window.close();
  }

  // A file chosen and deleted before the run: the real stop box with the path; then the zero
  // summary. Cancelling the file dialog in the next run shows nothing.
  void missingAndCancel() {
    QTemporaryDir dir;
    WriteFile(dir.filePath("gone.wrd"), "x");
    fs::PosixFileSystem disk;
    ui::QtDialogs dialogs(disk);
    app::frmWP window(dialogs, disk);
    window.show();
    ModalAnswers answers;
    answers.Add(Is<ui::OpenDialog>, [&](QWidget* widget) {
      auto* dialog = static_cast<ui::OpenDialog*>(widget);
      QCOMPARE(dialog->windowTitle(), QStringLiteral("WRDﾌｧｲﾙの修正"));
      dialog->SetDirectory(dir.path().toUtf8());
      QTRY_VERIFY(Listed(dialog).contains("gone.wrd"));
      SelectRow(dialog, "gone.wrd");
      QFile::remove(dir.filePath("gone.wrd"));
      dialog->accept();  // as if the name had been confirmed before it went
    });
    answers.Add(Is<QMessageBox>, [&](QWidget* widget) {
      auto* box = static_cast<QMessageBox*>(widget);
      QCOMPARE(box->text(), "「" + dir.filePath("gone.wrd") + "」\nファイルが見つかりません。");
      QCOMPARE(box->icon(), QMessageBox::Critical);
      SaveScreenshot(box, "missing-file-box");
      box->button(QMessageBox::Ok)->click();
    });
    answers.Add(Is<QMessageBox>, [&](QWidget* widget) {
      auto* box = static_cast<QMessageBox*>(widget);
      QCOMPARE(box->text(), QStringLiteral("変更が必要なファイルはありませんでした。"));
      box->button(QMessageBox::Ok)->click();
    });
    answers.Add(Is<ui::OpenDialog>,
                [](QWidget* widget) { QTest::keyClick(widget, Qt::Key_Escape); });
    answers.Start();
    window.Command1->click();
    window.Command1->click();
    QVERIFY(answers.Done());
    window.close();
  }

  // The header button through the real output directory dialog: Enter confirms the directory,
  // which keeps its case; Escape in the next run cancels and gives the zero summary.
  void headerRun() {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("Headers");
    WriteFile(dir.filePath("session.log"), "ログ\r\n");
    fs::PosixFileSystem disk;
    ui::QtDialogs dialogs(disk);
    app::frmWP window(dialogs, disk);
    window.show();
    ModalAnswers answers;
    const auto chooseLog = [&](QWidget* widget) {
      auto* dialog = static_cast<ui::OpenDialog*>(widget);
      QCOMPARE(dialog->windowTitle(), QStringLiteral("ﾍｯﾀﾞﾌｧｲﾙ作成"));
      dialog->SetDirectory(dir.path().toUtf8());
      Accept(dialog, "session");  // the default extension completes the name
    };
    answers.Add(Is<ui::OpenDialog>, chooseLog);
    answers.Add(Is<ui::frmDir>, [&](QWidget* widget) {
      auto* frm = static_cast<ui::frmDir*>(widget);
      // The drive of the chosen files, in its current directory: where the program started.
      QCOMPARE(frm->Dir1Path(), QDir::currentPath());
      // Walk to the directory by Enter, then Enter once more to confirm it.
      QString target = dir.filePath("Headers");
      for (int guard = 0; frm->isVisible() && guard < 64; ++guard) {
        const QString open = frm->Dir1Path();
        QString next;
        if (open == target) {
          next = open;
        } else if (!target.startsWith(open == "/" ? open : open + "/")) {
          next = open.left(open.lastIndexOf('/'));
          if (next.isEmpty()) next = "/";
        } else {
          const QString rest = target.mid(open == "/" ? 1 : open.size() + 1);
          next = (open == "/" ? "/" : open + "/") + rest.section('/', 0, 0);
        }
        for (int row = 0; row < frm->Dir1->count(); ++row) {
          if (frm->Dir1->item(row)->data(Qt::UserRole).toString() == next) {
            frm->Dir1->setCurrentRow(row);
          }
        }
        if (frm->Dir1Path() == target) SaveScreenshot(frm, "frmDir-real");
        QTest::keyClick(frm->Dir1, Qt::Key_Return);
      }
    });
    answers.Add(Is<QMessageBox>, [](QWidget* widget) {
      auto* box = static_cast<QMessageBox*>(widget);
      QVERIFY(box->text() == QStringLiteral("ヘッダファイルが見つかりませんでした。") ||
              box->text().endsWith(
                  QStringLiteral("なお重複ファイルは拡張子を数字に変更してあります。")));
      box->button(QMessageBox::Ok)->click();
    });
    answers.Add(Is<ui::OpenDialog>, chooseLog);
    answers.Add(Is<ui::frmDir>, [&](QWidget* widget) {
      auto* frm = static_cast<ui::frmDir*>(widget);
      QCOMPARE(frm->Dir1Path(), dir.filePath("Headers"));  // where the user was last time
      QTest::keyClick(frm->Drive1, Qt::Key_Escape);
    });
    answers.Add(Is<QMessageBox>, [](QWidget* widget) {
      auto* box = static_cast<QMessageBox*>(widget);
      QCOMPARE(box->text(), QStringLiteral("ヘッダファイルが見つかりませんでした。"));
      box->button(QMessageBox::Ok)->click();
    });
    answers.Start();
    window.Command3->click();
    QCOMPARE(window.State().OutDirPrefix,
             QFile::encodeName(dir.filePath("Headers") + "/").toStdString());
    window.Command3->click();
    QVERIFY(answers.Done());
    window.close();
  }
};

TARNWICK_GUI_TEST_MAIN(RealDialogsTest)
#include "RealDialogsTest.moc"
