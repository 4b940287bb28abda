// The WRD exchange stated apart from the code: the model that the unit tests and the fuzz target
// hold the one-pass exchange to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/SjisModel.h"

namespace tarnwick::test {

namespace wrd_model {

// The line with every single-byte a to z made A to Z; offsets stay the same.
inline std::string UpperCopy(std::string_view line) {
  std::string copy(line);
  for (std::size_t i = 0; i < copy.size(); i = NextCharacter(copy, i)) {
    if (NextCharacter(copy, i) == i + 1 && copy[i] >= 'a' && copy[i] <= 'z') copy[i] -= 32;
  }
  return copy;
}

// The first character at or after the character boundary `from` whose text is `what` (a run of
// single-byte characters), or npos.
inline std::size_t Find(std::string_view line, std::string_view what, std::size_t from) {
  for (std::size_t i = from; i < line.size(); i = NextCharacter(line, i)) {
    if (line.substr(i, what.size()) == what) return i;
  }
  return std::string_view::npos;
}

}  // namespace wrd_model

// The exchange as the rule is written, applied to `line` in place: find a command in the
// upper-case copy, take the first "," and the first ")" after it, rebuild the line when the comma
// comes first, then search the next command in the line as it now is, from the character after
// the "@". Returns the exchanges made.
inline std::int64_t ExchangeStepByStep(std::string& line) {
  using wrd_model::Find;
  using wrd_model::UpperCopy;
  constexpr std::string_view kCommand = "@LOCATE(";
  constexpr std::size_t npos = std::string_view::npos;
  std::int64_t exchanges = 0;
  for (std::size_t p = Find(UpperCopy(line), kCommand, 0); p != npos;
       p = Find(UpperCopy(line), kCommand, p + 1)) {
    const std::size_t c = Find(line, ",", p + 1);
    const std::size_t r = Find(line, ")", p + 1);
    if (c == npos || r == npos || c > r) continue;
    const std::size_t args = p + kCommand.size();
    line = line.substr(0, args) + line.substr(c + 1, r - c - 1) + ";" +
           line.substr(args, c - args) + line.substr(r);
    ++exchanges;
  }
  return exchanges;
}

}  // namespace tarnwick::test
