/*
 * Loads the program's images from its Qt resources; the icon holds both sizes for Qt to choose
 * from.
 */
#include "ui/Icon.h"

namespace tarnwick::ui {

QIcon ProgramIcon() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/tarnwick/tarnwick32.xpm"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/tarnwick/tarnwick16.xpm"), QSize(16, 16));
  return icon;
}

QPixmap ProgramPicture() { return QPixmap(QStringLiteral(":/tarnwick/tarnwick32.xpm")); }

}  // namespace tarnwick::ui
