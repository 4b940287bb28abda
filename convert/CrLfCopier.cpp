#include "convert/CrLfCopier.h"

#include <sched.h>

#include <algorithm>
#include <cstring>

#include "text/CarriageReturns.h"
#include "text/LineReader.h"

namespace tarnwick::convert {

namespace {

using text::kScanWidth;

// Blocks are taken in parts small enough that their output, twice as long at worst, fits the
// writer's buffer at once. The 64 is headroom beyond that: the vector loop may store a whole
// vector past the last byte it keeps, and the LF owed to a CR that ended the previous block is
// written before the part.
constexpr std::size_t kPart = (BufferedWriter::kCapacity - BufferedWriter::kSlack) / 2 - 64;

// A vector step reads up to kScanWidth bytes past the CR it handles, so up to 2 × kScanWidth - 1
// bytes past its own start: past the block's end, into the reader's slack. And it stores a vector
// just behind each inserted LF, so up to kScanWidth + 1 bytes past what it keeps: into the
// writer's slack.
static_assert(text::LineReader::kSlack >= kScanWidth, "loads past the block stay in the buffer");
static_assert(BufferedWriter::kSlack >= kScanWidth + 2,
              "stores past the output stay in the buffer");
static_assert(2 * kPart + 64 <= BufferedWriter::kCapacity - BufferedWriter::kSlack);

}  // namespace

std::int64_t CrLfCopier::WriteBehindFrom() {
  static const std::int64_t from = [] {
    cpu_set_t cpus;
    const bool several = sched_getaffinity(0, sizeof cpus, &cpus) != 0 || CPU_COUNT(&cpus) > 1;
    return several ? kWriteBehindFrom : INT64_MAX;
  }();
  return from;
}

CrLfCopier::CrLfCopier(BufferedWriter& out, run::Progress& progress, std::int64_t total,
                       std::int64_t writeBehindFrom)
    : out_(out), progress_(progress), total_(total) {
  if (total >= writeBehindFrom) behind_ = std::make_unique<WriteBehind>(out, 2 * kPart + 64);
}

void CrLfCopier::Copy(std::string_view block) {
  const char* p = block.data();
  const char* const end = p + block.size();
  bool lfOfPendingCR = false;
  if (pendingCR_ && p < end) {
    // The CR that ended the last block: its line end is complete either way.
    pendingCR_ = false;
    *Reserve(1) = '\n';
    Commit(1);
    if (*p == '\n') {
      ++p;
      ++lineEndBytes_;
      lfOfPendingCR = true;
    }
  }
  // Kept in locals while the bytes are copied: the compiler must assume that a store of a char
  // changes any member, and would load them again after every one.
  std::int64_t lineEndBytes = lineEndBytes_;
  std::int64_t nextChange = progress_.NextChangeAt(total_);
  const std::int64_t blockOffset = offset_;
  // At each CR: tells the progress of the line it ends, and whether an LF must be put after it.
  auto lineEnd = [&](const char* cr) {
    const std::int64_t consumed = blockOffset + (cr - block.data()) - lineEndBytes;
    if (consumed >= nextChange) {
      progress_.Percent(consumed, total_);
      nextChange = progress_.NextChangeAt(total_);
    }
    ++lineEndBytes;
    if (cr + 1 == end) {
      pendingCR_ = true;  // the next block tells whether an LF belongs to this CR
      return false;
    }
    if (cr[1] == '\n') {
      ++lineEndBytes;
      return false;
    }
    return true;
  };
  while (p < end) {
    const char* const partEnd = p + std::min<std::size_t>(kPart, static_cast<std::size_t>(end - p));
    char* const outStart = Reserve(2 * static_cast<std::size_t>(partEnd - p));
    char* out = outStart;
    // Every byte is copied; each CR not followed by an LF gets one inserted after it.
    while (static_cast<std::size_t>(partEnd - p) >= kScanWidth) {
      std::memcpy(out, p, kScanWidth);
      unsigned mask = text::CarriageReturnMask(p);
      std::size_t shift = 0;
      while (mask != 0) {
        const unsigned j = static_cast<unsigned>(__builtin_ctz(mask));
        mask &= mask - 1;
        if (!lineEnd(p + j)) continue;
        // Put the LF after the CR and the rest of the vector (and a little beyond, harmlessly)
        // one place further on.
        out[j + shift + 1] = '\n';
        std::memcpy(out + j + shift + 2, p + j + 1, kScanWidth);
        ++shift;
      }
      p += kScanWidth;
      out += kScanWidth + shift;
    }
    for (; p < partEnd; ++p) {
      *out++ = *p;
      if (*p == '\r' && lineEnd(p)) *out++ = '\n';
    }
    Commit(static_cast<std::size_t>(out - outStart));
  }
  lineEndBytes_ = lineEndBytes;
  if (!block.empty()) {
    // Whether the file so far ends inside a line: not after a CR, nor after the LF of one.
    const char last = block.back();
    if (last == '\r') {
      inLine_ = false;
    } else if (last == '\n') {
      inLine_ = !(block.size() >= 2 ? block[block.size() - 2] == '\r' : lfOfPendingCR);
    } else {
      inLine_ = true;
    }
  }
  offset_ += static_cast<std::int64_t>(block.size());
}

std::error_code CrLfCopier::Finish() {
  if (pendingCR_) {
    pendingCR_ = false;
    *Reserve(1) = '\n';
    Commit(1);
  } else if (inLine_) {
    progress_.Percent(offset_ - lineEndBytes_, total_);
    char* out = Reserve(2);
    out[0] = '\r';
    out[1] = '\n';
    Commit(2);
  }
  if (!behind_) return out_.Error();
  const std::error_code ec = behind_->Finish();
  behind_.reset();
  return ec;
}

}  // namespace tarnwick::convert
