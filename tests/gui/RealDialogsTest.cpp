// The wiring itself: the real file dialog, message boxes and output directory dialog, answered by
// finding the active modal window, as a user would meet them.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include "app/frmWP.h"
#include "support/GuiTest.h"
#include "ui/Drives.h"
#include "ui/frmDir.h"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The file names the dialog lists in its directory, once its model has read them.
QStringList Listed(QFileDialog* dialog) {
  auto* view = dialog->findChild<QListView*>("listView");
  QStringList names;
  if (view == nullptr) return names;
  const QModelIndex root = view->rootIndex();
  for (int row = 0; row < view->model()->rowCount(root); ++row) {
    const QModelIndex index = view->model()->index(row, 0, root);
    if (view->model()->flags(index) & Qt::ItemIsEnabled) names << index.data().toString();
  }
  names.sort();
  return names;
}

void Accept(QFileDialog* dialog, const QString& typed) {
  auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
  QVERIFY(edit != nullptr);
  edit->setText(typed);
  QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

class RealDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    const QStringList open = OpenWindows();
    QVERIFY2(open.isEmpty(), qPrintable(open.join(", ")));
    ui::DriveState::Instance().Reset();
  }

  // The question box: its icon, buttons and default, and the button pressed comes back.
  void messageBox() {
    ui::QtDialogs dialogs;
    ModalAnswers answers;
    answers.Add(Is<QMessageBox>, [](QWidget* widget) {
      auto* box = static_cast<QMessageBox*>(widget);
      QCOMPARE(box->windowTitle(), QStringLiteral("Tarnwick for Windows"));
      QCOMPARE(box->icon(), QMessageBox::Question);
      QCOMPARE(box->defaultButton(), box->button(QMessageBox::Yes));
      QVERIFY(box->text().contains(QStringLiteral("上書きしますか？")));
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

  // The Open dialog lists by the patterns behind the selected description, without regard to
  // case, and shows the descriptions exactly.
  void openDialogFilters() {
    QTemporaryDir dir;
    for (const char* name : {"A.TXT", "b.txt", "c.Doc", "d.hed", "E.HED", "f.log", "README"}) {
      WriteFile(dir.filePath(name), "x");
    }
    ui::OpenRequest request = app::frmWP::OpenRequestFor(2);
    request.directory = dir.path();
    QFileDialog* dialog = ui::CreateOpenDialog(nullptr, request);
    dialog->show();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("改行ｺｰﾄﾞの変更"));
    QVERIFY(!dialog->testOption(QFileDialog::ReadOnly));
    QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    QVERIFY(types != nullptr);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
    QCOMPARE(shown, (QStringList{"ﾌｧｲﾙ (*.TXT;*.DOC;*.HED)", "ﾃｷｽﾄﾌｧｲﾙ (*.TXT)",
                                 "ﾄﾞｷｭﾒﾝﾄﾌｧｲﾙ (*.DOC)", "ﾍｯﾀﾞﾌｧｲﾙ (*.HED)",
                                 "すべてのﾌｧｲﾙ (*.*)"}));
    QCOMPARE(dialog->directory().path(), dir.path());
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
    QTRY_COMPARE(Listed(dialog), (QStringList{"A.TXT", "E.HED", "README", "b.txt", "c.Doc",
                                              "d.hed", "f.log"}));
    delete dialog;
  }

  // The line-break button through the real file dialog and the real summary box: the names go
  // to the run in the order the dialog gives them, with their case.
  void lineBreakRun() {
    QTemporaryDir dir;
    WriteFile(dir.filePath("Second.TXT"), "a\rb");
    WriteFile(dir.filePath("first.txt"), "c\rd");
    ui::QtDialogs dialogs;
    app::frmWP window(dialogs);
    window.show();
    SaveScreenshot(&window, "frmWP");
    ModalAnswers answers;
    answers.Add(Is<QFileDialog>, [&](QWidget* widget) {
      auto* dialog = static_cast<QFileDialog*>(widget);
      QCOMPARE(dialog->windowTitle(), QStringLiteral("改行ｺｰﾄﾞの変更"));
      QCOMPARE(dialog->directory().path(), QDir::currentPath());
      dialog->setDirectory(dir.path());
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

  // A file chosen and deleted before the run: the real stop box with the path; then the zero
  // summary. Cancelling the file dialog in the next run shows nothing.
  void missingAndCancel() {
    QTemporaryDir dir;
    WriteFile(dir.filePath("gone.wrd"), "x");
    ui::QtDialogs dialogs;
    app::frmWP window(dialogs);
    window.show();
    ModalAnswers answers;
    answers.Add(Is<QFileDialog>, [&](QWidget* widget) {
      auto* dialog = static_cast<QFileDialog*>(widget);
      QCOMPARE(dialog->windowTitle(), QStringLiteral("WRDﾌｧｲﾙの修正"));
      dialog->setDirectory(dir.path());
      dialog->selectFile("gone.wrd");
      QFile::remove(dir.filePath("gone.wrd"));
      dialog->QDialog::accept();  // as if the name had been confirmed before it went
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
    answers.Add(Is<QFileDialog>, [](QWidget* widget) {
      QTest::keyClick(widget, Qt::Key_Escape);
    });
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
    ui::QtDialogs dialogs;
    app::frmWP window(dialogs);
    window.show();
    ModalAnswers answers;
    const auto chooseLog = [&](QWidget* widget) {
      auto* dialog = static_cast<QFileDialog*>(widget);
      QCOMPARE(dialog->windowTitle(), QStringLiteral("ﾍｯﾀﾞﾌｧｲﾙ作成"));
      dialog->setDirectory(dir.path());
      Accept(dialog, "session");  // the default extension completes the name
    };
    answers.Add(Is<QFileDialog>, chooseLog);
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
              box->text().endsWith(QStringLiteral("なお重複ファイルは拡張子を数字に変更してあります。")));
      box->button(QMessageBox::Ok)->click();
    });
    answers.Add(Is<QFileDialog>, chooseLog);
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
