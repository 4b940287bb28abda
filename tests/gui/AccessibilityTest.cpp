// What a screen reader learns of the windows, through Qt's accessibility interfaces: the run
// buttons told apart by their operation, the folder view and the file lines named with whole
// paths, the progress bar as a progress bar with its value, windows as frames and dialogs.
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>

#include "fs/PosixFileSystem.h"
#include "gui/support/GuiTest.h"
#include "ui/frmAbout.h"
#include "ui/frmDir.h"
#include "ui/frmWP.h"
#include "ui/frmWPM.h"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

QAccessibleInterface* Of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }

QString NameOf(QObject* object) {
  QAccessibleInterface* accessible = Of(object);
  return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { CleanUpAfterTest(); }

  void mainWindow() {
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    app::frmWP window(dialogs, disk);
    window.show();
    QCOMPARE(Of(&window)->role(), QAccessible::Window);
    QCOMPARE(NameOf(&window), QStringLiteral("Tarnwick for Windows"));
    const QStringList names = {NameOf(window.Command1), NameOf(window.Command2),
                               NameOf(window.Command3)};
    QCOMPARE(names, (QStringList{QStringLiteral("実行: WRDﾌｧｲﾙの修正"),
                                 QStringLiteral("実行: 改行ｺｰﾄﾞの変更"),
                                 QStringLiteral("実行: ﾍｯﾀﾞﾌｧｲﾙ作成")}));
    QCOMPARE(Of(window.Command1)->role(), QAccessible::Button);
    QCOMPARE(Of(window.Command1)->text(QAccessible::Description), window.Label1[0]->text());
    QCOMPARE(window.Command1->text(), QStringLiteral("実行"));  // the window reads as designed
    // Every control has a name of its own.
    QSet<QString> distinct;
    for (QWidget* control : std::initializer_list<QWidget*>{
             window.Command1, window.Command2, window.Command3, window.Command4, window.Command5,
             window.Check1, window.Frame1[0], window.Frame1[1], window.Frame1[2]}) {
      QVERIFY2(!NameOf(control).isEmpty(), qPrintable(control->objectName()));
      distinct << NameOf(control);
    }
    QCOMPARE(distinct.size(), 9);
  }

  // Each button of the main window tells its access key, also while it has the focus, where Qt
  // would tell "Enter" (the key of a dialog's default button, which the main window has none of):
  // the 実行 buttons the key of their frame, which moves the focus to them.
  void mainWindowKeys() {
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    app::frmWP window(dialogs, disk);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const std::vector<std::pair<QPushButton*, QString>> keys = {{window.Command1, "Alt+W"},
                                                                {window.Command2, "Alt+E"},
                                                                {window.Command3, "Alt+H"},
                                                                {window.Command4, "Alt+N"},
                                                                {window.Command5, "Alt+A"}};
    for (const auto& [button, key] : keys) {
      for (const bool focused : {false, true}) {
        (focused ? static_cast<QWidget*>(button) : window.Check1)->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(button->hasFocus(), focused);
        QCOMPARE(Of(button)->text(QAccessible::Accelerator), key);
        QVERIFY(!Of(button)->state().defaultButton);
      }
    }
    QCOMPARE(NameOf(window.Command4), QStringLiteral("終了(N)"));
    // Only a button's own access key presses it.
    QCOMPARE(Of(window.Command1)
                 ->actionInterface()
                 ->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
             QStringList());
    QCOMPARE(Of(window.Command4)
                 ->actionInterface()
                 ->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
             QStringList("Alt+N"));

    // The reader's press is the button's: the Open dialog of the operation, cancelled here.
    dialogs.openAnswers.push_back(std::nullopt);
    Of(window.Command2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(dialogs.openRequests.size(), 1);
    QCOMPARE(dialogs.openRequests[0].title, QStringLiteral("改行ｺｰﾄﾞの変更"));
  }

  void progressWindow() {
    ui::frmWPM window;
    window.show();
    QCOMPARE(Of(&window)->role(), QAccessible::Dialog);
    const QString line =
        "変更中のﾌｧｲﾙ: /home/user/archives/nifty-serve/fwinpc/library3/1996/big/huge.wrd";
    window.ProgressBeginFile(line, "変更ﾌｧｲﾙ数: 2");
    QVERIFY(window.Label1->text() != line);  // shortened on the screen, whole for the reader
    QCOMPARE(NameOf(window.Label1), line);
    QCOMPARE(NameOf(window.Label2), QStringLiteral("変更ﾌｧｲﾙ数: 2"));

    QAccessibleInterface* bar = Of(window.Picture3);
    QVERIFY(bar != nullptr);
    QCOMPARE(bar->role(), QAccessible::ProgressBar);
    QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("進行状況"));
    QCOMPARE(bar->childCount(), 0);
    QAccessibleValueInterface* value = bar->valueInterface();
    QVERIFY(value != nullptr);
    QCOMPARE(value->minimumValue().toInt(), 0);
    QCOMPARE(value->maximumValue().toInt(), 100);
    QCOMPARE(value->currentValue().toInt(), 0);
    window.ProgressPercent(42, "42%");
    QCOMPARE(value->currentValue().toInt(), 42);
    QCOMPARE(bar->text(QAccessible::Value), QStringLiteral("42%"));
    window.ProgressFinishFile();
    QCOMPARE(value->currentValue().toInt(), 100);
    window.CloseForGood();
  }

  void dialogs() {
    QTemporaryDir dir;
    FakeDialogs fake;
    fs::PosixFileSystem disk;
    ui::frmDir directory(fake, dir.path(), {"/"}, disk);
    directory.show();
    QCOMPARE(Of(&directory)->role(), QAccessible::Dialog);
    QCOMPARE(NameOf(directory.Dir1), QStringLiteral("ﾃﾞｨﾚｸﾄﾘ"));
    QCOMPARE(NameOf(directory.Label1[1]), directory.Dir1Path());  // the open directory, whole
    // The drive list is named by its label, as a relation (its own name is its entry).
    bool labelled = false;
    for (const auto& [label, relation] : Of(directory.Drive1)->relations(QAccessible::Label))
      labelled |= label->object() == directory.Label1[2];
    QVERIFY(labelled);
    directory.close();

    ui::frmAbout about(fake);
    about.show();
    QCOMPARE(Of(&about)->role(), QAccessible::Dialog);
    about.close();
  }
};

TARNWICK_GUI_TEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
