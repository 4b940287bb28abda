// tarnwick: the desktop program.
#include <QApplication>

#include "ui/Icon.h"
#include "ui/Layout.h"
#include "ui/QtJapanese.h"
#include "ui/frmWP.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("tarnwick"));
  app.setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
  // Without the translations the dialogs keep Qt's English words; the program works the same.
  tarnwick::ui::InstallQtJapanese();
  app.setFont(tarnwick::ui::ChooseWindowFont());
  app.setWindowIcon(tarnwick::ui::ProgramIcon());

  tarnwick::ui::QtDialogs dialogs;
  tarnwick::app::frmWP window(dialogs);
  window.show();
  return app.exec();
}
