// The Shift-JIS character rule once more, stated apart from the code that the fuzz targets and the
// models of the tests check.
#pragma once

#include <string_view>
#include <vector>

namespace tarnwick::test {

// Offset of the character after the one at `i`: a first byte of a double-byte character (0x81 to
// 0x9F, 0xE0 to 0xFC) takes the byte after it along, if there is one.
inline std::size_t NextCharacter(std::string_view text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  return lead && i + 1 < text.size() ? i + 2 : i + 1;
}

// The characters of a text, in order.
inline std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> characters;
  for (std::size_t i = 0, next = 0; i < text.size(); i = next) {
    next = NextCharacter(text, i);
    characters.push_back(text.substr(i, next - i));
  }
  return characters;
}

}  // namespace tarnwick::test
