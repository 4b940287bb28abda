// The main window: layout and scaling, the Open dialog settings, and every run button end to end
// on real files, with the dialogs answered through the seam.
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include "fs/PosixFileSystem.h"
#include "gui/support/GuiTest.h"
#include "ui/Drives.h"
#include "ui/Layout.h"
#include "ui/frmAbout.h"
#include "ui/frmWP.h"

using tarnwick::app::frmWP;
using namespace tarnwick;
using namespace tarnwick::test;

namespace {

const QString kBakNote = QStringLiteral("\nなお元のファイルは拡張子「BAK」に変更してあります。");

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { CleanUpAfterTest(); }

  void layout_data() {
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRectF>("twips");  // left, top, width, height as the design gives them at k
    // k = 1: the designed layout.
    QTest::newRow("9.75 Frame1(0)") << 9.75 << "Frame1_0" << QRectF(120, 120, 7335, 735);
    QTest::newRow("9.75 Frame1(1)") << 9.75 << "Frame1_1" << QRectF(120, 960, 7335, 735);
    QTest::newRow("9.75 Frame1(2)") << 9.75 << "Frame1_2" << QRectF(120, 1800, 7335, 735);
    QTest::newRow("9.75 Command1") << 9.75 << "Command1" << QRectF(120, 240, 615, 375);
    QTest::newRow("9.75 Command3") << 9.75 << "Command3" << QRectF(120, 240, 615, 375);
    QTest::newRow("9.75 Command4") << 9.75 << "Command4" << QRectF(4080, 2640, 1575, 375);
    QTest::newRow("9.75 Command5") << 9.75 << "Command5" << QRectF(5760, 2640, 1575, 375);
    QTest::newRow("9.75 Check1") << 9.75 << "Check1" << QRectF(240, 2640, 2655, 375);
    QTest::newRow("9.75 Label1(1)") << 9.75 << "Label1_1" << QRectF(840, 300, -1, -1);
    QTest::newRow("9.75 window") << 9.75 << "frmWP" << QRectF(0, 0, 7560, 3090);
    // 13 points: k = 4/3; every frame, button and the check box grow, the labels only move.
    QTest::newRow("13 Frame1(0)") << 13.0 << "Frame1_0" << QRectF(160, 160, 9780, 980);
    QTest::newRow("13 Frame1(2)") << 13.0 << "Frame1_2" << QRectF(160, 2400, 9780, 980);
    QTest::newRow("13 Command2") << 13.0 << "Command2" << QRectF(160, 320, 820, 500);
    QTest::newRow("13 Command4") << 13.0 << "Command4" << QRectF(5440, 3520, 2100, 500);
    QTest::newRow("13 Command5") << 13.0 << "Command5" << QRectF(7680, 3520, 2100, 500);
    QTest::newRow("13 Check1") << 13.0 << "Check1" << QRectF(320, 3520, 3540, 500);
    QTest::newRow("13 Label1(0)") << 13.0 << "Label1_0" << QRectF(1120, 400, -1, -1);
    QTest::newRow("13 window") << 13.0 << "frmWP" << QRectF(0, 0, 10080, 4120);
  }

  // Positions and sizes follow the twips of the design at k. Where the font sets a description
  // wider than its frame allows, the frames, the two buttons at the right and the window are wider
  // by the same amount, and by nothing else.
  void layout() {
    QFETCH(double, points);
    QFETCH(QString, control);
    QFETCH(QRectF, twips);
    FontScope font(points);
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    QCOMPARE(ui::ScaleFactor(&window), points / 9.75);
    const ui::Twips t(&window);
    const int widened = window.width() - t.X(7560 * points / 9.75);
    QVERIFY(widened >= 0);
    for (QLabel* label : window.Label1) {
      QVERIFY2(label->geometry().right() < label->parentWidget()->width(), "description cut off");
    }

    QWidget* widget = control == "frmWP" ? &window : window.findChild<QWidget*>(control);
    const bool isFrame = control.startsWith("Frame1") || control == "frmWP";
    const bool isRight = control == "Command4" || control == "Command5";
    const bool inFrame = widget->parentWidget() != nullptr &&
                         widget->parentWidget()->objectName().startsWith("Frame1");
    ExpectAsDesigned(widget, t, twips, control == "frmWP", isRight ? widened : 0,
                     isFrame ? widened : 0, inFrame ? window.FrameContentShift() : 0);

    window.show();
    ExpectCentredOnScreen(&window);
    if (control == "frmWP") SaveScreenshot(&window, QString("frmWP-%1pt").arg(points));
  }

