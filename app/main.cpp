// tarnwick: the desktop program.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app/frmWP.h"
#include "ui/Icon.h"
#include "ui/Layout.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("tarnwick"));
  app.setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
  // Qt's own words (the file dialog, the message box buttons) in the user's language where Qt
  // ships them.
  QTranslator qtWords;
  if (qtWords.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                   QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    app.installTranslator(&qtWords);
  }
  app.setFont(tarnwick::ui::ChooseWindowFont());
  app.setWindowIcon(tarnwick::ui::ProgramIcon());

  tarnwick::ui::QtDialogs dialogs;
  tarnwick::app::frmWP window(dialogs);
  window.show();
  return app.exec();
}
