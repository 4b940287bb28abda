// Everything the report of tarnwick-cli info counts in a file, in one pass over each block.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/LocateCounter.h"
#include "header/LogScanner.h"
#include "text/LineEndCounter.h"

namespace tarnwick::jobs {

// The line ends (text/LineReader.h), the @LOCATE commands the WRD fix would exchange
// (LocateCounter) and the descriptions header creation would store (header::LogScanner), from
// blocks of any size. The line ends are counted in one pass of vector compares (AVX2, where the
// machine has it: text::LineEndCounter), which at the same time looks for the only bytes the two
// others wait for while nothing is going on: an "@", and the first byte of the description start
// where its last byte follows. Those two are handed only the stretches around such bytes, and
// whatever follows until they wait again: a command ends with its line at the latest, and the
// scanner, which only counts, takes a start line and the description after it on to its end at once
// (header::LogScanner::CountDescriptionAt), without a line of either handed to it one by one. Both
// wait again after every CR, and are handed the next stretch from the CR before it, which tells
// them where a line and a character begin. The first line of each block is handed to both, and the
// last, so that a line cut by the block's end reaches them whole. The same pass looks for the
// control bytes that tell a file that is not text.
class ReportCounter {
 public:
  // With `wide` false, every byte is looked at one by one, as on a machine without the vectors the
  // fast loop is written for (AVX2).
  explicit ReportCounter(bool wide = true)
      : path_(wide && text::Runs(text::ScanPath::Wide) ? text::ScanPath::Wide
                                                       : text::ScanPath::Bytes) {}

  // The next block; at least text::LineReader::kSlack bytes after it may be read.
  void Scan(std::string_view block);
  // The end of the file.
  void Finish() { descriptions_.Finish(); }

  std::int64_t Pairs() const { return lineEnds_.Pairs(); }  // CR LF
  // CRs without an LF after them
  std::int64_t CarriageReturns() const { return lineEnds_.CarriageReturns() - Pairs(); }
  // LFs without a CR before them
  std::int64_t LineFeeds() const { return lineEnds_.LineFeeds() - Pairs(); }
  std::int64_t Commands() const { return commands_.Count(); }
  std::int64_t Descriptions() const { return descriptions_.Descriptions(); }
  // Whether a byte so far was a control byte that no text holds (text/TextCheck.h): the report
  // tells a file that is not text from the same pass (TextCheck::FeedLookedAt).
  bool ControlBytes() const { return controls_; }

 private:
  // What the line-end count looks for besides: see ReportCounter.cpp.
  struct Lookout;

  const char* LineEndAfter(const char* x) const;
  void AtByte(const char* x, const char* stretchEnd);
  void HandCommands(const char* from, const char* to);
  void HandDescriptions(const char* from, const char* to);

  const text::ScanPath path_;
  convert::LocateCounter commands_;
  header::LogScanner descriptions_{nullptr, nullptr, 0};
  text::LineEndCounter lineEnds_;
  bool controls_ = false;
  // Within the block at hand: how far each of the two has been handed the bytes.
  const char* end_ = nullptr;
  const char* commandsAt_ = nullptr;
  const char* descriptionsAt_ = nullptr;
};

}  // namespace tarnwick::jobs
