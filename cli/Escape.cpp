/*
 * Copies text one code point at a time and puts a visible escape in place of what must not reach a
 * terminal raw. One loop serves names and messages, which differ in whether an LF outside corner
 * brackets is kept.
 */
#include "cli/Escape.h"

#include "text/Utf8.h"

namespace tarnwick::cli {

namespace {

void AppendHex(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

constexpr char32_t kOpeningBracket = 0x300C;  // 「, before a name in a message
constexpr char32_t kClosingBracket = 0x300D;  // 」, after it

std::string Escaped(std::string_view text, bool keepLineEnds) {
  std::string out;
  out.reserve(text.size());
  int inBrackets = 0;  // a message's names stand in corner brackets; its own line ends do not
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t cp = text::NextCodePoint(text, pos);
    if (cp == kOpeningBracket) ++inBrackets;
    // A closing bracket without an opening one is ignored, so the depth cannot go below zero and
    // hide a later opening.
    if (cp == kClosingBracket && inBrackets > 0) --inBrackets;
    switch (cp) {
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += keepLineEnds && inBrackets == 0 ? "\n" : "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      // Doubled so that a backslash followed by n in a name differs from an escaped LF.
      case '\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    if (cp == text::kNotUtf8 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      // Escapes the bytes read, not the code point: U+0085, stored as C2 85, becomes \xc2\x85.
      for (std::size_t i = start; i < pos; ++i) AppendHex(out, static_cast<unsigned char>(text[i]));
    } else {
      out.append(text, start, pos - start);
    }
  }
  return out;
}

}  // namespace

std::string EscapedName(std::string_view name) { return Escaped(name, false); }

std::string EscapedMessage(std::string_view text) { return Escaped(text, true); }

void PrintMessage(std::FILE* out, std::string_view text) {
  const std::string shown = EscapedMessage(text);
  std::fwrite(shown.data(), 1, shown.size(), out);
  std::fputc('\n', out);
}

}  // namespace tarnwick::cli
