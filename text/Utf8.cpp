/*
 * Decodes UTF-8 one character at a time. Utf8Length() does all the checking, so NextCodePoint()
 * only has to gather bits. Both read the byte at `pos` unchecked, so `pos` must be less than the
 * size of the text.
 */
#include "text/Utf8.h"

namespace tarnwick::text {

std::size_t Utf8Length(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0xC2 || lead > 0xF4) return 1;
  std::size_t length = 2;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xF0) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else if (lead >= 0xE0) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  }
  // The size is compared first, so a sequence cut off by the end of the text is never read beyond
  // it.
  if (text.size() - pos < length || byte(pos + 1) < low || byte(pos + 1) > high) return 1;
  for (std::size_t i = 2; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 1;
  }
  return length;
}

char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length = Utf8Length(text, pos);
  if (length == 1) {
    ++pos;
    return lead < 0x80 ? lead : kNotUtf8;
  }
  // The mask keeps the payload bits of the lead byte: for E3 81 82 the length 3 gives the mask 0F
  // and the value 3, and the two steps below make it 0x3042.
  char32_t cp = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
  }
  pos += length;
  return cp;
}

}  // namespace tarnwick::text
