// Counting the line ends of raw blocks in bulk: the CRs, the LFs, and the LFs that directly follow
// a CR (which end a line together with it, as text/LineReader.h says). Carried across blocks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick::text {

class LineEndCounter {
 public:
  void Scan(std::string_view block) {
    const char* p = block.data();
    const char* const end = p + block.size();
#if defined(__SSE2__)
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i lfs = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    // Its last byte set (the top one of lane 7), as a CR at the end of the previous block left it.
    __m128i lastCR = afterCR_ ? _mm_insert_epi16(zero, static_cast<short>(0xFF00), 7) : zero;
    while (end - p >= 16) {
      // A lane grows by at most 1 a round: 127 rounds fit in a byte before they are added up.
      const std::ptrdiff_t rounds = std::min<std::ptrdiff_t>((end - p) / 16, 127);
      __m128i crLanes = zero, lfLanes = zero, pairLanes = zero;
      for (std::ptrdiff_t r = 0; r < rounds; ++r, p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i cr = _mm_cmpeq_epi8(bytes, crs);
        const __m128i lf = _mm_cmpeq_epi8(bytes, lfs);
        // The CR lanes moved one byte on, the last one of the previous round in front.
        const __m128i crBefore = _mm_or_si128(_mm_slli_si128(cr, 1), _mm_srli_si128(lastCR, 15));
        crLanes = _mm_sub_epi8(crLanes, cr);
        lfLanes = _mm_sub_epi8(lfLanes, lf);
        pairLanes = _mm_sub_epi8(pairLanes, _mm_and_si128(lf, crBefore));
        lastCR = cr;
      }
      crs_ += Sum(crLanes);
      lfs_ += Sum(lfLanes);
      pairs_ += Sum(pairLanes);
    }
    afterCR_ = (_mm_movemask_epi8(lastCR) & 0x8000) != 0;
#endif
    for (; p < end; ++p) {
      crs_ += *p == '\r';
      lfs_ += *p == '\n';
      pairs_ += *p == '\n' && afterCR_;
      afterCR_ = *p == '\r';
    }
  }

  std::int64_t CarriageReturns() const { return crs_; }
  std::int64_t LineFeeds() const { return lfs_; }
  // LFs that end a line together with the CR before them.
  std::int64_t Pairs() const { return pairs_; }
  // The bytes of the line ends seen, which belong to no line.
  std::int64_t LineEndBytes() const { return crs_ + pairs_; }

 private:
#if defined(__SSE2__)
  static std::int64_t Sum(__m128i lanes) {
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
  }
#endif
  std::int64_t crs_ = 0, lfs_ = 0, pairs_ = 0;
  bool afterCR_ = false;
};

}  // namespace tarnwick::text
