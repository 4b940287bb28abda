// The four progress operations of the workers, with the rule that the bar changes only with its text.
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
  void Percent(std::int64_t consumed, std::int64_t total);
  void FinishFile();

 private:
  RunHost& host_;
  int shown_ = 0;  // the percent whose text the bar shows
};

}  // namespace tarnwick::run
