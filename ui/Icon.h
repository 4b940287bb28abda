// The program icon: the window icon of every window and the picture of the About box.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tarnwick::ui {

// Both images, 32 by 32 and 16 by 16 pixels.
QIcon ProgramIcon();
// The 32 by 32 image.
QPixmap ProgramPicture();

}  // namespace tarnwick::ui
