// The desktop program's run on one file, timed from the press of the run button to the summary:
// the main window, the Qt run host and the progress window as the program has them, with the
// Open dialog and the message boxes answered at once.
//   tarnwick-gui-bench wrd|crlf FILE     prints the milliseconds of the run
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPushButton>
#include <cstdio>
#include <cstring>

#include "fs/PosixFileSystem.h"
#include "ui/Layout.h"
#include "ui/QtJapanese.h"
#include "ui/ScreenUpdates.h"
#include "ui/frmWP.h"

namespace {

class AnsweringDialogs : public tarnwick::ui::Dialogs {
 public:
  explicit AnsweringDialogs(const QString& path) : file_(path) {}

  std::optional<tarnwick::ui::OpenAnswer> GetOpenFiles(QWidget*,
                                                       const tarnwick::ui::OpenRequest&) override {
    timer.start();  // the user has just confirmed the file
    return tarnwick::ui::OpenAnswer{file_.absolutePath(), {file_.fileName()}};
  }
  QMessageBox::StandardButton Message(QWidget*,
                                      const tarnwick::ui::MessageRequest& request) override {
    if (request.buttons != QMessageBox::Ok) return QMessageBox::Yes;
    if (!summary.isEmpty() || elapsedMs < 0) elapsedMs = timer.elapsed();
    summary += request.text;
    return QMessageBox::Ok;
  }
  QByteArray PickDirectory(QWidget*, const QByteArray&) override { return {}; }
  void Beep() override {}

  QElapsedTimer timer;
  qint64 elapsedMs = -1;
  QString summary;

 private:
  QFileInfo file_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "wrd") != 0 && std::strcmp(argv[1], "crlf") != 0)) {
    std::fprintf(stderr, "usage: tarnwick-gui-bench wrd|crlf FILE\n");
    return 2;
  }
  QApplication app(argc, argv);
  tarnwick::ui::InstallQtJapanese();
  app.setFont(tarnwick::ui::ChooseWindowFont());
  AnsweringDialogs dialogs(QString::fromLocal8Bit(argv[2]));
  tarnwick::fs::PosixFileSystem fileSystem;
  tarnwick::app::frmWP window(dialogs, fileSystem);
  window.show();
  tarnwick::ui::ScreenUpdates::WaitUntilExposed(&window);
  (std::strcmp(argv[1], "wrd") == 0 ? window.Command1 : window.Command2)->click();
  std::printf("%lld\n", static_cast<long long>(dialogs.elapsedMs));
  std::fprintf(stderr, "%s\n", qPrintable(dialogs.summary));
  return dialogs.elapsedMs < 0 ? 1 : 0;
}
