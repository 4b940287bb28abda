// Whether a file is Shift-JIS text at all, told from its bytes as they stream past.
//
// A file is not text when it begins with a byte-order mark of UTF-16 or UTF-32 (FF FE, FE FF,
// FF FE 00 00, 00 00 FE FF), or when it holds a control byte that no Shift-JIS text holds: any
// byte from 0x00 to 0x1F except BEL (0x07) and BS (0x08), which terminal captures hold, TAB,
// LF, VT, FF and CR (0x09 to 0x0D), Ctrl-Z (0x1A, the end mark of MS-DOS texts) and ESC (0x1B,
// the colour sequences of online logs). Neither byte of a Shift-JIS double-byte character is
// ever below 0x40, and 0xFD to 0xFF never occur in Shift-JIS, so a text is never taken for one
// of these. The marks are told from the first four bytes; the control bytes anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace tarnwick::text {

enum class TextKind { Text, Binary, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// What a file that is not text is shown as in a report row and in messages: "binary", "UTF-16LE".
std::string_view KindName(TextKind kind);

// The error a reader stops with at a file that is not text; its value is the TextKind.
const std::error_category& NotTextCategory();
std::error_code NotTextError(TextKind kind);
// The kind of a file that `ec` says is not text; TextKind::Text for every other error.
TextKind NotTextKind(std::error_code ec);

// Whether the byte may be part of a text (see the rule above).
constexpr bool IsTextByte(unsigned char byte) {
  // Bit b is set for each control byte b that a text may hold.
  constexpr std::uint32_t kTextControls = 0x0C003F80u;  // 07-0D, 1A, 1B
  return byte >= 0x20 || (kTextControls >> byte & 1u) != 0;
}

class TextCheck {
 public:
  enum class Rule {
    Full,       // marks and control bytes
    MarksOnly,  // only the byte-order marks (a conversion forced on binary bytes is still never
                // made byte by byte in a text of two- or four-byte units)
  };
  explicit TextCheck(Rule rule = Rule::Full) : rule_(rule) {}

  // The next bytes of the file, in order.
  void Feed(std::string_view bytes);
  // The same, for a caller that has looked for the control bytes itself, in a pass over the bytes
  // of its own (text/ControlBytes.h): `controls` says whether these or earlier ones held one.
  void FeedLookedAt(std::string_view bytes, bool controls);
  // The end of the file: a file shorter than a mark is told by what it has.
  void Finish() { settled_ = true; }

  // What the bytes so far make the file; Text while nothing told otherwise.
  TextKind Kind() const;
  // Whether the verdict no longer changes with more bytes: a file found not to be text can be
  // left at once.
  bool NotText() const { return Kind() != TextKind::Text && (settled_ || headSize_ == kHead); }

 private:
  static constexpr std::size_t kHead = 4;

  Rule rule_;
  unsigned char head_[kHead] = {};
  std::size_t headSize_ = 0;
  bool control_ = false;  // a control byte no text holds was seen
  bool settled_ = false;
};

}  // namespace tarnwick::text
