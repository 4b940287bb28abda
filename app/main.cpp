// tarnwick: the desktop program.
#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fs/PosixFileSystem.h"
#include "run/CommitBatch.h"
#include "ui/Accessibility.h"
#include "ui/FixedSize.h"
#include "ui/Focus.h"
#include "ui/Icon.h"
#include "ui/Layout.h"
#include "ui/QtJapanese.h"
#include "ui/frmWP.h"

namespace {

constexpr const char* kHelp =
    "usage: tarnwick [QT-OPTION]...\n"
    "       tarnwick --help | --version\n"
    "\n"
    "The desktop program of Tarnwick: WRD file fix, line-break change and header file creation\n"
    "for the Shift-JIS text files of the PC-network era, each behind a run button of its window.\n"
    "It needs a display (X11 or Wayland); the same jobs run in a terminal with tarnwick-cli\n"
    "(tarnwick-cli --help).\n"
    "\n"
    "  -h, --help              this help\n"
    "      --version           the version\n"
    "  -platform NAME          Qt's platform plugin, for example xcb or wayland\n"
    "  -display DISPLAY        the X server to use\n";

// What Qt says while it looks for a window system is held back: when it finds none, it would
// print a few lines about plugins and then abort, and a person who started the program over ssh
// or in a plain console learns more from one line that says what is missing.
struct StartMessages {
  bool starting = true;
  std::vector<std::string> held;
};
StartMessages startMessages;

std::string EnvOf(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The arguments as the program was given them: Qt takes its own out of argv.
std::vector<std::string> arguments;

std::string NoDisplayText() {
  std::string platform = EnvOf("QT_QPA_PLATFORM");
  std::string display = EnvOf("DISPLAY");
  for (std::size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "-platform") platform = arguments[i + 1];
    if (arguments[i] == "-display") display = arguments[i + 1];
  }
  std::string what;
  if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0) {
    what = "the window system '" + platform + "' cannot be used";
  } else if (display.empty() && EnvOf("WAYLAND_DISPLAY").empty()) {
    what = "no display to open its window on (DISPLAY is not set)";
  } else if (!display.empty()) {
    what = "cannot open its window on the display '" + display + "'";
  } else {
    what = "cannot open its window on the Wayland display '" + EnvOf("WAYLAND_DISPLAY") + "'";
  }
  return "tarnwick: " + what + "; without a display use tarnwick-cli (tarnwick-cli --help)";
}

void OnQtMessage(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg && startMessages.starting) {
    std::fprintf(stderr, "%s\n", NoDisplayText().c_str());
    std::fflush(stderr);
    std::_Exit(1);
  }
  // Only installed while Qt starts; its other messages are shown once it has found a display.
  startMessages.held.push_back(message.toLocal8Bit().toStdString());
}

// Help and version are all such a start does: a text that cannot be written (a full disk, a
// closed pipe) is a failure.
int Written(const char* what) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tarnwick: cannot write the %s: %s\n", what, std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // These need no display: they are answered before Qt looks for one.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return Written("help");
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("tarnwick %s\n", TARNWICK_VERSION);
      return Written("version");
    }
  }

  // A batch of waiting files holds descriptors: it waits for as many as the system allows, as in
  // tarnwick-cli.
  tarnwick::run::CommitBatch::RaiseDescriptorLimit();
  arguments.assign(argv, argv + argc);
  qInstallMessageHandler(OnQtMessage);
  QApplication app(argc, argv);
  startMessages.starting = false;
  for (const std::string& text : startMessages.held) std::fprintf(stderr, "%s\n", text.c_str());
  startMessages.held.clear();
  qInstallMessageHandler(nullptr);

  app.setApplicationName(QStringLiteral("tarnwick"));
  app.setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
  // Without the translations the dialogs keep Qt's English words; the program works the same.
  tarnwick::ui::InstallQtJapanese();
  app.setFont(tarnwick::ui::ChooseWindowFont());
  app.setWindowIcon(tarnwick::ui::ProgramIcon());
  tarnwick::ui::KeepKeyboardFocus();
  tarnwick::ui::KeepFixedSizes();
  tarnwick::ui::InstallAccessibility();

  // The one file system of the program: every run and every dialog reaches the disk through it.
  tarnwick::fs::PosixFileSystem fileSystem;
  tarnwick::ui::QtDialogs dialogs(fileSystem);
  tarnwick::app::frmWP window(dialogs, fileSystem);
  window.show();
  return app.exec();
}
