#include "header/LineClass.h"

#include "text/ShiftJis.h"

namespace tarnwick::header {

LineClass ClassifyTrimmed(std::string_view trimmed) {
  // "＞" is a whole character here: the trimmed line starts on a character boundary, so its first
  // two bytes 0x81 0x84 are the first character and never the tail of another one.
  if (trimmed == kPageNumberPrompt || trimmed.starts_with(kPageMark) ||
      trimmed.starts_with(kMorePrompt)) {
    return LineClass::PagePrompt;
  }
  if (trimmed == kDescriptionStart) return LineClass::DescriptionStart;
  for (const std::string_view prompt : kDescriptionEnds) {
    if (trimmed == prompt) return LineClass::DescriptionEnd;
  }
  return LineClass::Ordinary;
}

LineClass ClassifyLine(std::string_view line) { return ClassifyTrimmed(text::TrimSpaces(line)); }

}  // namespace tarnwick::header
