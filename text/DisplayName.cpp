#include "text/DisplayName.h"

#include <iconv.h>

#include "text/Utf8.h"

namespace tarnwick::text {

namespace {

constexpr char32_t kOpeningBracket = 0x300C;  // 「, before a name in a message
constexpr char32_t kClosingBracket = 0x300D;  // 」, after it

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

void AppendHex(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

// True when every character is well-formed UTF-8 and prints.
bool PrintsAsUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = NextCodePoint(text, pos);
    if (cp == kNotUtf8 || IsControl(cp)) return false;
  }
  return true;
}

// One converter a thread, opened when first needed: a listing of ten thousand names would
// otherwise open one for each.
class Cp932Decoder {
 public:
  Cp932Decoder() : cd_(::iconv_open("UTF-8", "CP932")) {}
  ~Cp932Decoder() {
    if (cd_ != kNone) ::iconv_close(cd_);
  }
  Cp932Decoder(const Cp932Decoder&) = delete;
  Cp932Decoder& operator=(const Cp932Decoder&) = delete;

  // The name decoded, or false where a byte is no character of code page 932 (or the C library
  // has no code page 932).
  bool Decode(std::string_view name, std::string& out) {
    if (cd_ == kNone) return false;
    std::string in(name);
    out.assign(in.size() * 3, '\0');  // a character of code page 932 is at most 3 bytes of UTF-8
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (::iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
        inLeft != 0) {
      return false;
    }
    out.resize(out.size() - outLeft);
    return true;
  }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);
  iconv_t cd_;
};

// A name that code page 932 reads as characters that print.
bool PrintsAsCp932(std::string_view name, std::string& out) {
  return DecodeCp932(name, out) && PrintsAsUtf8(out);
}

}  // namespace

bool DecodeCp932(std::string_view bytes, std::string& utf8) {
  thread_local Cp932Decoder decoder;
  return decoder.Decode(bytes, utf8);
}

NameForm FormOf(std::string_view name) {
  if (PrintsAsUtf8(name)) return NameForm::Utf8;
  std::string decoded;
  return PrintsAsCp932(name, decoded) ? NameForm::ShiftJis : NameForm::Escaped;
}

std::string DisplayName(std::string_view name) {
  if (PrintsAsUtf8(name)) return std::string(name);
  std::string decoded;
  if (PrintsAsCp932(name, decoded)) return decoded + std::string(kShiftJisMark);
  return EscapedText(name, false);
}

std::string DisplayPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t start = 0;;) {
    const std::size_t slash = path.find('/', start);
    out += DisplayName(path.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    out += '/';
    start = slash + 1;
  }
  return out;
}

std::string DisplayMessage(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t cp = NextCodePoint(text, pos);
    if (cp == kOpeningBracket) {
      // The name runs to the bracket that closes this one: a name may hold brackets of its own.
      out.append(text, start, pos - start);
      int depth = 1;
      const std::size_t nameStart = pos;
      std::size_t nameEnd = text.size();
      while (pos < text.size()) {
        const std::size_t at = pos;
        const char32_t inner = NextCodePoint(text, pos);
        if (inner == kOpeningBracket) ++depth;
        if (inner == kClosingBracket && --depth == 0) {
          nameEnd = at;
          break;
        }
      }
      out += DisplayPath(text.substr(nameStart, nameEnd - nameStart));
      out.append(text, nameEnd, pos - nameEnd);
      continue;
    }
    if (cp == '\n' || (cp != kNotUtf8 && !IsControl(cp))) {
      out.append(text, start, pos - start);
    } else {
      for (std::size_t i = start; i < pos; ++i) AppendHex(out, static_cast<unsigned char>(text[i]));
    }
  }
  return out;
}

std::string EscapedText(std::string_view text, bool keepLineEnds) {
  std::string out;
  out.reserve(text.size());
  int inBrackets = 0;  // a message's names stand in corner brackets; its own line ends do not
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t cp = NextCodePoint(text, pos);
    if (cp == kOpeningBracket) ++inBrackets;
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
      case '\\':
        out += "\\\\";
        continue;
      default:
        break;
    }
    if (cp == kNotUtf8 || IsControl(cp)) {
      for (std::size_t i = start; i < pos; ++i) AppendHex(out, static_cast<unsigned char>(text[i]));
    } else {
      out.append(text, start, pos - start);
    }
  }
  return out;
}

}  // namespace tarnwick::text
