// How a WRD script's @LOCATE command is told: the one rule that the fix and its count share.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/ShiftJis.h"

namespace tarnwick::convert {

// "@LOCATE(", its letters in either case, made of single-byte characters: it is matched only
// from bytes that start a character (the caller steps character by character, so the second byte
// of a double-byte character, which may be the byte of "@" or of a letter, is never fed), and a
// double-byte character or the end of the line in between breaks it off (Reset()).
class LocateCommand {
 public:
  static constexpr std::string_view kText = "@LOCATE(";

  // Whether `c`, at place `i` of a command, is the byte the command has there.
  static constexpr bool Matches(char c, std::size_t i) { return text::AsciiUpper(c) == kText[i]; }

  // How many bytes of the command the bytes at [p, end) hold from p on, all of them when it is
  // there whole.
  static std::size_t MatchAt(const char* p, const char* end) {
    std::size_t i = 0;
    while (i < kText.size() && p + i < end && Matches(p[i], i)) ++i;
    return i;
  }

  // The next single-byte character, `c`; true when it completes the command, which starts
  // matching anew after it. A byte that breaks the match off may start the next one.
  bool Feed(char c) {
    if (!Matches(c, matched_)) matched_ = 0;
    if (!Matches(c, matched_)) return false;
    if (++matched_ < kText.size()) return false;
    matched_ = 0;
    return true;
  }

  // Whether the bytes fed so far begin a command, and `c` goes on with it.
  bool GoesOn(char c) const { return matched_ > 0 && Matches(c, matched_); }
  bool Started() const { return matched_ > 0; }
  // Makes the command matched up to `matched` bytes (from MatchAt(), short of the whole).
  void Resume(std::size_t matched) { matched_ = matched; }
  void Reset() { matched_ = 0; }

 private:
  std::size_t matched_ = 0;  // bytes of kText matched so far
};

}  // namespace tarnwick::convert
