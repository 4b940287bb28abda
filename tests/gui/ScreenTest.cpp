// What a person meets on a real display while a run keeps the program's one thread busy: the
// progress window drawn from its first moment, with the fill, the frame and the texts; a count
// line that keeps up without slowing the run and ends on the file's final count; a question
// that leaves no piece of itself behind once answered; a click that waits until the run is over.
// The pixels are read back from the display, never from the widgets.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <optional>

#include "fs/PosixFileSystem.h"
#include "gui/support/GuiTest.h"
#include "gui/support/WatchedFileSystem.h"
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"
#include "ui/QtRunHost.h"
#include "ui/ScreenUpdates.h"
#include "ui/frmWP.h"
#include "ui/frmWPM.h"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Pixels that differ between two images; every pixel when their sizes differ.
int Differing(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return std::max(a.width() * a.height(), b.width() * b.height());
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) != b.pixel(x, y)) ++differing;
    }
  }
  return differing;
}

// The part of a child widget that its window shows (a long path runs past the window's edge),
// in the widget's coordinates.
QRect Shown(const QWidget* widget) {
  const QRect inWindow(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
  return inWindow.intersected(widget->window()->rect()).translated(-inWindow.topLeft());
}

// The shown part of a child widget: on the screen, and as it paints itself.
int DifferingOnScreen(QWidget* widget) {
  const QRect shown = Shown(widget);
  return Differing(GrabScreen(widget).copy(shown), GrabWidget(widget).copy(shown));
}

bool IsBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }
bool IsWhite(QRgb c) { return qRed(c) > 230 && qGreen(c) > 230 && qBlue(c) > 230; }
bool IsDark(QRgb c) { return qGray(c) < 100; }

QByteArray WrdLines(int lines) {
  QByteArray bytes;
  for (int i = 0; i < lines; ++i) bytes += "@LOCATE(1,2)abc\r\n";
  return bytes;
}

// What the screen showed of the progress window at one moment of the run.
struct Look {
  int percent = 0;
  int barDiffering = -1;       // pixels of the bar frame that differ from what it paints
  int fileLineDiffering = -1;  // likewise for the file line
  int fileLineInk = 0;         // dark pixels of the file line: its text is there
  int fill = 0;                // the fill's width as the window has it
  int blueRun = 0;             // blue pixels from the frame's inner left edge, above the text
  int whiteBeyond = 0;         // white pixels after them
  int innerWidth = 0;
  int percentInk = 0;  // pixels of the percent text: blue on white, white on blue
};

// Looks at the screen at the quarter marks of the file and when the final count is shown.
class ScreenWatchingHost : public ui::QtRunHost {
 public:
  using QtRunHost::QtRunHost;

  void ProgressBeginFile(const std::string& fileLine, const std::string& countLine) override {
    QtRunHost::ProgressBeginFile(fileLine, countLine);
    first = LookNow(0);
  }
  void ProgressPercent(int percent, const std::string& text) override {
    QtRunHost::ProgressPercent(percent, text);
    const int mark = 25 * (looks.size() + 1);
    if (mark < 100 && percent >= mark) {
      looks << LookNow(percent);
      if (mark == 50) SaveScreenshot(Progress(), "frmWPM-on-screen-mid-file");
    }
  }
  void ProgressFinishFile() override {
    QtRunHost::ProgressFinishFile();
    finished_ = true;
  }
  void ProgressCountLine(const std::string& countLine) override {
    QtRunHost::ProgressCountLine(countLine);
    if (!finished_) return;
    QLabel* label = Progress()->Label2;
    finalText = label->text();
    finalDiffering = DifferingOnScreen(label);
    SaveScreenshot(Progress(), "frmWPM-on-screen-final-count");
  }

  Look first;
  QList<Look> looks;
  QString finalText;
  int finalDiffering = -1;

