/*
 * Escapes names and messages through one shared function, its flag false for a name and true for a
 * message, and prints messages already escaped.
 */
#include "cli/Escape.h"

#include "text/DisplayName.h"

namespace tarnwick::cli {

std::string EscapedName(std::string_view name) { return text::EscapedText(name, false); }

std::string EscapedMessage(std::string_view text) { return text::EscapedText(text, true); }

void PrintMessage(std::FILE* out, std::string_view text) {
  const std::string shown = EscapedMessage(text);
  std::fwrite(shown.data(), 1, shown.size(), out);
  std::fputc('\n', out);
}

}  // namespace tarnwick::cli
