#include "jobs/ReportCounter.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "convert/WrdFix.h"
#include "header/LineClass.h"
#include "text/CarriageReturns.h"
#include "text/ControlBytes.h"
#include "text/TextCheck.h"

namespace tarnwick::jobs {

namespace {

constexpr std::string_view kStart = header::kDescriptionStart;
static_assert(convert::LocateExchanger::kCommand.substr(0, 2) == "@L",
              "the vector loop looks for an @ with an L after it");

// Where the line of `x` begins for a counter that has been handed the bytes up to `at` and waits:
// at the CR before it, or at `at` when there is none in between.
const char* FromLineBefore(const char* at, const char* x) {
  const void* cr = ::memrchr(at, '\r', static_cast<std::size_t>(x - at));
  return cr == nullptr ? at : static_cast<const char*>(cr);
}

}  // namespace

void ReportCounter::Scan(std::string_view block) {
  if (block.empty()) return;
  const char* p = block.data();
  const char* const end = p + block.size();
  end_ = end;
  commandsAt_ = descriptionsAt_ = p;
  const char* const head = LineEndAfter(p);
  HandCommands(p, head);
  HandDescriptions(p, head);

  // The first bytes one at a time, so that the vector loop always has the byte before its own.
  const char* const first = p + std::min<std::ptrdiff_t>(end - p, 32);
  p = CountBytes(p, first);
  if (wide_) p = CountWide(p, end);
  p = CountBytes(p, end);

  // The last line, which the next block may go on with.
  if (commandsAt_ < end) HandCommands(FromLineBefore(commandsAt_, end), end);
  if (descriptionsAt_ < end) HandDescriptions(FromLineBefore(descriptionsAt_, end), end);
}

const char* ReportCounter::CountBytes(const char* p, const char* end) {
  for (; p < end; ++p) {
    crs_ += *p == '\r';
    lfs_ += *p == '\n';
    pairs_ += *p == '\n' && afterCR_;
    afterCR_ = *p == '\r';
    controls_ |= !text::IsTextByte(static_cast<unsigned char>(*p));
    if (*p == '@' || *p == kStart.front()) AtByte(p, p + 1);
  }
  return p;
}

#if defined(__x86_64__) || defined(__i386__)
bool ReportCounter::HasWideVectors() { return text::HasWideVectors(); }

// 32 bytes at a time, from `p`, which has a byte of the block before it, for as long as whole
// vectors are left. Returns where it stopped.
[[gnu::target("avx2")]] const char* ReportCounter::CountWide(const char* p, const char* end) {
  const __m256i crs = _mm256_set1_epi8('\r');
  const __m256i lfs = _mm256_set1_epi8('\n');
  const __m256i ats = _mm256_set1_epi8('@');
  const __m256i ells = _mm256_set1_epi8('l');
  const __m256i lowerCase = _mm256_set1_epi8(0x20);
  const __m256i starts = _mm256_set1_epi8(kStart.front());
  const __m256i finals = _mm256_set1_epi8(kStart.back());
  const __m256i zero = _mm256_setzero_si256();
  // Added up in 64-bit lanes: CRs, LFs, pairs.
  __m256i crSums = zero, lfSums = zero, pairSums = zero;
  __m256i controls = zero;  // lanes that held a control byte no text holds
  while (end - p >= 32) {
    // A lane grows by at most 1 a round: 127 rounds fit in a byte before they are added up. The
    // bytes found for the two others are taken up after the rounds, so that no call in the loop
    // makes the compiler keep the lanes in memory.
    const std::ptrdiff_t rounds = std::min<std::ptrdiff_t>((end - p) / 32, 127);
    const char* const from = p;
    std::uint32_t found[127];
    std::uint32_t any = 0;
    __m256i crLanes = zero, lfLanes = zero, pairLanes = zero;
    for (std::ptrdiff_t r = 0; r < rounds; ++r, p += 32) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
      const __m256i lf = _mm256_cmpeq_epi8(bytes, lfs);
      controls = _mm256_or_si256(controls, text::ControlLanes(bytes));
      crLanes = _mm256_sub_epi8(crLanes, _mm256_cmpeq_epi8(bytes, crs));
      lfLanes = _mm256_sub_epi8(lfLanes, lf);
      pairLanes = _mm256_sub_epi8(pairLanes, _mm256_and_si256(lf, _mm256_cmpeq_epi8(before, crs)));
      // The start's last byte is read past the block for its last places, from the slack; what it
      // holds there means nothing, and AtByte() looks only at whole starts.
      const __m256i later =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + kStart.size() - 1));
      // An "@" only where an "L" or "l" follows, as in every command: an "@" that is the second
      // byte of a character is common in Japanese text. One at the block's end is in its last
      // line, which the command counter is handed anyway.
      const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
      const __m256i hits = _mm256_or_si256(
          _mm256_and_si256(_mm256_cmpeq_epi8(bytes, ats),
                           _mm256_cmpeq_epi8(_mm256_or_si256(next, lowerCase), ells)),
          _mm256_and_si256(_mm256_cmpeq_epi8(bytes, starts), _mm256_cmpeq_epi8(later, finals)));
      found[r] = static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
      any |= found[r];
    }
    crSums = _mm256_add_epi64(crSums, _mm256_sad_epu8(crLanes, zero));
    lfSums = _mm256_add_epi64(lfSums, _mm256_sad_epu8(lfLanes, zero));
    pairSums = _mm256_add_epi64(pairSums, _mm256_sad_epu8(pairLanes, zero));
    if (any == 0) continue;
    for (std::ptrdiff_t r = 0; r < rounds; ++r) {
      for (std::uint32_t mask = found[r]; mask != 0; mask &= mask - 1) {
        AtByte(from + 32 * r + __builtin_ctz(mask), p);
      }
    }
  }
  alignas(32) std::int64_t sums[3][4];
  _mm256_store_si256(reinterpret_cast<__m256i*>(sums[0]), crSums);
  _mm256_store_si256(reinterpret_cast<__m256i*>(sums[1]), lfSums);
  _mm256_store_si256(reinterpret_cast<__m256i*>(sums[2]), pairSums);
  crs_ += sums[0][0] + sums[0][1] + sums[0][2] + sums[0][3];
  lfs_ += sums[1][0] + sums[1][1] + sums[1][2] + sums[1][3];
  pairs_ += sums[2][0] + sums[2][1] + sums[2][2] + sums[2][3];
  afterCR_ = p[-1] == '\r';
  controls_ |= !_mm256_testz_si256(controls, controls);
  return p;
}
#else
bool ReportCounter::HasWideVectors() { return false; }
const char* ReportCounter::CountWide(const char* p, const char*) { return p; }
#endif

