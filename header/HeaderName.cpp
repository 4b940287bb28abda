#include "header/HeaderName.h"

#include <array>
#include <cstddef>

#include "text/ShiftJis.h"

namespace tarnwick::header {

namespace {

constexpr std::size_t kStemChars = 8;
constexpr std::string_view kSingleByteSeparators = " =|\\[]+;:*<>,.?/";

}  // namespace

bool IsNameSeparator(std::string_view character) {
  if (character.size() == 1) {
    return kSingleByteSeparators.find(character[0]) != std::string_view::npos;
  }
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
  // One pass: remember where each of the last eight characters started, up to the first dot.
  std::array<std::size_t, kStemChars> starts{};
  std::size_t seen = 0;
  std::size_t dot = std::string_view::npos;
  for (text::CharIterator it(line); !it.AtEnd(); it.Next()) {
    if (it.Current() == ".") {
      dot = it.Position();
      break;
    }
    starts[seen % kStemChars] = it.Position();
    ++seen;
  }
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  if (text::FindChar(line, '.', dot + 1) != std::string_view::npos) return std::nullopt;

  // The window: the characters [first, dot), at most eight of them, as start offsets in order.
  const std::size_t count = seen < kStemChars ? seen : kStemChars;
  std::array<std::size_t, kStemChars + 1> bounds{};
  for (std::size_t i = 0; i < count; ++i) bounds[i] = starts[(seen - count + i) % kStemChars];
  bounds[count] = dot;

  // Trim whole space characters from both ends, then drop everything up to the last separator.
  std::size_t begin = 0, end = count;
  auto charAt = [&](std::size_t i) { return line.substr(bounds[i], bounds[i + 1] - bounds[i]); };
  while (begin < end && charAt(begin) == " ") ++begin;
  while (end > begin && charAt(end - 1) == " ") --end;
  for (std::size_t i = end; i > begin; --i) {
    if (IsNameSeparator(charAt(i - 1))) {
      begin = i;
      break;
    }
  }
  std::string name(line.substr(bounds[begin], bounds[end] - bounds[begin]));
  name += ".doc";
  return name;
}

}  // namespace tarnwick::header
