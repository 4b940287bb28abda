#include "text/Wildcard.h"

#include <cstddef>

namespace tarnwick::text {

namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Length of the character at `pos`: the well-formed UTF-8 sequence that starts there (no overlong
// form, no surrogate, nothing above U+10FFFF), or else 1. A lone continuation byte, or a lead byte
// whose sequence is cut short, is thus a character of its own and never takes the bytes after it.
std::size_t CharacterLength(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0xC2 || lead > 0xF4) return 1;
  std::size_t length = 2;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xF0) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else if (lead >= 0xE0) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  }
  if (text.size() - pos < length || byte(pos + 1) < low || byte(pos + 1) > high) return 1;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace

bool HasWildcard(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy matching that returns to the last "*" on a mismatch: linear for patterns with one "*",
  // and never exponential. It is exact because every other item of the pattern takes exactly one
  // character of the name. "*" and "?" are ASCII, so they never sit inside a pattern's character.
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
      continue;
    }
    const std::size_t nameLength = CharacterLength(name, n);
    if (p < pattern.size()) {
      if (pattern[p] == '?') {
        ++p;
        n += nameLength;
        continue;
      }
      const std::size_t patternLength = CharacterLength(pattern, p);
      if (patternLength == nameLength &&
          (nameLength == 1 ? Fold(pattern[p]) == Fold(name[n])
                           : pattern.substr(p, patternLength) == name.substr(n, nameLength))) {
        p += patternLength;
        n += nameLength;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP + 1;
    starN += CharacterLength(name, starN);
    n = starN;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace tarnwick::text

namespace tarnwick::text {

bool MatchesFilterPattern(std::string_view pattern, std::string_view name) {
  return pattern == "*.*" || WildcardMatch(pattern, name);
}

}  // namespace tarnwick::text
