#include "convert/CrLfCopier.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "run/Processors.h"
#include "text/LineReader.h"
#include "text/LineScanner.h"

namespace tarnwick::convert {

namespace {

using text::kScanWidth;

// The widest vector step: 32 bytes, with AVX2.
constexpr std::size_t kWideWidth = text::kWideScanWidth;

// Blocks are taken in parts small enough that their output, twice as long at worst, fits the
// writer's buffer at once. The 64 is headroom beyond that: the vector loop may store a whole
// vector past the last byte it keeps, and the LF owed to a CR that ended the previous block is
// written before the part.
constexpr std::size_t kPart = (BufferedWriter::kCapacity - BufferedWriter::kSlack) / 2 - 64;

// A vector step of width W only runs where the block has a byte after the vector, whose LF may
// belong to the vector's last CR; it reads up to W bytes past the CR it handles, so up to 2 W - 1
// bytes past its own start: up to W - 1 past the block's end, into the reader's slack. And it
// stores a vector just behind each inserted LF, up to W bytes past what it keeps: into the
// writer's slack.
static_assert(text::LineReader::kSlack >= kWideWidth, "loads past the block stay in the buffer");
static_assert(BufferedWriter::kSlack >= kWideWidth + 2,
              "stores past the output stay in the buffer");
static_assert(2 * kPart + 64 <= BufferedWriter::kCapacity - BufferedWriter::kSlack);

}  // namespace

std::int64_t CrLfCopier::WriteBehindFrom() {
  return run::SeveralProcessors() ? kWriteBehindFrom : INT64_MAX;
}

CrLfCopier::CrLfCopier(BufferedWriter& out, run::Progress& progress, std::int64_t total,
                       std::int64_t writeBehindFrom, bool wide)
    : out_(out),
      progress_(progress),
      total_(total),
      wide_(wide && text::Runs(text::ScanPath::Wide)) {
  if (total >= writeBehindFrom) behind_ = std::make_unique<WriteBehind>(out, 2 * kPart + 64);
}

// At a CR: tells the progress of the line it ends, and whether an LF must be put after it.
inline bool CrLfCopier::LineEnd(Pass& pass, const char* cr) {
  const std::int64_t consumed = pass.blockOffset + (cr - pass.block) - pass.lineEndBytes;
  if (consumed >= pass.nextChange) {
    progress_.Percent(consumed, total_);
    pass.nextChange = progress_.NextChangeAt(total_);
  }
  ++pass.lineEndBytes;
  if (cr + 1 == pass.end) {
    pendingCR_ = true;  // the next block tells whether an LF belongs to this CR
    return false;
  }
  if (cr[1] == '\n') {
    ++pass.lineEndBytes;
    return false;
  }
  return true;
}

// The kWidth bytes from p, whose CRs are the bits of `crs`, copied to `out` one line end at a
// time, as LineEnd() tells each of them; returns the end of what was written.
template <std::size_t kWidth>
inline char* CrLfCopier::CrByCr(Pass& pass, const char* p, char* out, std::uint32_t crs) {
  std::memcpy(out, p, kWidth);
  std::size_t shift = 0;
  for (; crs != 0; crs &= crs - 1) {
    const unsigned j = static_cast<unsigned>(__builtin_ctz(crs));
    if (!LineEnd(pass, p + j)) continue;
    // Put the LF after the CR and the rest of the vector (and a little beyond, harmlessly) one
    // place further on.
    out[j + shift + 1] = '\n';
    std::memcpy(out + j + shift + 2, p + j + 1, kWidth);
    ++shift;
  }
  return out + kWidth + shift;
}

// The vector steps of kScanWidth bytes over [p, partEnd), for as long as whole ones are left; p is
// left where they stop. Every byte is copied; each CR not followed by an LF gets one inserted after
// it.
char* CrLfCopier::NarrowVectors(Pass& pass, const char*& p, const char* partEnd, char* out) {
  while (static_cast<std::size_t>(partEnd - p) >= kScanWidth) {
    out = CrByCr<kScanWidth>(pass, p, out, text::CarriageReturnMask(p));
    p += kScanWidth;
  }
  return out;
}

#if defined(__x86_64__) || defined(__i386__)

namespace {

// For each set of places in 8 bytes that get an LF after them (bit i: after byte i): the byte
// shuffle that spreads the 8 bytes out and puts the LF, kept in byte 15 of the source, into each
// gap.
struct Spreads {
  alignas(16) unsigned char control[256][16];
  unsigned char length[256];  // 8 + the LFs
};

constexpr Spreads MakeSpreads() {
  Spreads spreads{};
  for (unsigned gaps = 0; gaps < 256; ++gaps) {
    unsigned at = 0;
    for (unsigned i = 0; i < 8; ++i) {
      spreads.control[gaps][at++] = static_cast<unsigned char>(i);
      if ((gaps >> i & 1) != 0) spreads.control[gaps][at++] = 15;
    }
    spreads.length[gaps] = static_cast<unsigned char>(at);
    while (at < 16) spreads.control[gaps][at++] = 0x80;  // zero; written over by what follows
  }
  return spreads;
}

constexpr Spreads kSpreads = MakeSpreads();

}  // namespace

// 32 bytes a step, without a branch for the CRs in it: each of its four 8-byte pieces is spread
// out by one byte shuffle that inserts the LFs. Only a step whose line ends may reach the
// progress's next change goes CR by CR instead. A step only runs where the block has a byte after
// it, which tells whether its last CR has its LF.
[[gnu::target("avx2,popcnt")]] char* CrLfCopier::WideVectors(Pass& pass, const char*& from,
                                                             const char* partEnd, char* out) {
  const __m128i lfInLast = _mm_insert_epi8(_mm_setzero_si128(), '\n', 15);
  // In locals: every store of a byte could otherwise change them, as far as the compiler knows.
  const char* p = from;
  const char* const block = pass.block;
  // Whole steps that leave a byte of the block after them.
  const char* const last = std::min(partEnd, pass.end - 1);
  const char* const stop = p + (last > p ? (last - p) / kWideWidth * kWideWidth : 0);
  std::int64_t lineEndBytes = pass.lineEndBytes;
  // A line end at q gets to the progress's next change when q - block - lineEndBytes reaches it.
  std::int64_t change = pass.nextChange - pass.blockOffset;
  for (; p < stop; p += kWideWidth) {
    const std::uint32_t crs = text::WideCarriageReturnMask(p);
    if (crs != 0 && (p + kWideWidth - block) - lineEndBytes >= change) [[unlikely]] {
      // At most a hundred times a file: the progress is told at its line end, as it comes.
      pass.lineEndBytes = lineEndBytes;
      out = CrByCr<kWideWidth>(pass, p, out, crs);
      lineEndBytes = pass.lineEndBytes;
      change = pass.nextChange - pass.blockOffset;
      continue;
    }
    const std::uint32_t pairs = text::WideCrLfMask(p);
    lineEndBytes += _mm_popcnt_u32(crs) + _mm_popcnt_u32(pairs);
    const std::uint32_t bare = crs & ~pairs;
    for (int piece = 0; piece < 4; ++piece) {
      const unsigned gaps = bare >> (8 * piece) & 0xFF;
      const __m128i source =
          _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * piece)), lfInLast);
      const __m128i control =
          _mm_load_si128(reinterpret_cast<const __m128i*>(kSpreads.control[gaps]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(source, control));
      out += kSpreads.length[gaps];
    }
  }
  pass.lineEndBytes = lineEndBytes;
  from = p;
  return out;
}
#else
char* CrLfCopier::WideVectors(Pass&, const char*&, const char*, char* out) { return out; }
#endif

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
  Pass pass{block.data(), end, offset_, lineEndBytes_, progress_.NextChangeAt(total_)};
  while (p < end) {
    const char* const partEnd = p + std::min<std::size_t>(kPart, static_cast<std::size_t>(end - p));
    char* const outStart = Reserve(2 * static_cast<std::size_t>(partEnd - p));
    char* out = wide_ ? WideVectors(pass, p, partEnd, outStart) : outStart;
    out = NarrowVectors(pass, p, partEnd, out);
    for (; p < partEnd; ++p) {
      *out++ = *p;
      if (*p == '\r' && LineEnd(pass, p)) *out++ = '\n';
    }
    Commit(static_cast<std::size_t>(out - outStart));
  }
  lineEndBytes_ = pass.lineEndBytes;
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
