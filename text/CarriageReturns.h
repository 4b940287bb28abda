// Where the CRs are, sixteen bytes at a time: the one scan for line ends that the line reader and
// the bulk CR LF copier share. Most lines are short, where a call to memchr costs more than the
// search itself.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick::text {

inline constexpr std::size_t kScanWidth = 16;

// Bit i is set when p[i] is a CR, for the kScanWidth bytes from p on (all of which must be
// readable).
inline unsigned CarriageReturnMask(const char* p) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
#else
  unsigned mask = 0;
  for (std::size_t i = 0; i < kScanWidth; ++i) mask |= static_cast<unsigned>(p[i] == '\r') << i;
  return mask;
#endif
}

// Whether this machine has the 32-byte vectors (AVX2, and POPCNT) that the fastest loops of the
// bulk copy and the report are written for; they are compiled for it alone and chosen at run time.
inline bool HasWideVectors() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
  return has;
#else
  return false;
#endif
}

// The first CR in [p, end), or end.
inline const char* FindCarriageReturn(const char* p, const char* end) {
  while (static_cast<std::size_t>(end - p) >= kScanWidth) {
    if (const unsigned mask = CarriageReturnMask(p); mask != 0) return p + __builtin_ctz(mask);
    p += kScanWidth;
  }
  while (p < end && *p != '\r') ++p;
  return p;
}

}  // namespace tarnwick::text
