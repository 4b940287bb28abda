#include "ui/QtJapanese.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace tarnwick::ui {

bool InstallQtJapanese() {
  static QPointer<QTranslator> words;
  if (words != nullptr) return true;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  words = translator;
  // Dates and sizes in the file dialog's details are written the Japanese way as well.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  return true;
}

}  // namespace tarnwick::ui
