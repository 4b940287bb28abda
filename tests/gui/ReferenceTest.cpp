// Each window as it is drawn, against a committed picture of it, at the scale and on the platform
// the test runs with: a change of the drawing shows up here, while the small differences of
// another machine's font rendering stay within the tolerance.
//   TARNWICK_UPDATE_REFERENCES=1 writes the pictures instead of comparing with them.
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <map>

#include "fs/PosixFileSystem.h"
#include "gui/support/GuiTest.h"
#include "gui/support/WatchedFileSystem.h"
#include "support/ForwardingFileSystem.h"
#include "ui/Drives.h"
#include "ui/frmAbout.h"
#include "ui/frmDir.h"
#include "ui/frmWP.h"
#include "ui/frmWPM.h"

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// A pixel differs when one of its channels is this much off, and a picture may have this share
// of its pixels differ: antialiasing and hinting move single pixels at the edges of glyphs, a
// changed drawing moves whole strokes, frames and fills.
constexpr int kChannelTolerance = 48;
constexpr double kDifferingShare = 0.01;

QString ReferenceDirectory() {
  const QString platform = QGuiApplication::platformName();
  const QString scale = QString::number(qGuiApp->devicePixelRatio());
  return QStringLiteral(TARNWICK_REFERENCES "/") + (platform == "xcb" ? "x11" : platform) +
         "-scale" + scale;
}

void CompareWithReference(QWidget* window, const QString& name) {
  QVERIFY(QTest::qWaitForWindowExposed(window));
  QTest::qWait(50);
  const QImage drawn = GrabWidget(window);
  const QString reference = ReferenceDirectory() + "/" + name + ".png";
  if (qEnvironmentVariableIsSet("TARNWICK_UPDATE_REFERENCES")) {
    QDir().mkpath(ReferenceDirectory());
    QVERIFY(drawn.save(reference));
    return;
  }
  const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
  if (expected.isNull()) {
    QSKIP(qPrintable("no reference picture " + reference +
                     " (TARNWICK_UPDATE_REFERENCES=1 makes one)"));
  }
  QCOMPARE(drawn.size(), expected.size());
  QImage difference(drawn.size(), QImage::Format_RGB32);
  difference.fill(Qt::white);
  qint64 differing = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) {
      const QRgb a = drawn.pixel(x, y);
      const QRgb b = expected.pixel(x, y);
      const int off = std::max(
          {qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
      if (off <= kChannelTolerance) continue;
      ++differing;
      difference.setPixel(x, y, qRgb(255, 0, 0));
    }
  }
  const qint64 allowed = static_cast<qint64>(drawn.width() * drawn.height() * kDifferingShare);
  if (differing > allowed) {
    QDir().mkpath(TARNWICK_SCREENSHOTS);
    drawn.save(QStringLiteral(TARNWICK_SCREENSHOTS "/") + name + "-drawn.png");
    difference.save(QStringLiteral(TARNWICK_SCREENSHOTS "/") + name + "-difference.png");
  }
  QVERIFY2(differing <= allowed,
           qPrintable(QString("%1 of %2 pixels differ from %3 (the difference is in %4)")
                          .arg(differing)
                          .arg(drawn.width() * drawn.height())
                          .arg(reference, QStringLiteral(TARNWICK_SCREENSHOTS))));
}

// The directories the output directory dialog lists, the same on every machine: its list and its
// drives would otherwise show what this machine has mounted and keeps in its directories.
class FixedTree : private OwnDisk, public ForwardingFileSystem {
 public:
  FixedTree() : ForwardingFileSystem(disk) {}

  std::error_code ListDirectory(const std::string& directory, fs::LinkPolicy,
                                std::vector<fs::DirectoryEntry>& entries) override {
    static const std::map<std::string, std::vector<std::string>> kTree = {
        {"/", {"home", "media", "usr"}},
        {"/home", {"user"}},
        {"/home/user", {"logs", "memo"}},
        {"/home/user/logs", {"1996", "1997", "NIFTY-Serve ログ", ".cache"}},
        {"/media/floppy", {"LOGS"}},
    };
    const auto found = kTree.find(directory);
    if (found == kTree.end()) return std::make_error_code(std::errc::no_such_file_or_directory);
    entries.clear();
    for (const std::string& name : found->second) entries.push_back({name, false, true, false});
    entries.push_back({"readme.txt", true, false, false});
    return {};
  }
};

}  // namespace

class ReferenceTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { CleanUpAfterTest(); }

  void mainWindow() {
    FakeDialogs dialogs;
    fs::PosixFileSystem disk;
    app::frmWP window(dialogs, disk);
    window.show();
    CompareWithReference(&window, "main-window");
  }

  void progressWindow() {
    ui::frmWPM window;
    window.setWindowTitle(QStringLiteral("改行ｺｰﾄﾞの変更"));
    window.show();
    window.ProgressBeginFile(QStringLiteral("変更中のﾌｧｲﾙ: /home/user/memo.txt"),
                             QStringLiteral("変更ﾌｧｲﾙ数: 2"));
    window.ProgressPercent(50, QStringLiteral("50%"));
    CompareWithReference(&window, "progress-window");
    window.CloseForGood();
  }

  void summaryBox() {
    QMessageBox box(QMessageBox::Warning, ui::kAppTitle,
                    QStringLiteral("1個のファイルを変更しました。\n"
                                   "なお元のファイルは拡張子「BAK」に変更してあります。"),
                    QMessageBox::Ok);
    ui::WidenForTitle(box);
    box.show();
    CompareWithReference(&box, "summary-box");
    box.close();
  }

  // The bouncing icon stands still where it starts, beside the texts: with the timer stopped
  // the picture is the same however long the drawing takes.
  void aboutBox() {
    FakeDialogs dialogs;
    ui::frmAbout about(dialogs);
    about.Timer1->stop();
    about.show();
    CompareWithReference(&about, "about-box");
    QVERIFY(!about.Timer1->isActive());
    about.close();
  }

  void outputDirectoryDialog() {
    FakeDialogs dialogs;
    FixedTree tree;
    const QStringList roots = {"/", "/media/floppy"};
    ui::DriveState::Instance().CurrentRoot(roots);
    ui::DriveState::Instance().SetCurrentRoot("/");
    ui::DriveState::Instance().SetCurrentDirectory("/", "/home/user/logs");
    ui::frmDir dialog(dialogs, QByteArray("/home/user/logs"), roots, tree);
    dialog.show();
    CompareWithReference(&dialog, "output-directory");
    dialog.close();
  }
};

TARNWICK_GUI_TEST_MAIN(ReferenceTest)
#include "ReferenceTest.moc"
