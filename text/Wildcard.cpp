#include "text/Wildcard.h"

#include <cstddef>

#include "text/ShiftJis.h"
#include "text/Utf8.h"

namespace tarnwick::text {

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
    const std::size_t nameLength = Utf8Length(name, n);
    if (p < pattern.size()) {
      if (pattern[p] == '?') {
        ++p;
        n += nameLength;
        continue;
      }
      const std::size_t patternLength = Utf8Length(pattern, p);
      if (patternLength == nameLength &&
          (nameLength == 1 ? AsciiUpper(pattern[p]) == AsciiUpper(name[n])
                           : pattern.substr(p, patternLength) == name.substr(n, nameLength))) {
        p += patternLength;
        n += nameLength;
        continue;
      }
    }
    if (starP == std::string_view::npos) return false;
    p = starP + 1;
    starN += Utf8Length(name, starN);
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
