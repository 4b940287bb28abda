// UTF-8 as names and messages hold it, one rule for every reader: a character is a well-formed
// sequence (no overlong form, so no lead byte C0 or C1; no surrogate; nothing above U+10FFFF), and
// every byte that does not begin one is a character of its own, never taking the bytes after it.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnwick::text {

// The bytes of the character at `pos` (1 to 4): the well-formed sequence that starts there, or 1.
std::size_t Utf8Length(std::string_view text, std::size_t pos);

inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// The code point of the character at `pos`, and `pos` moved past it; kNotUtf8 for a byte that
// begins no well-formed sequence (`pos` then moves by that one byte).
char32_t NextCodePoint(std::string_view text, std::size_t& pos);

}  // namespace tarnwick::text
