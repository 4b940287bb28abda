// Counting the line ends of blocks that follow each other, a vector at a time: the CRs, the LFs,
// and the LFs that directly follow a CR (which end a line together with it, as text/LineReader.h
// says). The one loop that counts them, for the report and the log scanner.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "text/LineScanner.h"

namespace tarnwick::text {

class LineEndCounter {
 public:
  // What a pass that counts the line ends also looks for in the same pass over the bytes, so that
  // they are read once (the report's "@" and description starts, and the control bytes):
  //   void Byte(const char* x): looks at the byte at x, where the bytes are counted one by one;
  //   std::uint32_t Vector(__m256i bytes, const char* p, __m256i& seen): on the wide path, the 32
  //     bytes from p: a bit for each of them to be handed to Found(); it may OR lanes into `seen`;
  //   void Found(const char* x, const char* counted): a byte that Vector() marked, told once the
  //     line ends are counted up to `counted`, after x (the marks are taken up every 127 vectors,
  //     so that no call in the loop makes the compiler keep the counts in memory);
  //   void Seen(__m256i seen): what Vector() gathered in `seen` over one block.
  // Vector() and Seen() are compiled for AVX2 ([[gnu::target("avx2")]]), as the loop is.
  struct NoLookout {
    void Byte(const char*) {}
#if defined(__x86_64__) || defined(__i386__)
    [[gnu::target("avx2")]] std::uint32_t Vector(__m256i, const char*, __m256i&) { return 0; }
    [[gnu::target("avx2")]] void Seen(__m256i) {}
#endif
    void Found(const char*, const char*) {}
  };

  // The next block, on the machine's widest path.
  void Scan(std::string_view block) { Scan(MachinePath(), block); }
  void Scan(ScanPath path, std::string_view block) {
    NoLookout none;
    Scan(path, block, none);
  }
  // The next block, shown to `lookout` too; with a lookout the narrow path goes one by one.
  template <class Lookout>
  void Scan(ScanPath path, std::string_view block, Lookout& lookout);

  std::int64_t CarriageReturns() const { return crs_; }
  std::int64_t LineFeeds() const { return lfs_; }
  // LFs that end a line together with the CR before them.
  std::int64_t Pairs() const { return pairs_; }
  // The bytes of the line ends seen, which belong to no line.
  std::int64_t LineEndBytes() const { return crs_ + pairs_; }

 private:
  // A lane grows by at most 1 a vector: 127 of them fit in a byte before the lanes are added up.
  static constexpr std::ptrdiff_t kRounds = 127;

  template <class Lookout>
  const char* CountBytes(const char* p, const char* end, Lookout& lookout);
  const char* CountNarrow(const char* p, const char* end);
#if defined(__x86_64__) || defined(__i386__)
  template <class Lookout>
  [[gnu::target("avx2")]] const char* CountWide(const char* p, const char* end, Lookout& lookout);
#endif

