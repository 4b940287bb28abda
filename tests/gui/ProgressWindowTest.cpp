// The progress window: its layout, the four progress operations, the two-colour percent text, and
// a real run on a long file that changes the bar at most 100 times.
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include "fs/FileSystem.h"
#include "fs/PosixFileSystem.h"
#include "gui/support/GuiTest.h"
#include "gui/support/WatchedFileSystem.h"
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"
#include "ui/Layout.h"
#include "ui/QtRunHost.h"
#include "ui/frmWP.h"
#include "ui/frmWPM.h"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Counts every change the run asks of the bar, catches the window with the fill half-way, and
// records how often the bar frame was painted.
class WatchingHost : public ui::QtRunHost {
 public:
  using QtRunHost::QtRunHost;

  void OpenProgress(const std::string& caption) override {
    QtRunHost::OpenProgress(caption);
    caption_ = Progress()->windowTitle();
  }
  void ProgressBeginFile(const std::string& fileLine, const std::string& countLine) override {
    QtRunHost::ProgressBeginFile(fileLine, countLine);
    changesAtBegin_ = Progress()->BarChanges();
    paintsAtBegin_ = events_.Paints("Picture3");
  }
  void ProgressPercent(int percent, const std::string& text) override {
    QtRunHost::ProgressPercent(percent, text);
    if (percent >= 50 && !shot_) {
      shot_ = true;
      SaveScreenshot(Progress(), "frmWPM-mid-file");
      midImage_ = Progress()->Picture3->grab().toImage();
      midFill_ = Progress()->Picture4->width();
    }
  }
  void ProgressFinishFile() override {
    QtRunHost::ProgressFinishFile();
    changesPerFile << Progress()->BarChanges() - changesAtBegin_;
    paintsPerFile << events_.Paints("Picture3") - paintsAtBegin_;
  }

  QList<int> changesPerFile;
  QList<int> paintsPerFile;
  QString caption_;
  bool shot_ = false;
  QImage midImage_;
  int midFill_ = 0;

 private:
  EventCounter events_;
  int changesAtBegin_ = 0;
  int paintsAtBegin_ = 0;
};

}  // namespace

class ProgressWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { CleanUpAfterTest(); }

  void layout_data() {
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRectF>("twips");
    QTest::newRow("9.75 Label1") << 9.75 << "Label1" << QRectF(240, 120, -1, -1);
    QTest::newRow("9.75 Label2") << 9.75 << "Label2" << QRectF(240, 360, -1, -1);
    QTest::newRow("9.75 Picture3") << 9.75 << "Picture3" << QRectF(240, 600, 3615, 375);
    QTest::newRow("9.75 Label3") << 9.75 << "Label3" << QRectF(1680, 90, -1, -1);
    QTest::newRow("9.75 window") << 9.75 << "frmWPM" << QRectF(0, 0, 4095, 1095);
    // At 13 points the bar frame is 4820 twips wide at top 800.
    QTest::newRow("13 Picture3") << 13.0 << "Picture3" << QRectF(320, 800, 4820, 500);
    QTest::newRow("13 Label2") << 13.0 << "Label2" << QRectF(320, 480, -1, -1);
    QTest::newRow("13 Label4") << 13.0 << "Label4" << QRectF(2240, 120, -1, -1);
    QTest::newRow("13 window") << 13.0 << "frmWPM" << QRectF(0, 0, 5460, 1460);
  }

  void layout() {
    QFETCH(double, points);
    QFETCH(QString, control);
    QFETCH(QRectF, twips);
    FontScope font(points);
    ui::frmWPM window;
    const ui::Twips t(&window);
    ExpectAsDesigned(control == "frmWPM" ? &window : window.findChild<QWidget*>(control), t, twips,
                     control == "frmWPM");
    window.show();
    ExpectCentredOnScreen(&window);
    window.CloseForGood();
  }

  // The percent labels lie at one place, the white one inside the fill that clips it.
  void twoLabelsOnePlace() {
    ui::frmWPM window;
    QCOMPARE(window.Label4->parentWidget(), window.Picture4);
    QCOMPARE(window.Label3->parentWidget(), window.Picture4->parentWidget());
    QCOMPARE(window.Picture4->pos(), QPoint(0, 0));
    QCOMPARE(window.Label3->pos(), window.Label4->pos());
    QCOMPARE(window.Label3->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(window.Label4->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    QCOMPARE(window.Label1->text(), QStringLiteral(":"));
    QCOMPARE(window.Label3->text(), QStringLiteral("0%"));
  }

  // A file of size 0: "0%" with the 15-twip fill, then at once the full bar and "100%"; the
  // labels keep their left edge as the text grows. A repeated text changes nothing.
  void operations() {
    ui::frmWPM window;
    window.show();
    const ui::Twips t(&window);
    const QPoint left = window.Label3->pos();
    window.ProgressBeginFile("変更中のﾌｧｲﾙ: /data/a.txt", "変更ﾌｧｲﾙ数: 0");
    QCOMPARE(window.Label1->text(), QStringLiteral("変更中のﾌｧｲﾙ: /data/a.txt"));
    QCOMPARE(window.Label2->text(), QStringLiteral("変更ﾌｧｲﾙ数: 0"));
    QCOMPARE(window.Label1->size(), window.Label1->sizeHint());
    QCOMPARE(window.Picture4->width(), t.X(15));
    QCOMPARE(window.Label4->text(), QStringLiteral("0%"));

    window.ProgressPercent(2, "2%");
    QCOMPARE(window.Picture4->width(), qRound(window.InnerWidth() * 0.02));
    QCOMPARE(window.Label3->text(), QStringLiteral("2%"));
    QCOMPARE(window.Label4->text(), QStringLiteral("2%"));
    const int changes = window.BarChanges();
    window.ProgressPercent(2, "2%");
    QCOMPARE(window.BarChanges(), changes);

    window.ProgressFinishFile();
    QCOMPARE(window.Picture4->width(), window.InnerWidth());
    QCOMPARE(window.Label3->text(), QStringLiteral("100%"));
    QCOMPARE(window.Label3->pos(), left);
    QCOMPARE(window.Label4->pos(), left);
    QCOMPARE(window.Label3->size(), window.Label3->sizeHint());
    QVERIFY(window.InnerWidth() < window.Picture3->width());  // inside the border

    window.ProgressCountLine("変更ﾌｧｲﾙ数: 1");
    QCOMPARE(window.Label2->text(), QStringLiteral("変更ﾌｧｲﾙ数: 1"));
    window.CloseForGood();
  }

  // A file line too long for the window is shortened in its middle to the bar's width: its start
  // and the file's name stay readable, and nothing runs past the window's edge.
  void longFileLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("start");  // what the shown line starts with
    QTest::addColumn<QString>("end");    // and ends with
    QTest::newRow("deep directories")
        << "変更中のﾌｧｲﾙ: /home/user/archives/nifty-serve/fwinpc/library3/1996/big/huge.wrd"
        << "変更中のﾌｧｲﾙ: /home/"
        << "…/huge.wrd";
    QTest::newRow("Japanese directories")
        << "作成中のﾌｧｲﾙ: /home/利用者/パソコン通信/ログ/一九九六年/十二月/会議室.log"
        << "作成中のﾌｧｲﾙ: /home/"
        << "…/会議室.log";
    QTest::newRow("a name longer than the line")
        << "変更中のﾌｧｲﾙ: /d/a-file-name-so-long-that-it-cannot-be-shown-whole-at-all-in-the-"
           "window.txt"
        << "変更中のﾌｧｲﾙ: /d/a-f"
        << "window.txt";
  }

  void longFileLine() {
    QFETCH(QString, line);
    QFETCH(QString, start);
    QFETCH(QString, end);
    ui::frmWPM window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.ProgressBeginFile(line, "変更ﾌｧｲﾙ数: 0");
    QLabel* shown = window.Label1;
    QVERIFY2(shown->text().startsWith(start), qPrintable(shown->text()));
    QVERIFY2(shown->text().endsWith(end), qPrintable(shown->text()));
    QVERIFY(shown->text().contains(QStringLiteral("…")));
    QCOMPARE(shown->toolTip(), line);
    QVERIFY2(shown->geometry().right() <= window.Picture3->geometry().right(),
             qPrintable(QString("the line ends at %1, the bar at %2")
                            .arg(shown->geometry().right())
                            .arg(window.Picture3->geometry().right())));
    SaveScreenshot(&window,
                   "frmWPM-long-path-" + QString(QTest::currentDataTag()).replace(' ', '-'));
    if (!OnRealDisplay()) return;
    // On the screen: the line's last few pixels, the end of the file's name, carry ink.
    const QImage screen = GrabScreen(shown);
    int ink = 0;
    for (int y = 0; y < screen.height(); ++y) {
      for (int x = screen.width() * 9 / 10; x < screen.width(); ++x)
        ink += qGray(screen.pixel(x, y)) < 100;
    }
    QVERIFY2(ink > 3, "the end of the line is not on the screen");
    window.CloseForGood();
  }

  // The count line grows by one as each file is done, however long the done files wait for the
  // flush of their batch: each of three files starts with the count of the files before it, as
  // the window shows it.
  void countLineGrowsFileByFile_data() {
    QTest::addColumn<int>("m");
    QTest::addColumn<QStringList>("starts");  // the count line as each file starts
    QTest::addColumn<int>("count");
    QTest::newRow("WRD") << 1
                         << QStringList{"変更ﾌｧｲﾙ数: 0   変更数: 0", "変更ﾌｧｲﾙ数: 1   変更数: 0",
                                        "変更ﾌｧｲﾙ数: 2   変更数: 0"}
                         << 3;
    QTest::newRow("line breaks") << 2
                                 << QStringList{"変更ﾌｧｲﾙ数: 0", "変更ﾌｧｲﾙ数: 1", "変更ﾌｧｲﾙ数: 2"}
                                 << 3;
    // Three descriptions in each log.
    QTest::newRow("headers") << 3 << QStringList{"作成数: 0", "作成数: 3", "作成数: 6"} << 9;
  }

  void countLineGrowsFileByFile() {
    QFETCH(int, m);
    QFETCH(QStringList, starts);
    QFETCH(int, count);
    QTemporaryDir dir;
    QStringList names;
    for (const char* stem : {"one", "two", "three"}) {
      if (m == 1)
        WriteFile(dir.filePath(names.emplace_back(stem + QString(".wrd"))), "@LOCATE(1,2)\r\n");
      if (m == 2) WriteFile(dir.filePath(names.emplace_back(stem + QString(".txt"))), "a\rb\r");
      if (m == 3) {
        QVERIFY(QFile::copy(TARNWICK_FIXTURES "/header/worked-example.log",
                            dir.filePath(names.emplace_back(stem + QString(".log")))));
      }
    }
    QVERIFY(QDir(dir.path()).mkdir("Out"));
    FakeDialogs dialogs;
    dialogs.openAnswers.push_back(ui::OpenAnswer{dir.path(), names});
    dialogs.directoryAnswers.push_back(dir.filePath("Out"));
    WatchedFileSystem fs;
    fs.SlowReads(1 << 16, 0);
    app::frmWP window(dialogs, fs);
    window.Check1->setChecked(false);
    QStringList seen;
    QString file;
    fs.onRead = [&] {
      const ui::frmWPM* progress = window.Host().Progress();
      if (progress == nullptr || progress->Label1->text() == file) return;
      file = progress->Label1->text();
      seen << progress->Label2->text();
    };
    window.show();
    (m == 1 ? window.Command1 : m == 2 ? window.Command2 : window.Command3)->click();
    QCOMPARE(seen, starts);
    QCOMPARE(window.State().FileCount, count);
  }

  // A run cannot be interrupted: the window refuses to close until the run lets it go.
  void refusesToClose() {
    ui::frmWPM window;
    window.show();
    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    window.CloseForGood();
    QVERIFY(!window.isVisible());
  }

  // A real line-break run on a long file: the caption, at most 100 bar changes and about as many
  // paints of the bar per file, and half-way the percent text in both colours.
  void longFile() {
    QTemporaryDir dir;
    QByteArray bytes;
    for (int i = 0; i < 60000; ++i) bytes += "line " + QByteArray::number(i) + "\r";
    WriteFile(dir.filePath("long.txt"), bytes);
    WriteFile(dir.filePath("short.txt"), "a\rb\r");
    FakeDialogs dialogs;
    QWidget owner;
    owner.show();
    WatchingHost host(dialogs, &owner);
    run::RunState state;
    state.KeepBackups = false;
    jobs::Selection selection{QFile::encodeName(dir.path()).toStdString(),
                              {"long.txt", "short.txt"}};
    fs::PosixFileSystem disk;
    jobs::FileOpen(*jobs::FindJob("crlf"), state, host, disk, selection);

    QCOMPARE(state.FileCount, 2);
    QCOMPARE(host.caption_, QStringLiteral("改行ｺｰﾄﾞの変更"));
    QCOMPARE(host.changesPerFile.size(), 2);
    QVERIFY2(host.changesPerFile[0] <= 100 && host.changesPerFile[0] >= 90,
             qPrintable(QString::number(host.changesPerFile[0])));
    QVERIFY(host.changesPerFile[1] <= 100);
    // One paint per change, and one for the full bar at the end.
    QVERIFY2(host.paintsPerFile[0] <= 102, qPrintable(QString::number(host.paintsPerFile[0])));
    QVERIFY(host.Progress() == nullptr);

    // The half-way image: blue text on white beyond the fill, white text on blue inside it.
    QVERIFY(host.shot_);
    const QImage& image = host.midImage_;
    int whiteInFill = 0;
    int blueBeyondFill = 0;
    const int border = 2;
    for (int y = border; y < image.height() - border; ++y) {
      for (int x = border; x < image.width() - border; ++x) {
        const QColor colour = image.pixelColor(x, y);
        const bool inFill = x - border < host.midFill_;
        if (inFill && colour.red() > 200 && colour.green() > 200) ++whiteInFill;
        if (!inFill && colour.blue() > 200 && colour.red() < 100) ++blueBeyondFill;
      }
    }
    QVERIFY2(whiteInFill > 5, "no white text inside the fill");
    QVERIFY2(blueBeyondFill > 5, "no blue text beyond the fill");
  }
};

TARNWICK_GUI_TEST_MAIN(ProgressWindowTest)
#include "ProgressWindowTest.moc"