 private:
  Look LookNow(int percent) {
    ui::frmWPM* window = Progress();
    Look look;
    look.percent = percent;
    const QImage bar = GrabScreen(window->Picture3);
    look.barDiffering = DifferingOnScreen(window->Picture3);
    look.fileLineDiffering = DifferingOnScreen(window->Label1);
    const QImage fileLine = GrabScreen(window->Label1).copy(Shown(window->Label1));
    for (int y = 0; y < fileLine.height(); ++y) {
      for (int x = 0; x < fileLine.width(); ++x) look.fileLineInk += IsDark(fileLine.pixel(x, y));
    }
    const QPoint inner = window->Picture3->contentsRect().topLeft();
    look.fill = window->Picture4->width();
    look.innerWidth = window->InnerWidth();
    const int end = inner.x() + look.innerWidth;
    int x = inner.x();
    while (x < end && IsBlue(bar.pixel(x, inner.y() + 1))) ++x;
    look.blueRun = x - inner.x();
    for (; x < end; ++x) look.whiteBeyond += IsWhite(bar.pixel(x, inner.y() + 1));
    const QRect text = window->Label3->geometry().translated(inner);
    for (int ty = text.top(); ty <= text.bottom() && ty < bar.height(); ++ty) {
      for (int tx = text.left(); tx <= text.right() && tx < end; ++tx) {
        const bool inFill = tx - inner.x() < look.fill;
        look.percentInk += inFill ? IsWhite(bar.pixel(tx, ty)) : IsBlue(bar.pixel(tx, ty));
      }
    }
    return look;
  }

  bool finished_ = false;
};

// Compares what the screen shows in `area` with what the windows below paint there (the
// progress window above the main window); pixels outside both are not compared.
struct Uncovered {
  int compared = 0;
  int differing = 0;
};
Uncovered CompareBelow(const QRect& area, QWidget* progress, QWidget* main) {
  const QImage screen = GrabScreenArea(area);
  const QImage progressImage = GrabWidget(progress);
  const QImage mainImage = GrabWidget(main);
  Uncovered result;
  for (int y = 0; y < area.height(); ++y) {
    for (int x = 0; x < area.width(); ++x) {
      const QPoint at = area.topLeft() + QPoint(x, y);
      QRgb expected;
      if (progress->geometry().contains(at)) {
        expected = progressImage.pixel(at - progress->geometry().topLeft());
      } else if (main->geometry().contains(at)) {
        expected = mainImage.pixel(at - main->geometry().topLeft());
      } else {
        continue;
      }
      ++result.compared;
      if (screen.pixel(x, y) != expected) ++result.differing;
    }
  }
  return result;
}

// The main window, shown, with a WRD file of `lines` commands chosen in its Open dialog and
// read slowly: 10 milliseconds for each KiB.
struct SlowWrdRun {
  explicit SlowWrdRun(int lines) : window(dialogs, fs) {
    WriteFile(dir.filePath("song.wrd"), WrdLines(lines));
    fs.SlowReads(1024, 10);
    dialogs.openAnswers.push_back(ui::OpenAnswer{dir.path(), {"song.wrd"}});
    window.show();
  }
  QTemporaryDir dir;
  WatchedFileSystem fs;
  FakeDialogs dialogs;
  app::frmWP window;
};

QWidget* ProgressWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == "frmWPM" && widget->isVisible()) return widget;
  }
  return nullptr;
}

}  // namespace

class ScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    if (!OnRealDisplay()) QSKIP("the offscreen platform has no screen to read pixels from");
  }

  void cleanup() { CleanUpAfterTest(); }

  // A WRD run that takes seconds: at each quarter of the file the screen shows the bar frame and
  // the file line exactly as the window paints them, the blue fill as far as the run has got,
  // white beyond it and the percent text; at the end, the file's final count. The count line was
  // repainted a few times a second, not once for each of the 6000 exchanges.
  void progressOnScreen() {
    QTemporaryDir dir;
    WriteFile(dir.filePath("song.wrd"), WrdLines(6000));
    WatchedFileSystem fs;
    fs.SlowReads(1024, 25);  // 100 reads of the 102,000 bytes: about 2.5 seconds
    FakeDialogs dialogs;
    QWidget owner;
    owner.resize(400, 200);
    owner.show();
    ScreenWatchingHost host(dialogs, &owner);
    EventCounter events;
    run::RunState state;
    state.KeepBackups = false;
    QElapsedTimer took;
    took.start();
    jobs::FileOpen(*jobs::FindJob("wrd"), state, host, fs,
                   {QFile::encodeName(dir.path()).toStdString(), {"song.wrd"}});
    const qint64 ms = took.elapsed();

    QCOMPARE(state.FileCount, 1);
    QVERIFY2(ms > 1500, qPrintable(QString("the run took only %1 ms").arg(ms)));
    QCOMPARE(host.first.fileLineDiffering, 0);  // drawn from the first moment
    QVERIFY(host.first.fileLineInk > 20);
    QCOMPARE(host.looks.size(), 3);
    for (const Look& look : host.looks) {
      const QString at = QString("at %1%").arg(look.percent);
      QVERIFY2(look.barDiffering == 0, qPrintable(at + ": the bar differs on the screen"));
      QVERIFY2(look.fileLineDiffering == 0, qPrintable(at + ": the file line differs"));
      QVERIFY2(look.fileLineInk > 20, qPrintable(at + ": no file line on the screen"));
      QVERIFY2(qAbs(look.blueRun - look.fill) <= 1,
               qPrintable(
                   at + QString(": blue for %1 pixels, fill %2").arg(look.blueRun).arg(look.fill)));
      QVERIFY2(look.fill >= look.innerWidth * look.percent / 100 - 2, qPrintable(at));
      QVERIFY2(look.whiteBeyond >= look.innerWidth - look.fill - 2,
               qPrintable(at + ": the frame beyond the fill is not white"));
      QVERIFY2(look.percentInk > 5, qPrintable(at + ": no percent text on the screen"));
    }
    QCOMPARE(host.finalText, QStringLiteral("変更ﾌｧｲﾙ数: 1   変更数: 6000"));
    QCOMPARE(host.finalDiffering, 0);
    const int paints = events.Paints("Label2");
    // A person reads a few changes a second; more than 20 a second would be wasted on nobody.
    QVERIFY2(
        paints >= 5 && paints <= ms / 50 + 10,
        qPrintable(QString("the count line was painted %1 times in %2 ms").arg(paints).arg(ms)));
  }

  // An existing backup: the question appears over the progress window and the main window.
  // Once it is answered, the place where it was shows those windows again, at once, while the
  // run goes on.
  void questionLeavesNoPieces() {
    QTemporaryDir dir;
    QByteArray lines;
    for (int i = 0; i < 3000; ++i) lines += "line " + QByteArray::number(i) + "\r";
    WriteFile(dir.filePath("first.txt"), lines);
    WriteFile(dir.filePath("first.bak"), "old");
    WatchedFileSystem fs;
    fs.SlowReads(1024, 10);
    RealBoxes dialogs(fs, ui::OpenAnswer{dir.path(), {"first.txt"}});
    app::frmWP window(dialogs, fs);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QRect boxArea;
    ModalAnswers answers;
    answers.Add(Is<QMessageBox>, [&](QWidget* widget) {
      auto* box = static_cast<QMessageBox*>(widget);
      QVERIFY(box->text().endsWith(QStringLiteral("上書きしますか？")));
      SaveScreenshot(&window, "question-over-progress");
      boxArea = box->frameGeometry();
      box->button(QMessageBox::Yes)->click();
    });
    answers.Add(Is<QMessageBox>, [](QWidget* widget) {
      static_cast<QMessageBox*>(widget)->button(QMessageBox::Ok)->click();
    });
    answers.Start();

    std::optional<Uncovered> after;
    fs.onRead = [&] {
      if (!boxArea.isValid() || after) return;
      QWidget* progress = ProgressWindow();
      QVERIFY(progress != nullptr);
      SaveScreenshot(&window, "after-question");
      after = CompareBelow(boxArea, progress, &window);
    };
    window.Command2->click();
    QVERIFY(answers.Done());
    QVERIFY(after.has_value());
    QVERIFY2(after->compared > boxArea.width() * boxArea.height() / 2,
             "the box lay beside the windows");
    QVERIFY2(after->differing == 0, qPrintable(QString("%1 of %2 pixels still show the question")
                                                   .arg(after->differing)
                                                   .arg(after->compared)));
    QCOMPARE(ReadFile(dir.filePath("first.bak")), lines);
    window.close();
  }

  // Another window covers the progress window and the main window in the middle of a run and
  // goes away again: without a compositor its pixels stay until the windows below paint that
  // place, which they do within moments, while the run goes on.
  void uncoveredWindowsRedrawn() {
    SlowWrdRun run(4000);
    app::frmWP& window = run.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QWidget cover;
    cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPalette red = cover.palette();
    red.setColor(QPalette::Window, QColor(255, 0, 0));
    cover.setPalette(red);
    cover.setAutoFillBackground(true);
    int reads = 0;
    QElapsedTimer sinceHidden;
    QRect area;
    int redWhileShown = 0;
    std::optional<Uncovered> after;
    run.fs.onRead = [&] {
      ++reads;
      if (reads == 3) {
        QWidget* progress = ProgressWindow();
        QVERIFY(progress != nullptr);
        // Over the whole progress window and a piece of the main window.
        area = progress->frameGeometry().adjusted(-40, -20, 40, 20);
        cover.setGeometry(area);
        cover.show();
        QVERIFY(ui::ScreenUpdates::WaitUntilExposed(&cover));
        const QImage shown = GrabScreenArea(area);
        for (int y = 0; y < shown.height(); ++y) {
          for (int x = 0; x < shown.width(); ++x)
            redWhileShown += shown.pixel(x, y) == qRgb(255, 0, 0);
        }
        cover.hide();
        sinceHidden.start();
      } else if (sinceHidden.isValid() && sinceHidden.elapsed() > 300 && !after) {
        after = CompareBelow(area, ProgressWindow(), &window);
        SaveScreenshot(&window, "uncovered-during-run");
      }
    };
    window.Command1->click();
    QVERIFY(redWhileShown > area.width() * area.height() / 2);
    QVERIFY2(after.has_value(), "the run ended before the windows were looked at");
    QVERIFY2(after->differing == 0,
             qPrintable(QString("%1 of %2 pixels still show the other window")
                            .arg(after->differing)
                            .arg(after->compared)));
    window.close();
  }

  // A click on the check box in the middle of a run: the run is not disturbed by it (the box
  // keeps its state until the run is over, however often the run lets the window system's
  // events through), and the click is not lost either: it arrives once the run is over.
  void clickWaitsForTheRun() {
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xdotool.isEmpty())
      QSKIP("xdotool (scripts/install-deps installs it) clicks as a person does");
    SlowWrdRun run(3000);
    app::frmWP& window = run.window;
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const bool checked = window.Check1->isChecked();
    const QPoint target = window.Check1->mapToGlobal(window.Check1->rect().center());

    int reads = 0;
    int readsAfterClick = 0;
    bool disturbed = false;
    run.fs.onRead = [&] {
      ++reads;
      if (reads == 3) {
        QCOMPARE(QProcess::execute(xdotool, {"mousemove", QString::number(target.x()),
                                             QString::number(target.y()), "click", "1"}),
                 0);
      } else if (reads > 3) {
        ++readsAfterClick;
        if (window.Check1->isChecked() != checked) disturbed = true;
      }
    };
    window.Command1->click();
    QVERIFY(readsAfterClick > 10);
    QVERIFY2(!disturbed, "the click reached the window during the run");
    QCOMPARE(ReadFile(run.dir.filePath("song.wrd")).left(17), QByteArray("@LOCATE(2;1)abc\r\n"));
    QTRY_COMPARE(window.Check1->isChecked(), !checked);
    window.close();
  }
};

TARNWICK_GUI_TEST_MAIN(ScreenTest)
#include "ScreenTest.moc"
