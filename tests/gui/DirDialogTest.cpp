// The output directory dialog: where it starts, the directory list's Enter rule, OK against the
// highlighted entry, Escape from every control, drives that cannot be read, and the layout.
#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>

#include "fs/PosixFileSystem.h"
#include "gui/support/GuiTest.h"
#include "ui/Drives.h"
#include "ui/Layout.h"
#include "ui/frmDir.h"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

int RowOf(QListWidget* list, const QString& path) {
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->data(Qt::UserRole).toString() == path) return row;
  }
  return -1;
}

}  // namespace

class DirDialogTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir temp_;
  QString driveB_;  // a second "drive": a directory that stands for a mounted root
  QString missing_;
  QStringList roots_;

 private slots:
  void initTestCase() {
    driveB_ = temp_.filePath("DriveB");
    QVERIFY(QDir().mkpath(driveB_ + "/Logs/1996"));
    QVERIFY(QDir().mkpath(driveB_ + "/Out"));
    missing_ = temp_.filePath("no-medium");
    roots_ = QStringList{"/", driveB_, missing_};
  }

  void init() { ui::DriveState::Instance().Reset(); }

  void cleanup() { CleanUpAfterTest(); }

  void driveHelpers() {
    QCOMPARE(ui::RootOf("/home/me", {"/", "/home"}), QStringLiteral("/home"));
    QCOMPARE(ui::RootOf("/homework", {"/", "/home"}), QStringLiteral("/"));
    QCOMPARE(ui::RootOf("/home", {"/", "/home"}), QStringLiteral("/home"));
    QCOMPARE(ui::MountedRoots().front(), QStringLiteral("/"));
  }

  // The dialog opens on the drive of the chosen files, in that drive's current directory, which
  // is the drive's root until the user has been elsewhere on it; the answer keeps its case.
  void startsOnDriveOfLastDir() {
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    ui::frmDir dialog(dialogs, driveB_ + "/Logs", roots_, disk);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("出力先ﾃﾞｨﾚｸﾄﾘ"));
    QCOMPARE(dialog.Drive1->currentText(), driveB_);
    QCOMPARE(dialog.Dir1Path(), driveB_.toUtf8());
    QCOMPARE(dialog.Label1[1]->toolTip(), driveB_);  // the whole path, shown as fits
    QCOMPARE(dialog.Label1[0]->text(), QStringLiteral("ﾃﾞｨﾚｸﾄﾘ(&D):"));
    QCOMPARE(dialog.Label1[2]->text(), QStringLiteral("ﾄﾞﾗｲﾌﾞ(&V):"));
    QCOMPARE(dialog.Command1->text(), QStringLiteral("OK(&Y)"));
    QCOMPARE(dialog.Command2->text(), QStringLiteral("ｷｬﾝｾﾙ(&N)"));
    QVERIFY(dialog.OutputDir().isEmpty());
    dialog.show();
    SaveScreenshot(&dialog, "frmDir");
    dialog.Command1->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.OutputDir(), driveB_.toUtf8());
  }

  // Enter on a highlighted other entry opens it; Enter on the open one confirms. OK takes the
  // open directory, not the highlighted one. The dialog reopens where the user last was.
  void enterAndOk() {
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    {
      ui::frmDir dialog(dialogs, driveB_, roots_, disk);
      dialog.show();
      dialog.Dir1->setCurrentRow(RowOf(dialog.Dir1, driveB_ + "/Logs"));
      QTest::keyClick(dialog.Dir1, Qt::Key_Return);
      QCOMPARE(dialog.Dir1Path(), (driveB_ + "/Logs").toUtf8());
      QCOMPARE(dialog.Label1[1]->toolTip(), driveB_ + "/Logs");
      QVERIFY(dialog.isVisible());
      // The arrow keys move the highlight only.
      const int open = dialog.Dir1->currentRow();
      QTest::keyClick(dialog.Dir1, Qt::Key_Down);
      QCOMPARE(dialog.Dir1->currentItem()->data(Qt::UserRole).toString(), driveB_ + "/Logs/1996");
      QCOMPARE(dialog.Dir1Path(), (driveB_ + "/Logs").toUtf8());
      dialog.Command1->click();
      QCOMPARE(dialog.OutputDir(), (driveB_ + "/Logs").toUtf8());
      Q_UNUSED(open);
    }
    {
      ui::frmDir dialog(dialogs, driveB_ + "/Out", roots_, disk);
      QCOMPARE(dialog.Dir1Path(), (driveB_ + "/Logs").toUtf8());
      dialog.show();
      dialog.Dir1->setCurrentRow(RowOf(dialog.Dir1, driveB_));  // up to the drive's root
      QTest::keyClick(dialog.Dir1, Qt::Key_Enter);
      QCOMPARE(dialog.Dir1Path(), driveB_.toUtf8());
      dialog.Dir1->setCurrentRow(RowOf(dialog.Dir1, driveB_ + "/Out"));
      QTRY_VERIFY(!dialog.Dir1->visualItemRect(dialog.Dir1->currentItem()).isEmpty());
      const QPoint where = dialog.Dir1->visualItemRect(dialog.Dir1->currentItem()).center();
      QTest::mouseClick(dialog.Dir1->viewport(), Qt::LeftButton, {}, where);
      QTest::mouseDClick(dialog.Dir1->viewport(), Qt::LeftButton, {}, where);
      QCOMPARE(dialog.Dir1Path(), (driveB_ + "/Out").toUtf8());
      QTest::keyClick(dialog.Dir1, Qt::Key_Return);
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QCOMPARE(dialog.OutputDir(), (driveB_ + "/Out").toUtf8());
      QVERIFY(!dialog.isVisible());
    }
    QVERIFY(dialogs.messages.isEmpty());
  }

  void escape_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("directory list") << "Dir1";
    QTest::newRow("drive list") << "Drive1";
    QTest::newRow("OK") << "Command1";
    QTest::newRow("Cancel") << "Command2";
  }

  // Escape cancels from every control, and so does the Cancel button.
  void escape() {
    QFETCH(QString, control);
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    ui::frmDir dialog(dialogs, driveB_, roots_, disk);
    dialog.show();
    QWidget* widget = dialog.findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    QTest::keyClick(widget, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.OutputDir().isEmpty());
  }

  // Enter presses the button that has the focus; on the drive list it does nothing.
  void enterOnControls() {
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    {
      ui::frmDir dialog(dialogs, driveB_, roots_, disk);
      dialog.show();
      QApplication::setActiveWindow(&dialog);
      dialog.Drive1->setFocus();
      QTest::keyClick(dialog.Drive1, Qt::Key_Return);
      QVERIFY(dialog.isVisible());
      dialog.Command2->setFocus();
      QTest::keyClick(dialog.Command2, Qt::Key_Return);
      QCOMPARE(dialog.result(), int(QDialog::Rejected));
      QVERIFY(dialog.OutputDir().isEmpty());
    }
    ui::frmDir dialog(dialogs, driveB_, roots_, disk);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    dialog.Command1->setFocus();
    QTest::keyClick(dialog.Command1, Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.OutputDir(), driveB_.toUtf8());
  }

  // A drive that cannot be read shows the system's description, and the drive list goes back to
  // the drive still shown in the directory list. Another drive opens in its own current
  // directory, and coming back finds the first where it was.
  void driveChanges() {
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    ui::frmDir dialog(dialogs, driveB_ + "/Logs", roots_, disk);
    dialog.show();
    dialog.Dir1->setCurrentRow(RowOf(dialog.Dir1, driveB_ + "/Out"));
    QTest::keyClick(dialog.Dir1, Qt::Key_Return);

    dialog.Drive1->setCurrentIndex(dialog.Drive1->findText(missing_));
    QCOMPARE(dialogs.messages.size(), 1);
    QVERIFY2(dialogs.messages[0].request.text.contains(missing_),
             qPrintable(dialogs.messages[0].request.text));
    QVERIFY(dialogs.messages[0].request.text.contains("No such file or directory"));
    QCOMPARE(dialogs.messages[0].request.title, QStringLiteral("Tarnwick for Windows"));
    QCOMPARE(dialogs.messages[0].request.buttons, QMessageBox::Ok);
    QCOMPARE(dialog.Drive1->currentText(), driveB_);
    QCOMPARE(dialog.Dir1Path(), (driveB_ + "/Out").toUtf8());

    // "/" holds the working directory the program started in.
    dialog.Drive1->setCurrentIndex(dialog.Drive1->findText("/"));
    QCOMPARE(dialog.Dir1Path(), QDir::currentPath().toUtf8());
    dialog.Drive1->setCurrentIndex(dialog.Drive1->findText(driveB_));
    QCOMPARE(dialog.Dir1Path(), (driveB_ + "/Out").toUtf8());
    dialog.Command2->click();
  }

  // A deep directory with long names. The path stays within its place above the list, never
  // under the OK button, shortened in its middle, the open directory's name whole. The list shows
  // every name, shortened in its middle where it must be, and has no horizontal scroll bar; the
  // open directory's row is highlighted with its name on it, as the screen shows.
  void longPath() {
    const QString deep =
        driveB_ + "/a-rather-long-directory-name/and-another-rather-long-one/Archive1996";
    QVERIFY(QDir().mkpath(deep + "/Letters"));
    ui::DriveState::Instance().SetCurrentDirectory(driveB_, deep.toUtf8());
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    ui::frmDir dialog(dialogs, driveB_, roots_, disk);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    SaveScreenshot(&dialog, "frmDir-long-path");
    QCOMPARE(dialog.Dir1Path(), deep.toUtf8());

    QLabel* path = dialog.Label1[1];
    QCOMPARE(path->toolTip(), deep);
    QVERIFY2(path->text().endsWith(QStringLiteral("…/Archive1996")), qPrintable(path->text()));
    QVERIFY2(path->text().startsWith(deep.left(5)), qPrintable(path->text()));
    QVERIFY(path->geometry().right() <= dialog.Dir1->geometry().right());
    QVERIFY(path->geometry().right() < dialog.Command1->geometry().left());

    QListWidget* list = dialog.Dir1;
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
    QListWidgetItem* open = list->currentItem();
    QCOMPARE(open->text(), QStringLiteral("Archive1996"));
    const QRect row = list->visualItemRect(open);
    QVERIFY(list->viewport()->rect().contains(row));
    const QImage shown =
        OnRealDisplay() ? GrabScreen(list->viewport()) : GrabWidget(list->viewport());
    const qreal ratio = shown.width() / qreal(list->viewport()->width());
    const QColor ink = list->palette().color(QPalette::HighlightedText);
    const QColor highlight = list->palette().color(QPalette::Highlight);
    int inked = 0;
    int highlighted = 0;
    for (int y = qRound(row.top() * ratio); y < qRound(row.bottom() * ratio); ++y) {
      for (int x = 0; x < shown.width(); ++x) {
        const QColor c = shown.pixelColor(x, y);
        inked += qAbs(c.lightness() - ink.lightness()) < 40 && c != highlight;
        highlighted += c == highlight;
      }
    }
    QVERIFY2(highlighted > row.width() * ratio, "the open directory's row is not highlighted");
    QVERIFY2(inked > 30, qPrintable(QString("%1 pixels of the name in its row").arg(inked)));
    // Each row's tool tip is its directory's whole path.
    for (int i = 0; i < list->count(); ++i) {
      QListWidgetItem* item = list->item(i);
      const QPoint at = list->visualItemRect(item).center();
      QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
      QApplication::sendEvent(list->viewport(), &help);
      QTRY_COMPARE(QToolTip::text(), item->data(Qt::UserRole).toString());
    }
    QToolTip::hideText();
    dialog.Command2->click();
    QVERIFY(QDir(driveB_ + "/a-rather-long-directory-name").removeRecursively());  // for the rest
  }

  void layout_data() {
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRectF>("twips");
    QTest::newRow("9.75 Label1(1)") << 9.75 << "Label1_1" << QRectF(240, 360, -1, -1);
    QTest::newRow("9.75 Dir1") << 9.75 << "Dir1" << QRectF(240, 600, 2055, 1725);
    QTest::newRow("9.75 Drive1") << 9.75 << "Drive1" << QRectF(240, 2640, 2055, -1);
    QTest::newRow("9.75 Command1") << 9.75 << "Command1" << QRectF(2400, 240, 1215, 375);
    QTest::newRow("9.75 Command2") << 9.75 << "Command2" << QRectF(2400, 720, 1215, 375);
    QTest::newRow("9.75 window") << 9.75 << "frmDir" << QRectF(0, 0, 3855, 3150);
    QTest::newRow("13 Label1(2)") << 13.0 << "Label1_2" << QRectF(320, 3200, -1, -1);
    QTest::newRow("13 Dir1") << 13.0 << "Dir1" << QRectF(320, 800, 2740, 2260);
    QTest::newRow("13 Command2") << 13.0 << "Command2" << QRectF(3200, 960, 1620, 500);
    QTest::newRow("13 window") << 13.0 << "frmDir" << QRectF(0, 0, 5140, 4200);
  }

  void layout() {
    QFETCH(double, points);
    QFETCH(QString, control);
    QFETCH(QRectF, twips);
    FontScope font(points);
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    ui::frmDir dialog(dialogs, driveB_, roots_, disk);
    const ui::Twips t(&dialog);
    ExpectAsDesigned(control == "frmDir" ? &dialog : dialog.findChild<QWidget*>(control), t, twips,
                     control == "frmDir");
    dialog.show();
    ExpectCentredOnScreen(&dialog);
    if (control == "frmDir") SaveScreenshot(&dialog, QString("frmDir-%1pt").arg(points));
    dialog.Command2->click();
  }
};

TARNWICK_GUI_TEST_MAIN(DirDialogTest)
#include "DirDialogTest.moc"
