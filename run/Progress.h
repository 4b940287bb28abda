// The four progress operations of the workers, with the rule that the bar changes only with its
// text.
#pragma once

#include <cstdint>
#include <string>

#include "run/RunHost.h"

namespace tarnwick::run {

// Whole percent of consumed ÷ total × 100 in double precision, an exact half going to the even
// neighbour (2.5 gives 2, 3.5 gives 4).
int WholePercent(std::int64_t consumed, std::int64_t total);

class Progress {
 public:
  explicit Progress(RunHost& host) : host_(host) {}

  void BeginFile(const std::string& fileLine, const std::string& countLine);
  void CountLine(const std::string& countLine);
  // After every line: tells the host only when the whole percent, and so its text, changes, which
  // happens at most 100 times a file. A total of 0 changes nothing.
  void Percent(std::int64_t consumed, std::int64_t total) {
    // Called after every line: the common case is one comparison.
    if (consumed >= next_ || total != total_) Advance(consumed, total);
  }
  void FinishFile();

  // The smallest consumed amount at which Percent() would tell the host anything, for a caller
  // that skips the calls below it. 0 when Percent() has not seen this total yet.
  std::int64_t NextChangeAt(std::int64_t total) const { return total == total_ ? next_ : 0; }

 private:
  void Advance(std::int64_t consumed, std::int64_t total);

  RunHost& host_;
  int shown_ = 0;            // the percent whose text the bar shows
  std::int64_t total_ = -1;  // the total the threshold below was computed for
  std::int64_t next_ = 0;    // the smallest consumed amount whose percent differs from shown_
};

}  // namespace tarnwick::run
