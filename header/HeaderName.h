// The name a description gives itself: the up to eight characters before the one dot of a line.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::header {

// True for the 21 characters a name's stem never holds: the single-byte space and = | \ [ ] + ; :
// * < > , . ? /, and the double-byte ： 【 】 『 』. `character` is one whole character.
bool IsNameSeparator(std::string_view character);

// The Shift-JIS name (stem + ".doc") that a collected line, as read, gives; nothing when the line
// has no single-byte dot, starts with it, or holds a second one. The stem is the at most eight
// characters before the dot, trimmed, after the last separator among them; it may be empty.
std::optional<std::string> HeaderNameFromLine(std::string_view line);

// The same for a line given in pieces of any size: only the last eight characters before the
// first dot are held, and after it only whether another dot follows.
class HeaderNameFinder {
 public:
  void Feed(std::string_view bytes);
  // The line ends here: the name it gives, if any. The finder is then ready for the next line.
  std::optional<std::string> EndLine();

 private:
  static constexpr std::size_t kStemChars = 8;
  enum class State { BeforeDot, AfterDot, NoName };

  void Take(const char* character, std::size_t length);

  State state_ = State::BeforeDot;
  bool lead_ = false;  // the last byte fed was the first of a double-byte character
  char leadByte_ = 0;
  // The characters before the dot, the last eight of them in a ring.
  std::array<std::array<char, 2>, kStemChars> chars_{};
  std::array<std::size_t, kStemChars> lengths_{};
  std::size_t seen_ = 0;
};

}  // namespace tarnwick::header
