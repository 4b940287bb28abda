/*
 * Searches, upper-cases and trims Shift-JIS text in place of plain byte functions. The searches
 * and the case conversion step by CharLength(), because a second byte can have the value of an
 * ASCII character: in 83 5C the 5C is no backslash. A start offset must therefore lie on a
 * character boundary.
 */
#include "text/ShiftJis.h"

namespace tarnwick::text {

std::size_t FindChar(std::string_view text, char c, std::size_t from) {
  for (std::size_t i = from; i < text.size(); i += CharLength(text, i)) {
    if (text[i] == c) return i;
  }
  return std::string_view::npos;
}

std::size_t FindAscii(std::string_view text, std::string_view needle, std::size_t from,
                      bool ignoreCase) {
  // An empty needle matches at `from` itself, even at the very end of the text; needle[0] below
  // needs at least one byte.
  if (needle.empty()) return from <= text.size() ? from : std::string_view::npos;
  const char first = ignoreCase ? AsciiUpper(needle[0]) : needle[0];
  for (std::size_t i = from; i + needle.size() <= text.size(); i += CharLength(text, i)) {
    if ((ignoreCase ? AsciiUpper(text[i]) : text[i]) != first) continue;
    // The needle holds single-byte characters only, so a match that starts on a boundary can only
    // continue through single-byte characters: comparing byte by byte is exact.
    std::size_t k = 1;
    while (k < needle.size() && (ignoreCase ? AsciiUpper(text[i + k]) == AsciiUpper(needle[k])
                                            : text[i + k] == needle[k])) {
      ++k;
    }
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  // The step is computed after the write, which is sound because a letter is one byte long in
  // either case.
  for (std::size_t i = 0; i < out.size(); i += CharLength(out, i)) out[i] = AsciiUpper(out[i]);
  return out;
}

std::string_view TrimSpaces(std::string_view text) {
  // Second bytes start at 0x40, so a plain byte search cannot mistake one for a space.
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace tarnwick::text
