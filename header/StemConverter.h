// Turns the Shift-JIS stem of a header name into a file name of this platform (UTF-8).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::header {

class StemConverter {
 public:
  // The stem in UTF-8, or nothing when it cannot name a file of its own in the output directory:
  // empty, not valid code page 932, holding a control character (NUL included) or "/", or starting
  // with "." (hidden here, and "." or ".." would name a directory instead). A log never gets to
  // choose a path outside the output directory.
  std::optional<std::string> FileStem(std::string_view sjisStem);
};

}  // namespace tarnwick::header
