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
// other line is classified from the first bytes of its trimmed form, never held whole unless a
// sink collects it: the scanner itself needs constant memory however long a line is.
class LogScanner {
 public:
  // What a description is made of, told as the scanner finds it.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void BeginDescription() = 0;
    // One line of the description as read, without its line end.
    virtual void CollectLine(std::string_view line) = 0;
    virtual void EndDescription() = 0;
  };

  // Without a sink the scanner only counts the descriptions. With `progress`, it is told of the
  // bytes consumed (those of the lines, without their line ends) of `total` after every line, as
  // a line-by-line reader tells it: Progress::Percent() is only left out where it would report
  // nothing.
  LogScanner(Sink* sink, run::Progress* progress, std::int64_t total);

  // The next bytes of the log.
  void Scan(std::string_view block);
  // The end of the log: a line without a line end ends here.
  void Finish();

  // Inside a description: a log that ends here leaves it unfinished.
  bool Collecting() const { return collecting_; }
  // Descriptions that reached their end prompt.
  std::int64_t Descriptions() const { return descriptions_; }

 private:
  const char* SkipWaitingLines(const char* p, const char* end);
  void PassOver(const char* p, const char* end);
  const char* ScanLine(const char* p, const char* end);
  void Feed(const char* p, const char* end);
  void EndLine();

  Sink* sink_;
  run::Progress* progress_;
  std::int64_t total_;
  std::int64_t consumed_ = 0;
  std::int64_t descriptions_ = 0;
  bool collecting_ = false;
  bool inLine_ = false;     // bytes of the current line were fed, but not its end
  bool pendingCR_ = false;  // the last block ended in a CR; an LF at the next one belongs to it
  // The current line: the first bytes of its trimmed form (enough to tell every prompt and one
  // more), the spaces seen after them, and the whole line while a sink collects it.
  std::string head_;
  std::size_t spaces_ = 0;
  std::string line_;
};

}  // namespace tarnwick::header