  std::int64_t crs_ = 0, lfs_ = 0, pairs_ = 0;
  bool afterCR_ = false;  // the byte before the next one is a CR
};

template <class Lookout>
void LineEndCounter::Scan(ScanPath path, std::string_view block, Lookout& lookout) {
  if (block.empty()) return;
  const char* const end = block.data() + block.size();
  // The first byte alone, so that every vector has the byte before it in the block.
  const char* p = CountBytes(block.data(), block.data() + 1, lookout);
#if defined(__x86_64__) || defined(__i386__)
  if (path == ScanPath::Wide) p = CountWide(p, end, lookout);
#endif
  if constexpr (std::is_same_v<Lookout, NoLookout>) {
    if (path == ScanPath::Narrow) p = CountNarrow(p, end);
  }
  CountBytes(p, end, lookout);
}

template <class Lookout>
const char* LineEndCounter::CountBytes(const char* p, const char* end, Lookout& lookout) {
  for (; p < end; ++p) {
    crs_ += *p == '\r';
    lfs_ += *p == '\n';
    pairs_ += *p == '\n' && afterCR_;
    afterCR_ = *p == '\r';
    lookout.Byte(p);
  }
  return p;
}

// 16 bytes at a time from p, which has a byte of the block before it, for as long as whole vectors
// are left. Returns where it stopped.
inline const char* LineEndCounter::CountNarrow(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i lfs = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  const auto sum = [zero](__m128i lanes) -> std::int64_t {
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
  };
  while (static_cast<std::size_t>(end - p) >= kScanWidth) {
    const std::ptrdiff_t rounds =
        std::min<std::ptrdiff_t>((end - p) / static_cast<std::ptrdiff_t>(kScanWidth), kRounds);
    __m128i crLanes = zero, lfLanes = zero, pairLanes = zero;
    for (std::ptrdiff_t r = 0; r < rounds; ++r, p += kScanWidth) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
      const __m128i lf = _mm_cmpeq_epi8(bytes, lfs);
      crLanes = _mm_sub_epi8(crLanes, _mm_cmpeq_epi8(bytes, crs));
      lfLanes = _mm_sub_epi8(lfLanes, lf);
      pairLanes = _mm_sub_epi8(pairLanes, _mm_and_si128(lf, _mm_cmpeq_epi8(before, crs)));
    }
    crs_ += sum(crLanes);
    lfs_ += sum(lfLanes);
    pairs_ += sum(pairLanes);
    afterCR_ = p[-1] == '\r';
  }
#endif
  return p;
}

#if defined(__x86_64__) || defined(__i386__)
// 32 bytes at a time from p, which has a byte of the block before it, for as long as whole vectors
// are left. Returns where it stopped.
template <class Lookout>
[[gnu::target("avx2")]] const char* LineEndCounter::CountWide(const char* p, const char* end,
                                                              Lookout& lookout) {
  const __m256i crs = _mm256_set1_epi8('\r');
  const __m256i lfs = _mm256_set1_epi8('\n');
  const __m256i zero = _mm256_setzero_si256();
  // Added up in 64-bit lanes: CRs, LFs, pairs.
  __m256i crSums = zero, lfSums = zero, pairSums = zero;
  __m256i seen = zero;
  while (static_cast<std::size_t>(end - p) >= kWideScanWidth) {
    const std::ptrdiff_t rounds =
        std::min<std::ptrdiff_t>((end - p) / static_cast<std::ptrdiff_t>(kWideScanWidth), kRounds);
    const char* const from = p;
    std::uint32_t found[kRounds];
    std::uint32_t any = 0;
    __m256i crLanes = zero, lfLanes = zero, pairLanes = zero;
    for (std::ptrdiff_t r = 0; r < rounds; ++r, p += kWideScanWidth) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1));
      crLanes = _mm256_sub_epi8(crLanes, _mm256_cmpeq_epi8(bytes, crs));
      lfLanes = _mm256_sub_epi8(lfLanes, _mm256_cmpeq_epi8(bytes, lfs));
      pairLanes = _mm256_sub_epi8(pairLanes, CrLfLanes(before, bytes));
      found[r] = lookout.Vector(bytes, p, seen);
      any |= found[r];
    }
    crSums = _mm256_add_epi64(crSums, _mm256_sad_epu8(crLanes, zero));
    lfSums = _mm256_add_epi64(lfSums, _mm256_sad_epu8(lfLanes, zero));
    pairSums = _mm256_add_epi64(pairSums, _mm256_sad_epu8(pairLanes, zero));
    if (any == 0) continue;
    for (std::ptrdiff_t r = 0; r < rounds; ++r) {
      for (std::uint32_t mask = found[r]; mask != 0; mask &= mask - 1) {
        lookout.Found(from + static_cast<std::ptrdiff_t>(kWideScanWidth) * r + __builtin_ctz(mask),
                      p);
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
  lookout.Seen(seen);
  return p;
}
#endif

}  // namespace tarnwick::text
