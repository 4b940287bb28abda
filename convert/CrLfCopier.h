// The line-break change in bulk: every line end made CR LF, whole blocks at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>

#include "convert/Rewrite.h"
#include "convert/WriteBehind.h"
#include "run/Processors.h"
#include "run/Progress.h"

namespace tarnwick::convert {

// The line rule of text/LineReader.h applied to raw blocks, each line end written as CR LF (and one
// added when the file does not end in a line end). Going line by line costs more than the copying
// itself for the short lines of most texts, so this works on whole vector loads with the masks of
// the line scanner (text/LineScanner.h) and only stops at a CR. The progress is told of every line
// end, as a line-by-line copy would. A file of `writeBehindFrom` bytes or more is written behind,
// on a thread of its own (WriteBehind): `out` is then only touched again after Finish(). By default
// that is a file of kWriteBehindFrom bytes or more, where the process may run on two processors at
// least: on one, the thread would only take turns with the one that reads. Where the machine has
// AVX2, the loads are 32 bytes wide instead of 16; `wide` false keeps to 16 (for the tests of
// both).
class CrLfCopier {
 public:
  static constexpr std::int64_t kWriteBehindFrom = run::kSecondThreadFrom;

  static std::int64_t WriteBehindFrom();

  CrLfCopier(BufferedWriter& out, run::Progress& progress, std::int64_t total,
             std::int64_t writeBehindFrom = WriteBehindFrom(), bool wide = true);

  // The next block of the file; at least LineReader::kSlack bytes after it may be read.
  void Copy(std::string_view block);
  // The first failure of a write so far; the copy can stop there.
  std::error_code Error() { return behind_ ? behind_->Error() : out_.Error(); }
  // The end of the file: everything is written, or a failure returned.
  std::error_code Finish();

 private:
  // What one block's copy keeps in locals: the compiler must assume that a store of a char
  // changes any member, and would load them again after every one.
  struct Pass {
    const char* block;
    const char* end;
    std::int64_t blockOffset;
    std::int64_t lineEndBytes;
    std::int64_t nextChange;
  };

  char* Reserve(std::size_t size) { return behind_ ? behind_->Reserve(size) : out_.Reserve(size); }
  void Commit(std::size_t size) { behind_ ? behind_->Commit(size) : out_.Commit(size); }
  bool LineEnd(Pass& pass, const char* cr);
  template <std::size_t kWidth>
  char* CrByCr(Pass& pass, const char* p, char* out, std::uint32_t crs);
  char* NarrowVectors(Pass& pass, const char*& p, const char* partEnd, char* out);
  char* WideVectors(Pass& pass, const char*& p, const char* partEnd, char* out);

  BufferedWriter& out_;
  std::unique_ptr<WriteBehind> behind_;
  run::Progress& progress_;
  const std::int64_t total_;
  const bool wide_;
  std::int64_t offset_ = 0;        // bytes of the file before the current block
  std::int64_t lineEndBytes_ = 0;  // CRs and the LFs after them, so far
  bool pendingCR_ = false;         // the last block ended in a CR; its LF may open the next one
  bool inLine_ = false;            // bytes after the last line end
};

}  // namespace tarnwick::convert
