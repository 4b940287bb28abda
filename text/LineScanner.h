// The one scan for line ends (the rule of text/LineReader.h): where the next CR is, or the next of
// a few other bytes a pass waits for, a vector at a time. Every pass over a file's bytes finds its
// line ends here (the line reader, the bulk CR LF copy, the report, the WRD command counter, the
// log scanner), so a change to what ends a line is made in this file alone. Most lines are short,
// where a call to memchr costs more than the search itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tarnwick::text {

// How many bytes a scan compares at once.
enum class ScanPath {
  Bytes,   // one at a time
  Narrow,  // 16 (SSE2)
  Wide,    // 32 (AVX2, and POPCNT for the loops that count bits)
};

inline constexpr std::size_t kScanWidth = 16;
inline constexpr std::size_t kWideScanWidth = 32;

namespace scan {

inline ScanPath WidestPath() {
#if defined(__x86_64__) || defined(__i386__)
  // This runs among the constructors of static objects, where the processor's features may not
  // have been read yet.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") ? ScanPath::Wide
                                                                            : ScanPath::Narrow;
#elif defined(__SSE2__)
  return ScanPath::Narrow;
#else
  return ScanPath::Bytes;
#endif
}

// Found once, as the program starts, and read without a check after that: a scan is made once a
// line. A scan that a constructor of another file's static object might make before this one is
// set would find Bytes, which every machine runs.
inline const ScanPath kMachinePath = WidestPath();

}  // namespace scan

// The widest path this machine runs; every scan takes it unless a test forces another. The loops
// for 32 bytes are compiled for AVX2 alone and only ever run where it is.
inline ScanPath MachinePath() { return scan::kMachinePath; }

// Whether this machine runs `path` (the tests force each one it does).
inline bool Runs(ScanPath path) { return path <= MachinePath(); }

namespace scan {

// Whether a scan for the line ends and `kAlso` stops at `c`.
template <char... kAlso>
constexpr bool StopsAt(char c) {
  return c == '\r' || ((c == kAlso) || ...);
}

template <char... kAlso>
inline const char* FindBytes(const char* p, const char* end) {
  while (p < end && !StopsAt<kAlso...>(*p)) ++p;
  return p;
}

#if defined(__SSE2__)
// All ones in each lane of `bytes` that a scan for the line ends and `kAlso` stops at.
template <char... kAlso>
inline __m128i StopLanes(__m128i bytes) {
  __m128i lanes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
  ((lanes = _mm_or_si128(lanes, _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kAlso)))), ...);
  return lanes;
}
#endif

// Bit i is set where p[i] stops the scan, for the kScanWidth bytes from p on (all readable).
template <char... kAlso>
inline unsigned StopMask(const char* p) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(StopLanes<kAlso...>(bytes)));
#else
  unsigned mask = 0;
  for (std::size_t i = 0; i < kScanWidth; ++i)
    mask |= static_cast<unsigned>(StopsAt<kAlso...>(p[i])) << i;
  return mask;
#endif
}

template <char... kAlso>
inline const char* FindNarrow(const char* p, const char* end) {
  while (static_cast<std::size_t>(end - p) >= kScanWidth) {
    if (const unsigned mask = StopMask<kAlso...>(p); mask != 0) return p + __builtin_ctz(mask);
    p += kScanWidth;
  }
  return FindBytes<kAlso...>(p, end);
}

#if defined(__x86_64__) || defined(__i386__)
template <char... kAlso>
[[gnu::target("avx2")]] inline __m256i StopLanes(__m256i bytes) {
  __m256i lanes = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r'));
  ((lanes = _mm256_or_si256(lanes, _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kAlso)))), ...);
  return lanes;
}

// 32 bytes a step while they last, then 16, then one by one.
template <char... kAlso>
[[gnu::target("avx2")]] const char* FindWide(const char* p, const char* end) {
  while (static_cast<std::size_t>(end - p) >= kWideScanWidth) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    if (const auto mask =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(StopLanes<kAlso...>(bytes)));
        mask != 0) {
      return p + __builtin_ctz(mask);
    }
    p += kWideScanWidth;
  }
  return FindNarrow<kAlso...>(p, end);
}
#endif

}  // namespace scan

// The first byte of [p, end) that ends a line (a CR) or is one of `kAlso`, or end; on `path`,
// which this machine must run. Bytes are bytes here: the second byte of a double-byte character
// is found as any other, and a caller that waits for a single-byte character tells it apart by
// where the characters start (neither byte of a double-byte character is ever a CR or an LF).
// Nothing at or past `end` is read.
template <char... kAlso>
inline const char* FindLineEndOr(ScanPath path, const char* p, const char* end) {
#if defined(__x86_64__) || defined(__i386__)
  if (path == ScanPath::Wide) {
    // Most lines end within their first 32 bytes: those are looked at here, where the narrow
    // steps are inlined, and only the rest of a longer line costs the call of the wide loop.
    for (int step = 0; step < 2 && static_cast<std::size_t>(end - p) >= kScanWidth; ++step) {
      if (const unsigned mask = scan::StopMask<kAlso...>(p); mask != 0) {
        return p + __builtin_ctz(mask);
      }
      p += kScanWidth;
    }
    return scan::FindWide<kAlso...>(p, end);
  }
#endif
  if (path != ScanPath::Bytes) return scan::FindNarrow<kAlso...>(p, end);
  return scan::FindBytes<kAlso...>(p, end);
}

// The same on the machine's widest path.
template <char... kAlso>
inline const char* FindLineEndOr(const char* p, const char* end) {
  return FindLineEndOr<kAlso...>(MachinePath(), p, end);
}

// The first CR of [p, end), where the line that goes on at p ends, or end.
inline const char* FindLineEnd(const char* p, const char* end) { return FindLineEndOr<>(p, end); }

// The last CR of [p, end), where the last whole line of a stretch ends, or nullptr.
inline const char* FindLastLineEnd(const char* p, const char* end) {
  return static_cast<const char*>(::memrchr(p, '\r', static_cast<std::size_t>(end - p)));
}

// The line ends of a vector, for the loops that do more with each one than find the next:
// bit i is set where p[i] is a CR, for the kScanWidth bytes from p on (all readable).
inline unsigned CarriageReturnMask(const char* p) { return scan::StopMask<>(p); }

#if defined(__x86_64__) || defined(__i386__)
// The same for the kWideScanWidth bytes from p on, in loops compiled for AVX2.
[[gnu::target("avx2")]] inline std::uint32_t WideCarriageReturnMask(const char* p) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(scan::StopLanes<>(bytes)));
}

// All ones in each lane where `first` holds a CR and `second` (the bytes one place further on)
// an LF: the CR LF pairs, which end one line together.
[[gnu::target("avx2")]] inline __m256i CrLfLanes(__m256i first, __m256i second) {
  return _mm256_and_si256(scan::StopLanes<>(first),
                          _mm256_cmpeq_epi8(second, _mm256_set1_epi8('\n')));
}

// Bit i is set where p[i] is a CR that ends its line together with the LF at p[i + 1], for the
// kWideScanWidth bytes from p on (one more readable after them).
[[gnu::target("avx2")]] inline std::uint32_t WideCrLfMask(const char* p) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(CrLfLanes(bytes, next)));
}
#endif

}  // namespace tarnwick::text
