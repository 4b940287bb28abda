// Wildcard matching against an exhaustive matcher over the characters of pattern and name.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "Require.h"
#include "text/Wildcard.h"

namespace tarnwick::fuzz {
namespace {

// The characters of a text: each well-formed UTF-8 sequence is one, and so is every byte that
// does not begin one. The sequence is decoded and its code point checked, rather than its bytes
// checked against a table.
std::vector<std::string> Characters(std::string_view text) {
  std::vector<std::string> characters;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    char32_t point = lead;
    if (lead >= 0xC0 && lead < 0xE0) length = 2, point = lead & 0x1F;
    if (lead >= 0xE0 && lead < 0xF0) length = 3, point = lead & 0x0F;
    if (lead >= 0xF0 && lead < 0xF8) length = 4, point = lead & 0x07;
    bool wellFormed = length > 1 && i + length <= text.size();
    for (std::size_t k = 1; wellFormed && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      wellFormed = (next & 0xC0) == 0x80;
      point = (point << 6) | (next & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    wellFormed = wellFormed && point >= smallest[length] && point <= 0x10FFFF &&
                 !(point >= 0xD800 && point <= 0xDFFF);
    if (!wellFormed) length = 1;
    characters.emplace_back(text.substr(i, length));
    i += length;
  }
  return characters;
}

std::string Folded(std::string c) {
  if (c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z') c[0] += 32;
  return c;
}

// Every way of matching tried: matches[i][j] says whether the pattern from its i-th character
// matches the name from its j-th.
bool Exhaustive(std::string_view patternText, std::string_view nameText) {
  const auto pattern = Characters(patternText);
  const auto name = Characters(nameText);
  std::vector<std::vector<bool>> matches(pattern.size() + 1,
                                         std::vector<bool>(name.size() + 1, false));
  matches[pattern.size()][name.size()] = true;
  for (std::size_t i = pattern.size(); i-- > 0;) {
    for (std::size_t j = name.size() + 1; j-- > 0;) {
      if (pattern[i] == "*") {
        matches[i][j] = matches[i + 1][j] || (j < name.size() && matches[i][j + 1]);
      } else if (j < name.size() && (pattern[i] == "?" || Folded(pattern[i]) == Folded(name[j]))) {
        matches[i][j] = matches[i + 1][j + 1];
      }
    }
  }
  return matches[0][0];
}

}  // namespace
}  // namespace tarnwick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tarnwick::fuzz::Require;
  FuzzedDataProvider provider(data, size);
  std::string pattern = provider.ConsumeRandomLengthString(64);
  const std::string name = provider.ConsumeRemainingBytesAsString();

  const bool match = tarnwick::text::WildcardMatch(pattern, name);
  Require(match == tarnwick::fuzz::Exhaustive(pattern, name),
          "the match every way of matching finds");
  Require(
      tarnwick::text::HasWildcard(pattern) == (pattern.find_first_of("*?") != std::string::npos),
      "a wildcard is a * or a ?");
  // ASCII letters match either case, so swapping their case in the pattern changes nothing.
  for (char& c : pattern) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) c ^= 0x20;
  }
  Require(tarnwick::text::WildcardMatch(pattern, name) == match, "letters match either case");
  return 0;
}
