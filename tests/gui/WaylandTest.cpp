// Every window and dialog on a Wayland compositor that maximizes it and makes it fill the
// screen, as a compositor's key or a title bar's button does: each one keeps its designed size
// and goes on working. A window that drew itself at another size than the compositor configured
// would be ended by the compositor with a protocol error, and this program with it.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

#include "fs/PosixFileSystem.h"
#include "gui/support/GuiTest.h"
#include "ui/OpenDialog.h"
#include "ui/ScreenUpdates.h"
#include "ui/frmAbout.h"
#include "ui/frmDir.h"
#include "ui/frmWP.h"
#include "ui/frmWPM.h"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The largest size a window was given while it was watched.
class LargestSize : public QObject {
 public:
  explicit LargestSize(QWidget* window) : window_(window) { window->installEventFilter(this); }
  ~LargestSize() override { window_->removeEventFilter(this); }
  QSize Largest() const { return largest_; }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) largest_ = largest_.expandedTo(window_->size());
    return false;
  }

 private:
  QWidget* window_;
  QSize largest_;
};

// Asks the compositor to maximize the window, then to make it fill the screen, and has it drawn
// again each time. A window of a fixed size takes the compositor's size for a moment and then
// has its own back, in the normal state; a window that can be resized stays as configured.
void FillTheScreen(QWidget* window) {
  QVERIFY(ui::ScreenUpdates::WaitUntilExposed(window));
  const QSize designed = window->size();
  const bool fixed = window->minimumSize() == window->maximumSize();
  for (const Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowFullScreen}) {
    const LargestSize seen(window);
    window->windowHandle()->setWindowState(state);
    // The compositor's configure has come, and been answered, once the window grew.
    QTRY_VERIFY2(seen.Largest().width() > designed.width(), qPrintable(window->objectName()));
    if (!fixed) {
      QTRY_COMPARE(window->windowHandle()->windowState(), state);
      window->windowHandle()->setWindowState(Qt::WindowNoState);
      QTRY_COMPARE(window->size(), designed);
      continue;
    }
    QTRY_COMPARE(window->windowHandle()->windowState(), Qt::WindowNoState);
    QTRY_COMPARE(window->size(), designed);
    window->repaint();
    QTest::qWait(100);  // the redraw reaches the compositor, which would now end a wrong one
    QCOMPARE(window->size(), designed);
    QVERIFY(window->isVisible());
  }
}

}  // namespace

class WaylandTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!QGuiApplication::platformName().startsWith("wayland")) {
      QSKIP("runs on a Wayland compositor only (tests/gui/on-weston.sh)");
    }
  }
  void cleanup() { CleanUpAfterTest(); }

  // Start, every window and box of two runs and the About box, typing in each, and quit.
  void everyWindowKeepsItsSize() {
    QTemporaryDir dir;
    WriteFile(dir.filePath("memo.txt"), "one\rtwo\r");
    WriteFile(dir.filePath("s.log"), "log");
    fs::PosixFileSystem disk;
    test::RealBoxes boxes(disk, ui::OpenAnswer{dir.path(), {"s.log"}});
    ui::QtDialogs realOpen(disk);

    app::frmWP window(realOpen, disk);
    window.show();
    FillTheScreen(&window);
    // Keys reach the controls (a headless compositor has no keyboard focus to hand out, so they
    // go to the control itself).
    QTest::keyClick(window.Check1, Qt::Key_Space);
    QVERIFY(!window.Check1->isChecked());
    QTest::keyClick(window.Check1, Qt::Key_Space);
    QVERIFY(window.Check1->isChecked());

    // The progress window, as a run opens it.
    {
      ui::frmWPM progress(&window);
      progress.show();
      FillTheScreen(&progress);
      progress.ProgressBeginFile("変更中のﾌｧｲﾙ: memo.txt", "変更ﾌｧｲﾙ数: 0");
      progress.ProgressPercent(50, "50%");
      progress.CloseForGood();
    }

    // The About box, closed by Escape.
    ModalAnswers about;
    about.Add(Is<ui::frmAbout>, [](QWidget* box) {
      FillTheScreen(box);
      QTest::keyClick(box, Qt::Key_Escape);
    });
    about.Start();
    QTest::keyClick(window.Command5, Qt::Key_Space);
    QVERIFY(about.Done());

    // A line-break change through the Open dialog, a name typed into it; then the summary box.
    ModalAnswers run;
    run.Add(Is<ui::OpenDialog>, [&dir](QWidget* dialog) {
      FillTheScreen(dialog);
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(edit != nullptr);
      edit->setText(dir.filePath("memo.txt"));
      QTest::keyClick(edit, Qt::Key_Return);
    });
    run.Add(Is<QMessageBox>, [](QWidget* box) {
      FillTheScreen(box);
      QCOMPARE(static_cast<QMessageBox*>(box)->text(),
               QStringLiteral("1個のファイルを変更しました。\n"
                              "なお元のファイルは拡張子「BAK」に変更してあります。"));
      QTest::keyClick(box, Qt::Key_Return);
    });
    run.Start();
    QTest::keyClick(window.Command2, Qt::Key_Space);
    QVERIFY(run.Done());
    QCOMPARE(ReadFile(dir.filePath("memo.txt")), QByteArray("one\r\ntwo\r\n"));

    // Header creation asks for the output directory; cancelled by Escape, then the summary box.
    app::frmWP headers(boxes, disk);
    headers.show();
    ModalAnswers directory;
    directory.Add(Is<ui::frmDir>, [](QWidget* dialog) {
      FillTheScreen(dialog);
      QTest::keyClick(static_cast<ui::frmDir*>(dialog)->Dir1, Qt::Key_Escape);
    });
    directory.Add(Is<QMessageBox>, [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    directory.Start();
    headers.Command3->click();
    QVERIFY(directory.Done());
    headers.close();

    // 終了 ends the program.
    QTest::keyClick(window.Command4, Qt::Key_Space);
    QTRY_VERIFY(!window.isVisible());
  }
};

TARNWICK_GUI_TEST_MAIN(WaylandTest)
#include "WaylandTest.moc"
