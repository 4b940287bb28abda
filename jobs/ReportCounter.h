// Everything the report of tarnwick-cli info counts in a file, in one pass over each block.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/LocateCounter.h"
#include "header/LogScanner.h"

namespace tarnwick::jobs {

// The line ends (text/LineReader.h), the @LOCATE commands the WRD fix would exchange
// (LocateCounter) and the descriptions header creation would store (header::LogScanner), from
// blocks of any size. The line ends are counted in one pass of vector compares (AVX2, where the
// machine has it), which at the same time looks for the only bytes the two others wait for while
// nothing is going on: an "@", and the first byte of the description start where its last byte
// follows. Those two are handed only the stretches around such bytes, and whatever follows until
// they wait again: a command ends with its line at the latest, and a description is handed on to
// its end, where the scanner stops. Both wait again after every CR, and are handed the next stretch
// from the CR before it, which tells them where a line and a character begin. The first line of
// each block is handed to both, and the last, so that a line cut by the block's end reaches them
// whole. The same pass looks for the control bytes that tell a file that is not text.
class ReportCounter {
 public:
  // Whether this machine has the vectors the fast loop is written for (AVX2).
  static bool HasWideVectors();
  // With `wide` false, every byte is looked at one by one, as on a machine without them.
  explicit ReportCounter(bool wide = true) : wide_(wide && HasWideVectors()) {}

  // The next block; at least text::LineReader::kSlack bytes after it may be read.
  void Scan(std::string_view block);
  // The end of the file.
  void Finish() { descriptions_.Finish(); }

  std::int64_t Pairs() const { return pairs_; }                   // CR LF
  std::int64_t CarriageReturns() const { return crs_ - pairs_; }  // CRs without an LF after them
  std::int64_t LineFeeds() const { return lfs_ - pairs_; }        // LFs without a CR before them
  std::int64_t Commands() const { return commands_.Count(); }
  std::int64_t Descriptions() const { return descriptions_.Descriptions(); }
  // Whether a byte so far was a control byte that no text holds (text/TextCheck.h): the report
  // tells a file that is not text from the same pass (TextCheck::FeedLookedAt).
  bool ControlBytes() const { return controls_; }

 private:
  const char* CountBytes(const char* p, const char* end);
  const char* CountWide(const char* p, const char* end);
  const char* LineEndAfter(const char* x) const;
  void AtByte(const char* x, const char* stretchEnd);
  void HandCommands(const char* from, const char* to);
  void HandDescriptions(const char* from, const char* to);

  const bool wide_;
  convert::LocateCounter commands_;
  header::LogScanner descriptions_{nullptr, nullptr, 0};
  std::int64_t crs_ = 0, lfs_ = 0, pairs_ = 0;
  bool afterCR_ = false;  // the byte before the next one is a CR
  bool controls_ = false;
  // Within the block at hand: how far each of the two has been handed the bytes.
  const char* end_ = nullptr;
  const char* commandsAt_ = nullptr;
  const char* descriptionsAt_ = nullptr;
};

}  // namespace tarnwick::jobs
