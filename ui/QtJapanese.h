// Qt's own words in Japanese: the file dialog, the standard buttons and Qt's own messages.
#pragma once

namespace tarnwick::ui {

// Every text of the program is Japanese, so Qt's words are too, whatever the user's locale
// (Debian ships them in qt6-translations-l10n). The platform's error descriptions still follow
// the user's locale. False when Qt's Japanese translations are not installed.
bool InstallQtJapanese();

}  // namespace tarnwick::ui