const char* ReportCounter::LineEndAfter(const char* x) const {
  const char* const cr = text::FindCarriageReturn(x, end_);
  return cr == end_ ? end_ : cr + 1;
}

// A byte one of the two may wait for, found in a stretch that ends at `stretchEnd`; bytes they
// were handed already are passed over. Where there is one command there are usually more: the
// command counter is handed the rest of the stretch at once, and finds them itself.
void ReportCounter::AtByte(const char* x, const char* stretchEnd) {
  if (*x == '@') {
    if (x >= commandsAt_) {
      HandCommands(FromLineBefore(commandsAt_, x), LineEndAfter(stretchEnd - 1));
    }
  } else if (x >= descriptionsAt_ && static_cast<std::size_t>(end_ - x) >= kStart.size() &&
             std::memcmp(x, kStart.data(), kStart.size()) == 0) {
    HandDescriptions(FromLineBefore(descriptionsAt_, x), LineEndAfter(x));
  }
}

void ReportCounter::HandCommands(const char* from, const char* to) {
  commands_.Scan(std::string_view(from, static_cast<std::size_t>(to - from)));
  commandsAt_ = to;
}

// Hands [from, to) to the scanner, and then, while it is inside a description, on to its end.
void ReportCounter::HandDescriptions(const char* from, const char* to) {
  descriptions_.Scan(std::string_view(from, static_cast<std::size_t>(to - from)));
  descriptionsAt_ = to;
  if (descriptions_.Collecting() && descriptionsAt_ < end_) {
    descriptionsAt_ += descriptions_.ScanDescription(
        std::string_view(descriptionsAt_, static_cast<std::size_t>(end_ - descriptionsAt_)));
  }
}

}  // namespace tarnwick::jobs
