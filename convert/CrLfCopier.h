// The line-break change in bulk: every line end made CR LF, whole blocks at a time.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/Rewrite.h"
#include "run/Progress.h"

namespace tarnwick::convert {

// The line rule of text/LineReader.h applied to raw blocks, each line end written as CR LF (and one
// added when the file does not end in a line end). Going line by line costs more than the copying
// itself for the short lines of most texts, so this works on whole vector loads with the reader's
// own CR scan and only stops at a CR. The progress is told of every line end, as a line-by-line
// copy would.
class CrLfCopier {
 public:
  CrLfCopier(BufferedWriter& out, run::Progress& progress, std::int64_t total)
      : out_(out), progress_(progress), total_(total) {}

  // The next block of the file; at least LineReader::kSlack bytes after it may be read.
  void Copy(std::string_view block);
  // The end of the file.
  void Finish();

 private:
  BufferedWriter& out_;
  run::Progress& progress_;
  const std::int64_t total_;
  std::int64_t offset_ = 0;        // bytes of the file before the current block
  std::int64_t lineEndBytes_ = 0;  // CRs and the LFs after them, so far
  bool pendingCR_ = false;         // the last block ended in a CR; its LF may open the next one
  bool inLine_ = false;            // bytes after the last line end
};

}  // namespace tarnwick::convert
