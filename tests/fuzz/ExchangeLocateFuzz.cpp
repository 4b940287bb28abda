// The one-pass WRD exchange against the rule carried out step by step on the line as it changes.
#include <cstdint>
#include <string>
#include <string_view>

#include "Require.h"
#include "SjisModel.h"
#include "convert/WrdFix.h"

namespace tarnwick::fuzz {
namespace {

// The line with every single-byte a to z made A to Z; offsets stay the same.
std::string UpperCopy(std::string_view line) {
  std::string copy(line);
  for (std::size_t i = 0; i < copy.size(); i = NextCharacter(copy, i)) {
    if (NextCharacter(copy, i) == i + 1 && copy[i] >= 'a' && copy[i] <= 'z') copy[i] -= 32;
  }
  return copy;
}

// The first character at or after the character boundary `from` whose text is `what` (a run of
// single-byte characters), or npos.
std::size_t Find(std::string_view line, std::string_view what, std::size_t from) {
  for (std::size_t i = from; i < line.size(); i = NextCharacter(line, i)) {
    if (line.substr(i, what.size()) == what) return i;
  }
  return std::string_view::npos;
}

// The rule as written: find a command in the upper-case copy, take the first "," and the first
// ")" after it, rebuild the line when the comma comes first, then search the next command in the
// line as it now is, from the character after the "@".
std::int64_t StepByStep(std::string& line) {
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

}  // namespace
}  // namespace tarnwick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tarnwick::fuzz::Require;
  const std::string line(reinterpret_cast<const char*>(data), size);
  std::string out;
  std::int64_t told = 0;
  const std::int64_t exchanges = tarnwick::convert::ExchangeLocate(line, out, [&] { ++told; });

  std::string expected = line;
  const std::int64_t expectedExchanges = tarnwick::fuzz::StepByStep(expected);
  Require(exchanges == expectedExchanges, "as many exchanges as the rule makes");
  Require(told == exchanges, "every exchange is told, once");
  Require((exchanges > 0 ? out : line) == expected, "the line the rule gives");
  Require(expected.size() == line.size(), "an exchange keeps the length of the line");
  return 0;
}
