// The program's main window in a process of its own, for what a test can only see from outside:
// the locale the program starts in, and a signal that ends it.
//   WindowHelper grab FILE       saves the main window's pixels to FILE, prints its font family
//   WindowHelper box KIND DIR    starts a job on a file of DIR and prints "shown" once the box
//                                of KIND waits: question (an existing backup), missing (a file
//                                that is not there), directory (the output directory dialog),
//                                failure (the last failure: a file that cannot be read) or
//                                summary (a line-break change without backups, done)
//   WindowHelper accessible      shows the main window and a progress window at 42 %, prints
//                                "shown" and waits, for a screen reader's look over AT-SPI
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontInfo>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "fs/PosixFileSystem.h"
#include "support/GuiTest.h"
#include "support/WatchedFileSystem.h"
#include "ui/Accessibility.h"
#include "ui/FixedSize.h"
#include "ui/Focus.h"
#include "ui/Icon.h"
#include "ui/QtJapanese.h"
#include "ui/ScreenUpdates.h"
#include "ui/frmWP.h"
#include "ui/frmWPM.h"

using namespace tarnwick;

namespace {

int Grab(const QString& file) {
  fs::PosixFileSystem disk;
  ui::QtDialogs dialogs(disk);
  app::frmWP window(dialogs, disk);
  window.show();
  if (test::OnRealDisplay()) ui::ScreenUpdates::WaitUntilExposed(&window);
  QTest::qWait(200);
  const QImage image =
      test::OnRealDisplay() ? test::GrabScreen(&window) : test::GrabWidget(&window);
  std::printf("%s\n", qPrintable(QFontInfo(window.font()).family()));
  return image.save(file) ? 0 : 2;
}

int Box(const QString& kind, const QString& directory) {
  const QString name = kind == "question" ? "memo.txt" : kind == "missing" ? "gone.txt" : "s.log";
  fs::PosixFileSystem disk;
  test::RealBoxes dialogs(disk, ui::OpenAnswer{directory, {name}});
  test::WatchedFileSystem fs;
  if (kind == "failure")
    fs.unreadable.insert(QFile::encodeName(directory + "/" + name).toStdString());
  app::frmWP window(dialogs, fs);
  window.Check1->setChecked(kind != "summary");
  window.show();
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    watch.stop();
    std::printf("shown %s\n", modal->metaObject()->className());
    std::fflush(stdout);
  });
  QTimer::singleShot(0, [&] {
    watch.start(20);
    (kind == "directory" ? window.Command3 : window.Command2)->click();
    // A run that was not stopped ends here, with its summary answered.
    std::printf("run over\n");
    std::fflush(stdout);
    QCoreApplication::exit(3);
  });
  return QApplication::exec();
}

int Accessible() {
  fs::PosixFileSystem disk;
  ui::QtDialogs dialogs(disk);
  app::frmWP window(dialogs, disk);
  window.show();
  ui::frmWPM progress(&window);
  progress.setWindowTitle(QStringLiteral("改行ｺｰﾄﾞの変更"));
  progress.show();
  progress.ProgressBeginFile(QStringLiteral("変更中のﾌｧｲﾙ: /home/user/memo.txt"),
                             QStringLiteral("変更ﾌｧｲﾙ数: 0"));
  progress.ProgressPercent(42, QStringLiteral("42%"));
  std::printf("shown\n");
  std::fflush(stdout);
  const int status = QApplication::exec();
  progress.CloseForGood();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ui::InstallQtJapanese();
  app.setFont(ui::ChooseWindowFont());
  app.setWindowIcon(ui::ProgramIcon());
  ui::KeepKeyboardFocus();
  ui::KeepFixedSizes();
  ui::InstallAccessibility();
  const QStringList args = app.arguments();
  if (args.size() == 3 && args[1] == "grab") return Grab(args[2]);
  if (args.size() == 4 && args[1] == "box") return Box(args[2], args[3]);
  if (args.size() == 2 && args[1] == "accessible") return Accessible();
  std::fprintf(stderr, "usage: WindowHelper grab FILE | box KIND DIR | accessible\n");
  return 2;
}
