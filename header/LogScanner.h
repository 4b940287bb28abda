// Header creation: every supplementary description of a NIFTY-Serve log into a file of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "header/LineClass.h"
#include "run/Progress.h"

namespace tarnwick::header {

// Finds the descriptions of a log, fed as raw blocks of bytes. A description runs from a
// "補足説明：" line to the first of the eight menu and download prompts after it; page prompts
// inside it are left out. Lines are those of text/LineReader.h: a CR, or a CR directly followed
// by an LF, ends a line; a lone LF is an ordinary byte; the end of the file ends the last line.
//
// While it waits for a description, only a start line matters, so whole runs of lines are passed
// over with one vector search for the start text instead of being classified one by one. Every
// other line is classified from the first bytes of its trimmed form and never held whole: a line
// that a sink collects is handed on in pieces as soon as it proves longer than every prompt, so
// the scanner needs constant memory however long a line is. Where only the descriptions are
// counted (no sink, no progress, no stop), the lines of a description are not taken apart either:
// only a line whose last byte before its trailing spaces is the last byte of an end prompt is
// classified, and the search goes for those bytes, not for the CR of every line.
class LogScanner {
 public:
  // What a description is made of, told as the scanner finds it.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void BeginDescription() = 0;
    // The bytes of one line of the description as read, without its line end, in one or more
    // pieces; EndCollectedLine() follows the last.
    virtual void CollectBytes(std::string_view bytes) = 0;
    virtual void EndCollectedLine() = 0;
    virtual void EndDescription() = 0;
  };

  // Without a sink the scanner only counts the descriptions. With `progress`, it is told of the
  // bytes consumed (those of the lines, without their line ends) of `total` after every line, as
  // a line-by-line reader tells it: Progress::Percent() is only left out where it would report
  // nothing.
  LogScanner(Sink* sink, run::Progress* progress, std::int64_t total);

  // Asked at every line start: once it gives something other than 0, the scan stops there, as if
  // the log ended before that line (run::PendingInterrupt: a signal stops the run between lines).
  void StopWhen(int (*stop)()) { stop_ = stop; }

  // The next bytes of the log. Where only the count is asked for, whole lines after a line end
  // that hold no start text may be left out while the scanner waits; the bytes handed next then
  // begin at a line start or at the CR before one (which reads as an empty line).
  void Scan(std::string_view block);
  // The next bytes of the log, only as far as the description it is inside goes on: stops after
  // the line end of the line that ends it (or of the last line before a stop). Returns how many
  // bytes were taken; all of them where it is not inside one.
  std::size_t ScanDescription(std::string_view block);
  // Where only the count is asked for (no sink, no progress, no stop), waiting at a line start:
  // the bytes from `at` on are the next of the log, the whole lines before the line of `x` hold no
  // start line and may be passed over (as Scan() allows), and `x` is where a start text may begin.
  // Takes the line of `x` and, where it is a start line, the description after it, as far as it
  // goes in [at, end). Returns where the scan goes on: after the line end of the line that ends the
  // description, at the start of the block's last line where the description goes on past it, or
  // still at `at` (past an LF that belongs to the CR before) where the line of `x` is no start line
  // or goes on past `end`. Returns nullptr where the scanner is not waiting so: the caller then
  // hands the bytes with Scan(). Neither the lines before nor those of the description are taken
  // apart: a start line is not looked for again, and only a line that may end the description is
  // classified.
  const char* CountDescriptionAt(const char* at, const char* x, const char* end);
  // The end of the log: a line without a line end ends here.
  void Finish();

  // The scan was stopped before the end of the log.
  bool Stopped() const { return stopped_; }

  // Inside a description: a log that ends here leaves it unfinished.
  bool Collecting() const { return collecting_; }
  // Descriptions that reached their end prompt.
  std::int64_t Descriptions() const { return descriptions_; }

 private:
  std::size_t ScanUntil(std::string_view block, bool descriptionOnly);
  const char* SkipWaitingLines(const char* p, const char* end);
  const char* SkipDescriptionLines(const char* p, const char* end);
  const char* AfterLineEnd(const char* cr, const char* end);
  const char* SkipPendingLineFeed(const char* p, const char* end);
  void PassOver(const char* p, const char* end);
  const char* ScanLine(const char* p, const char* end);
  void Feed(const char* p, const char* end);
  void Decide(const char* p, const char* end);
  void CollectHeld();
  void EndLine();

  Sink* sink_;
  run::Progress* progress_;
  std::int64_t total_;
  std::int64_t consumed_ = 0;
  std::int64_t descriptions_ = 0;
  int (*stop_)() = nullptr;
  bool stopped_ = false;
  bool countOnly_ = false;  // no sink, no progress, no stop: nothing but the count is asked for
  bool collecting_ = false;
  bool inLine_ = false;     // bytes of the current line were fed, but not its end
  bool pendingCR_ = false;  // the last block ended in a CR; an LF at the next one belongs to it
  // The current line until it proves longer than every prompt: its leading spaces, the first
  // bytes of its trimmed form and the spaces seen after them. Together they are the line as read.
  std::size_t leading_ = 0;
  std::string head_;
  std::size_t spaces_ = 0;
  bool decided_ = false;    // the line is longer than every prompt: a page prompt or ordinary
  bool pageLine_ = false;   // ... and it is a page prompt
  bool streaming_ = false;  // ... and the sink collects it: its further bytes go straight there
};

}  // namespace tarnwick::header
