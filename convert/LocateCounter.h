// Counts, in a stream of bytes, the @LOCATE commands that the WRD fix would exchange.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/LocateCommand.h"

namespace tarnwick::convert {

// The count ExchangeLocate gives for every line of a file, added up, without ever
// holding a line: lines (ended by a CR, a CR LF being one end) are fed as blocks of any size.
// Taken line by line, ExchangeLocate exchanges the command found first when its first "," comes
// before its first ")", and then every command between that "," and the ")" that again finds a
// "," before the ")"; the exchanges count once the ")" is there. That is a walk through four
// states, each waiting for a few bytes, which a byte search finds without looking at the others.
// Like ExchangeLocate it steps character by character: a byte is only taken for "@", "," or ")"
// at a character boundary, which the run of lead bytes before it tells.
class LocateCounter {
 public:
  void Scan(std::string_view block);
  std::int64_t Count() const { return count_; }

 private:
  enum class State {
    Searching,     // for a command
    FirstCommand,  // in the arguments of the command found first: its "," or its ")"
    AfterComma,    // after an exchange: another command, or the ")" that makes it count
    NextCommand,   // in the arguments of a later command: its "," or the ")"
  };

  const char* Step(const char* p, const char* end, const char*& known);

  State state_ = State::Searching;
  LocateCommand command_;     // a command the last block cut
  std::int64_t pending_ = 0;  // exchanges that count once the ")" is found
  std::int64_t count_ = 0;
  bool atBoundary_ = true;  // the next block starts at a character boundary
};

}  // namespace tarnwick::convert
