#include "cli/Escape.h"

namespace tarnwick::cli {

char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
  if (length == 0 || pos + length > text.size()) {
    ++pos;
    return kNotUtf8;
  }
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kNotUtf8;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  // An overlong form could smuggle a control character past a check of the decoded value.
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kShortest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kNotUtf8;
  }
  pos += length;
  return cp;
}

namespace {

void AppendHex(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

std::string Escaped(std::string_view text, bool keepLineEnds) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t cp = NextCodePoint(text, pos);
    switch (cp) {
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += keepLineEnds ? "\n" : "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    if (cp == kNotUtf8 || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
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
