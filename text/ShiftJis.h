// Shift-JIS (code page 932) characters, ASCII-only case conversion and trimming, on raw bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwick::text {

// A first byte of a double-byte character: 0x81 to 0x9F or 0xE0 to 0xFC.
constexpr bool IsLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Byte length (1 or 2) of the character that starts at `pos`. A lead byte that is the very last
// byte of the text is a character of its own, so a truncated text never reads past its end.
constexpr std::size_t CharLength(std::string_view text, std::size_t pos) {
  return IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

// Byte offset of the first character at or after the character boundary `from` that equals the
// single-byte character `c`; npos if there is none. The second byte of a double-byte character is
// never taken for `c`.
std::size_t FindChar(std::string_view text, char c, std::size_t from = 0);

// Byte offset of the first occurrence of `needle` (single-byte characters only) that starts on a
// character boundary at or after `from`; with `ignoreCase` the letters a-z and A-Z match either
// case.
std::size_t FindAscii(std::string_view text, std::string_view needle, std::size_t from = 0,
                      bool ignoreCase = false);

// The single-byte letter a to z as A to Z; every other byte as it is.
constexpr char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Upper case for the single-byte letters only; the length never changes, and the second byte of a
// double-byte character is never touched.
std::string AsciiUpper(std::string_view text);

// Without leading and trailing single-byte spaces (0x20).
std::string_view TrimSpaces(std::string_view text);

// Steps through a text character by character: each step yields the byte span of one character.
class CharIterator {
 public:
  explicit CharIterator(std::string_view text, std::size_t from = 0) : text_(text), pos_(from) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  std::size_t Position() const { return pos_; }
  std::string_view Current() const { return text_.substr(pos_, CharLength(text_, pos_)); }
  void Next() { pos_ += CharLength(text_, pos_); }

 private:
  std::string_view text_;
  std::size_t pos_;
};

}  // namespace tarnwick::text
