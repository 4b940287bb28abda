/*
 * Cuts a file name out of Shift-JIS text as it streams in. Feed joins bytes into whole characters,
 * even across calls, and Take keeps the latest in a ring until a dot arrives. EndLine takes the
 * stem from that ring and resets the state for the next line.
 */
#include "header/HeaderName.h"

#include <algorithm>

#include "text/ShiftJis.h"

namespace tarnwick::header {

namespace {

constexpr std::string_view kSingleByteSeparators = " =|\\[]+;:*<>,.?/";

}  // namespace

bool IsNameSeparator(std::string_view character) {
  if (character.size() == 1) {
    return kSingleByteSeparators.find(character[0]) != std::string_view::npos;
  }
  // Comparing whole characters keeps a second byte of 0x5C from passing for a backslash.
  if (character.size() != 2 || static_cast<unsigned char>(character[0]) != 0x81) return false;
  switch (static_cast<unsigned char>(character[1])) {
    case 0x46:  // ：
    case 0x79:  // 【
    case 0x7A:  // 】
    case 0x77:  // 『
    case 0x78:  // 』
      return true;
    default:
      return false;
  }
}

std::optional<std::string> HeaderNameFromLine(std::string_view line) {
  HeaderNameFinder finder;
  finder.Feed(line);
  return finder.EndLine();
}

void HeaderNameFinder::Feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size() && state_ != State::NoName; ++i) {
    if (lead_) {
      lead_ = false;
      const char character[2] = {leadByte_, bytes[i]};
      Take(character, 2);
    } else if (text::IsLeadByte(static_cast<unsigned char>(bytes[i]))) {
      lead_ = true;
      leadByte_ = bytes[i];
    } else {
      Take(bytes.data() + i, 1);
    }
  }
}

void HeaderNameFinder::Take(const char* character, std::size_t length) {
  const bool dot = length == 1 && *character == '.';
  if (state_ == State::AfterDot) {
    if (dot) state_ = State::NoName;  // a second dot
    return;
  }
  if (dot) {
    // Any character counts here, even a space, so " .doc" gives an empty stem and the name ".doc".
    state_ = seen_ == 0 ? State::NoName : State::AfterDot;
    return;
  }
  const std::size_t slot = seen_++ % kStemChars;
  std::copy(character, character + length, chars_[slot].begin());
  lengths_[slot] = length;
}

std::optional<std::string> HeaderNameFinder::EndLine() {
  // A lead byte at the very end of the line is a character of its own.
  if (lead_ && state_ != State::NoName) Take(&leadByte_, 1);
  // The ring itself needs no clearing: with seen_ back at 0, old slots are not read before they
  // are overwritten.
  const State state = state_;
  const std::size_t seen = seen_;
  state_ = State::BeforeDot;
  lead_ = false;
  seen_ = 0;
  if (state != State::AfterDot) return std::nullopt;

  // The window: the at most eight characters before the dot, oldest first.
  const std::size_t count = seen < kStemChars ? seen : kStemChars;
  auto charAt = [&](std::size_t i) {
    // After 10 characters, count is 8 and i = 0 gives slot 2, the oldest one kept.
    const std::size_t slot = (seen - count + i) % kStemChars;
    return std::string_view(chars_[slot].data(), lengths_[slot]);
  };
  // Trim whole space characters from both ends, then drop everything up to the last separator.
  std::size_t begin = 0, end = count;
  while (begin < end && charAt(begin) == " ") ++begin;
  while (end > begin && charAt(end - 1) == " ") --end;
  // A space is a separator too, so trailing ones must be gone by now or they would empty the stem.
  // "A=VIEW .doc" has end at 6, finds "=" at index 1 and keeps "VIEW".
  for (std::size_t i = end; i > begin; --i) {
    if (IsNameSeparator(charAt(i - 1))) {
      begin = i;
      break;
    }
  }
  std::string name;
  for (std::size_t i = begin; i < end; ++i) name += charAt(i);
  name += ".doc";
  return name;
}

}  // namespace tarnwick::header