  // The 実行 buttons lie inside their frames, clear of the top border line: on the screen, the
  // border's rows run across the button's columns exactly as beside it, and the button is drawn
  // below them, within the frame.
  void runButtonsInsideTheirFrames_data() {
    QTest::addColumn<double>("points");
    QTest::newRow("9.75") << 9.75;
    QTest::newRow("13") << 13.0;
  }

  void runButtonsInsideTheirFrames() {
    QFETCH(double, points);
    FontScope font(points);
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int n = 0; n < 3; ++n) {
      QGroupBox* frame = window.Frame1[n];
      QWidget* button = frame->findChild<QPushButton*>();
      const int border = ui::FrameBorderTop(frame);
      QVERIFY2(button->y() >= border + 2,
               qPrintable(QString("button at %1, border at %2").arg(button->y()).arg(border)));
      QVERIFY(button->geometry().bottom() < frame->height() - 2);
      const QImage image = OnRealDisplay() ? GrabScreen(frame) : GrabWidget(frame);
      const qreal ratio = image.width() / qreal(frame->width());
      const int beside = qRound((button->geometry().right() + frame->width()) / 2.0 * ratio);
      for (int y = qRound(border * ratio); y < qRound((border + 2) * ratio); ++y) {
        for (int x = qRound(button->x() * ratio); x <= qRound(button->geometry().right() * ratio);
             ++x) {
          QVERIFY2(image.pixel(x, y) == image.pixel(beside, y),
                   qPrintable(QString("frame %1: the button covers the border at (%2, %3)")
                                  .arg(n)
                                  .arg(x)
                                  .arg(y)));
        }
      }
    }
    SaveScreenshot(&window, QString("frmWP-run-buttons-%1pt").arg(points));
    window.close();
  }

  // A question the test queued no answer for fails the test, even when nothing checks for it.
  void anUnansweredDialogFailsTheTest() {
    {
      FakeDialogs dialogs;
      ui::MessageRequest question;
      question.text = "上書きしますか？";
      question.buttons = QMessageBox::Yes | QMessageBox::No;
      dialogs.Message(nullptr, question);
      QEXPECT_FAIL("", "the fake dialogs found no answer for the question", Continue);
    }
  }

  void startState() {
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    QCOMPARE(window.windowTitle(), QStringLiteral("Tarnwick for Windows"));
    QCOMPARE(window.Frame1[0]->title(), QStringLiteral("WRDﾌｧｲﾙの修正(&W)"));
    QCOMPARE(window.Frame1[1]->title(), QStringLiteral("改行ｺｰﾄﾞの変更(&E)"));
    QCOMPARE(window.Frame1[2]->title(), QStringLiteral("ﾍｯﾀﾞﾌｧｲﾙ作成(&H)"));
    QCOMPARE(
        window.Label1[1]->text(),
        QStringLiteral("メモ帳などで開いたときにすべて１行で表示されてしまう文章を修正します。"));
    QCOMPARE(window.Command4->text(), QStringLiteral("終了(&N)"));
    QCOMPARE(window.Command5->text(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)"));
    QCOMPARE(window.Check1->text(), QStringLiteral("バックファイルを残す。(&B)"));
    QVERIFY(window.Check1->isChecked());
    QVERIFY(!window.windowIcon().isNull());
    QVERIFY(window.windowIcon().availableSizes().contains(QSize(16, 16)));
    QVERIFY(window.windowIcon().availableSizes().contains(QSize(32, 32)));
    // The tab sequence passes over frames and labels.
    QList<QWidget*> order;
    QWidget* step = window.Command1;
    for (int i = 0; i < 6; ++i, step = step->nextInFocusChain()) {
      while (step->focusPolicy() == Qt::NoFocus) step = step->nextInFocusChain();
      order << step;
    }
    QCOMPARE(order, (QList<QWidget*>{window.Command1, window.Command2, window.Command3,
                                     window.Command4, window.Command5, window.Check1}));
  }

  void openRequests_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("filters");  // description => patterns
    QTest::addColumn<QString>("suffix");
    QTest::newRow("WRD") << 1 << "WRDﾌｧｲﾙの修正"
                         << QStringList{"WRDﾌｧｲﾙ (*.WRD) => *.wrd", "すべてのﾌｧｲﾙ (*.*) => *.*"}
                         << "wrd";
    QTest::newRow("line breaks") << 2 << "改行ｺｰﾄﾞの変更"
                                 << QStringList{"ﾌｧｲﾙ (*.TXT;*.DOC;*.HED) => *.txt;*.doc;*.hed",
                                                "ﾃｷｽﾄﾌｧｲﾙ (*.TXT) => *.txt",
                                                "ﾄﾞｷｭﾒﾝﾄﾌｧｲﾙ (*.DOC) => *.doc",
                                                "ﾍｯﾀﾞﾌｧｲﾙ (*.HED) => *.hed",
                                                "すべてのﾌｧｲﾙ (*.*) => *.*"}
                                 << "";
    QTest::newRow("headers") << 3 << "ﾍｯﾀﾞﾌｧｲﾙ作成"
                             << QStringList{"ﾛｸﾞﾌｧｲﾙ (*.LOG) => *.log", "すべてのﾌｧｲﾙ (*.*) => *.*"}
                             << "log";
  }

  // Each run button shows the dialog of its operation, first in the current directory; a
  // cancelled dialog changes nothing and shows nothing.
  void openRequests() {
    QFETCH(int, mode);
    QFETCH(QString, title);
    QFETCH(QStringList, filters);
    QFETCH(QString, suffix);
    FakeDialogs dialogs;
    dialogs.openAnswers.push_back(std::nullopt);
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    QPushButton* buttons[] = {window.Command1, window.Command2, window.Command3};
    buttons[mode - 1]->click();

    QCOMPARE(dialogs.openRequests.size(), 1);
    const ui::OpenRequest& request = dialogs.openRequests.front();
    QCOMPARE(request.title, title);
    QStringList shown;
    for (const auto& filter : request.filters) {
      shown << QString::fromUtf8(filter.description.data(), filter.description.size()) + " => " +
                   QString::fromUtf8(filter.patterns.data(), filter.patterns.size());
    }
    QCOMPARE(shown, filters);
    QCOMPARE(request.defaultSuffix, suffix);
    QCOMPARE(request.directory, QDir::currentPath().toUtf8());
    QVERIFY(dialogs.messages.isEmpty());
    QVERIFY(dialogs.directoryRequests.isEmpty());
    QCOMPARE(window.State().OperationMode, 0);
    QVERIFY(window.State().LastDir.empty());
  }

  void lineBreaks_data() {
    QTest::addColumn<bool>("keep");
    QTest::newRow("backups kept") << true;
    QTest::newRow("backups deleted") << false;
  }

  // Two files, one with an upper-case name (paths keep their case), both rewritten with CR LF;
  // the backups stay or go with Check1, and the summary says so.
  void lineBreaks() {
    QFETCH(bool, keep);
    QTemporaryDir dir;
    WriteFile(dir.filePath("a.txt"), "one\rtwo\r");
    WriteFile(dir.filePath("B.TXT"), "x\ny\r\nz");
    FakeDialogs dialogs;
    dialogs.openAnswers.push_back(ui::OpenAnswer{dir.path(), {"a.txt", "B.TXT"}});
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    window.Check1->setChecked(keep);
    EventCounter events;
    window.Command2->click();

    QCOMPARE(ReadFile(dir.filePath("a.txt")), QByteArray("one\r\ntwo\r\n"));
    QCOMPARE(ReadFile(dir.filePath("B.TXT")), QByteArray("x\ny\r\nz\r\n"));
    QCOMPARE(QFile::exists(dir.filePath("a.bak")), keep);
    QCOMPARE(QFile::exists(dir.filePath("B.BAK")), keep);  // the case of B.TXT's extension
    QCOMPARE(dialogs.messages.size(), 1);
    const auto& summary = dialogs.messages.back();
    QCOMPARE(summary.request.text,
             QStringLiteral("2個のファイルを変更しました。") + (keep ? kBakNote : QString()));
    QCOMPARE(summary.request.icon, QMessageBox::Warning);
    QCOMPARE(summary.request.title, QStringLiteral("Tarnwick for Windows"));
    QCOMPARE(summary.request.buttons, QMessageBox::Ok);
    QVERIFY(!summary.busy);  // the normal pointer is back before the summary
    QCOMPARE(events.Shows("frmWPM"), 1);
    QCOMPARE(QString::fromStdString(window.State().LastDir), dir.path());
    QVERIFY(dialogs.directoryRequests.isEmpty());
    QVERIFY(dialogs.unexpected.isEmpty());
  }

  // A file deleted after it was chosen: the files before and after it are processed, it is
  // reported with a beep and its path, under the hourglass, and not counted.
  void missingFile() {
    QTemporaryDir dir;
    WriteFile(dir.filePath("song.wrd"), "@LOCATE(1,2)\r\n");
    WriteFile(dir.filePath("plain.wrd"), "no command\r\n");
    FakeDialogs dialogs;
    dialogs.openAnswers.push_back(
        ui::OpenAnswer{dir.path(), {"song.wrd", "Gone.wrd", "plain.wrd"}});
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    window.Command1->click();

    QCOMPARE(ReadFile(dir.filePath("song.wrd")), QByteArray("@LOCATE(2;1)\r\n"));
    QCOMPARE(ReadFile(dir.filePath("plain.wrd")), QByteArray("no command\r\n"));
    QCOMPARE(dialogs.beeps, 1);
    QCOMPARE(dialogs.messages.size(), 2);
    QCOMPARE(dialogs.messages[0].request.text,
             "「" + dir.filePath("Gone.wrd") + "」\nファイルが見つかりません。");
    QCOMPARE(dialogs.messages[0].request.icon, QMessageBox::Critical);
    QVERIFY(dialogs.messages[0].busy);
    QCOMPARE(dialogs.messages[1].request.text,
             QStringLiteral("1個のファイルを変更しました。") + kBakNote);
  }

  // A picture and a UTF-16 text among the texts: each is named in a box with the stop sign while
  // the run goes on, left as it was, and not counted.
  void notTextFiles() {
    QTemporaryDir dir;
    const QByteArray picture("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\r", 17);
    const QByteArray unicode(
        "\xFF\xFE"
        "a\0\r\0",
        6);
    WriteFile(dir.filePath("memo.txt"), "a\rb\r");
    WriteFile(dir.filePath("picture.doc"), picture);
    WriteFile(dir.filePath("unicode.txt"), unicode);
    FakeDialogs dialogs;
    dialogs.openAnswers.push_back(
        ui::OpenAnswer{dir.path(), {"picture.doc", "memo.txt", "unicode.txt"}});
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    window.Command2->click();

    QCOMPARE(ReadFile(dir.filePath("memo.txt")), QByteArray("a\r\nb\r\n"));
    QCOMPARE(ReadFile(dir.filePath("picture.doc")), picture);
    QCOMPARE(ReadFile(dir.filePath("unicode.txt")), unicode);
    QVERIFY(!QFile::exists(dir.filePath("picture.bak")));
    QCOMPARE(dialogs.messages.size(), 3);
    QCOMPARE(dialogs.messages[0].request.text,
             "「" + dir.filePath("picture.doc") +
                 "」\nこのファイルはテキストファイルではないので、変更しませんでした。");
    QCOMPARE(dialogs.messages[1].request.text,
             "「" + dir.filePath("unicode.txt") +
                 "」\nこのファイルはUTF-16LEのテキストなので、変更しませんでした。");
    for (int i : {0, 1}) QCOMPARE(dialogs.messages[i].request.icon, QMessageBox::Critical);
    QCOMPARE(dialogs.beeps, 2);
    QCOMPARE(dialogs.messages[2].request.text,
             QStringLiteral("1個のファイルを変更しました。") + kBakNote);
  }

  // Several failures: the box of the last one keeps its own text, and behind its details button
  // every failure of the run, in order, each with its path and reason; one failure alone needs
  // no details. Backups that cannot be made make the failures (a directory has their names).
  void everyFailureInTheDetails_data() {
    QTest::addColumn<QStringList>("failing");
    QTest::newRow("two of three") << QStringList{"a", "c"};
    QTest::newRow("one") << QStringList{"b"};
  }

  void everyFailureInTheDetails() {
    QFETCH(QStringList, failing);
    QTemporaryDir dir;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(dir.filePath(name), "x\r");
    for (const QString& name : failing) QVERIFY(QDir(dir.path()).mkdir(name + ".bak"));
    FakeDialogs dialogs;
    dialogs.openAnswers.push_back(ui::OpenAnswer{dir.path(), {"a.txt", "b.txt", "c.txt"}});
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    window.Command2->click();

    QStringList failures;
    for (const QString& name : failing) {
      const QString path = dir.filePath(name + ".txt");
      failures << "「" + path + "」\n" +
                      QString::fromStdString(
                          std::make_error_code(std::errc::file_exists).message()) +
                      "\nバックアップファイル「" + dir.filePath(name + ".bak") +
                      "」を作成できなかったので、このファイルは変更していません。";
      QCOMPARE(ReadFile(path), QByteArray("x\r"));
    }
    QCOMPARE(dialogs.messages.size(), 2);
    const ui::MessageRequest& last = dialogs.messages[0].request;
    QCOMPARE(last.text, failures.back());
    QCOMPARE(last.details, failures.size() > 1 ? failures.join("\n\n") : QString());
    QCOMPARE(dialogs.messages[1].request.details, QString());  // the summary has none
  }

  // The WRD run on files that need no change: the zero summary.
  void wrdNothingToChange() {
    QTemporaryDir dir;
    WriteFile(dir.filePath("a.wrd"), "@WAIT(10)\r\n");
    FakeDialogs dialogs;
    dialogs.openAnswers.push_back(ui::OpenAnswer{dir.path(), {"a.wrd"}});
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    window.Command1->click();
    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages[0].request.text,
             QStringLiteral("変更が必要なファイルはありませんでした。"));
  }

  // An existing backup: the question (Yes default, question mark); No skips the file.
  void backupQuestion() {
    QTemporaryDir dir;
    WriteFile(dir.filePath("a.txt"), "one\rtwo");
    WriteFile(dir.filePath("a.bak"), "old");
    FakeDialogs dialogs;
    dialogs.openAnswers.push_back(ui::OpenAnswer{dir.path(), {"a.txt"}});
    dialogs.buttonAnswers.push_back(QMessageBox::No);
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    window.Command2->click();
    QCOMPARE(dialogs.messages.size(), 2);
    const auto& question = dialogs.messages[0].request;
    QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(question.defaultButton, QMessageBox::Yes);
    QCOMPARE(question.icon, QMessageBox::Question);
    QVERIFY(question.text.endsWith(
        QStringLiteral("このファイルは既に存在します。\n\n上書きしますか？")));
    QCOMPARE(ReadFile(dir.filePath("a.txt")), QByteArray("one\rtwo"));
    QCOMPARE(ReadFile(dir.filePath("a.bak")), QByteArray("old"));
    QCOMPARE(dialogs.messages[1].request.text, QStringLiteral("改行ｺｰﾄﾞの変更をしませんでした。"));
  }

  // Header creation asks for the output directory with the chosen files' directory, before the
  // hourglass; the summary always carries the line about numbered duplicates when files were
  // made, and the zero text otherwise.
  void headers() {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("Out");
    WriteFile(dir.filePath("session.log"), "接続しました\r\n切断しました\r\n");
    FakeDialogs dialogs;
    dialogs.openAnswers.push_back(ui::OpenAnswer{dir.path(), {"session.log"}});
    dialogs.directoryAnswers.push_back(dir.filePath("Out"));
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    EventCounter events;
    window.Command3->click();
    QCOMPARE(dialogs.directoryRequests, QStringList{dir.path()});
    QCOMPARE(dialogs.busyAtDirectory, QList<bool>{false});
    QCOMPARE(events.Shows("frmWPM"), 1);
    QCOMPARE(window.State().OutDirPrefix,
             QFile::encodeName(dir.filePath("Out") + "/").toStdString());
    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages[0].request.text,
             QStringLiteral("ヘッダファイルが見つかりませんでした。"));
  }

  // The worked example of a NIFTY-Serve log: three header files in the chosen directory, whose
  // name keeps its case, and the summary with the line about numbered duplicates.
  void headersWorkedExample() {
    const QString fixture = QStringLiteral(TARNWICK_FIXTURES "/header/worked-example.log");
    if (!QFile::exists(fixture)) QSKIP("the worked example log is not in this tree");
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("Out");
    QVERIFY(QFile::copy(fixture, dir.filePath("Nifty.LOG")));
    FakeDialogs dialogs;
    dialogs.openAnswers.push_back(ui::OpenAnswer{dir.path(), {"Nifty.LOG"}});
    dialogs.directoryAnswers.push_back(dir.filePath("Out"));
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    window.Command3->click();
    QDir out(dir.filePath("Out"));
    QCOMPARE(out.entryList(QDir::Files, QDir::Name),
             (QStringList{"1.doc", "VIEWER.1", "VIEWER.doc"}));
    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages[0].request.text,
             QStringLiteral("3個のヘッダファイルを作成しました。\n"
                            "なお重複ファイルは拡張子を数字に変更してあります。"));
  }

  // Cancelling the output directory dialog: no hourglass, no progress window, the zero summary.
  void headersCancelled() {
    QTemporaryDir dir;
    WriteFile(dir.filePath("session.log"), "log\r\n");
    FakeDialogs dialogs;
    dialogs.openAnswers.push_back(ui::OpenAnswer{dir.path(), {"session.log"}});
    dialogs.directoryAnswers.push_back(QString());
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    EventCounter events;
    window.Command3->click();
    QCOMPARE(events.Shows("frmWPM"), 0);
    QCOMPARE(dialogs.messages.size(), 1);
    QCOMPARE(dialogs.messages[0].request.text,
             QStringLiteral("ヘッダファイルが見つかりませんでした。"));
    QVERIFY(!dialogs.messages[0].busy);
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  // The next Open dialog starts where the last files were chosen, whichever operation chose
  // them; a cancelled dialog in between changes nothing.
  void lastDirCarriesOver() {
    QTemporaryDir dir;
    WriteFile(dir.filePath("a.doc"), "x\r\n");
    FakeDialogs dialogs;
    dialogs.openAnswers.push_back(ui::OpenAnswer{dir.path(), {"a.doc"}});
    dialogs.openAnswers.push_back(std::nullopt);
    dialogs.openAnswers.push_back(std::nullopt);
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    window.Command2->click();
    window.Command3->click();
    window.Command1->click();
    QCOMPARE(dialogs.openRequests.size(), 3);
    QCOMPARE(dialogs.openRequests[1].directory, dir.path().toUtf8());
    QCOMPARE(dialogs.openRequests[2].directory, dir.path().toUtf8());
    const std::string_view first = dialogs.openRequests[2].filters.front().description;
    QCOMPARE(QString::fromUtf8(first.data(), first.size()), QStringLiteral("WRDﾌｧｲﾙ (*.WRD)"));
  }

  // The quit button closes every window at once, without a question.
  void quit() {
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    QCOMPARE(window.Command4->shortcut(), QKeySequence(Qt::ALT | Qt::Key_N));
    window.Command4->click();
    QVERIFY(!window.isVisible());
    QVERIFY(dialogs.messages.isEmpty());
  }

  // The version button shows the About box modally and returns when it closes.
  void aboutBox() {
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    frmWP window(dialogs, disk);
    window.show();
    ModalAnswers answers;
    bool seen = false;
    answers.Add(Is<ui::frmAbout>, [&](QWidget* about) {
      seen = true;
      QTest::keyClick(about, Qt::Key_Escape);
    });
    answers.Start();
    window.Command5->click();
    QVERIFY(seen);
    QVERIFY(answers.Done());
  }
};

TARNWICK_GUI_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
