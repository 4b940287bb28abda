// The control bytes no text holds (text/TextCheck.h), found a vector at a time: the one test that
// the text check and the passes that look at every byte for something else too share.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tarnwick::text {

#if defined(__SSE2__)
// All ones in each lane of `bytes` below 0x20 that is none of 07-0D, 1A, 1B.
inline __m128i ControlLanes(__m128i bytes) {
  const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
  const __m128i kept = _mm_or_si128(
      _mm_cmpeq_epi8(_mm_min_epu8(_mm_max_epu8(bytes, _mm_set1_epi8(0x07)), _mm_set1_epi8(0x0D)),
                     bytes),
      _mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x01)), _mm_set1_epi8(0x1B)));
  return _mm_andnot_si128(kept, control);
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// The same, 32 lanes at a time, for loops compiled for AVX2.
[[gnu::target("avx2")]] inline __m256i ControlLanes(__m256i bytes) {
  const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, _mm256_set1_epi8(0x1F)), bytes);
  const __m256i kept = _mm256_or_si256(
      _mm256_cmpeq_epi8(
          _mm256_min_epu8(_mm256_max_epu8(bytes, _mm256_set1_epi8(0x07)), _mm256_set1_epi8(0x0D)),
          bytes),
      _mm256_cmpeq_epi8(_mm256_or_si256(bytes, _mm256_set1_epi8(0x01)), _mm256_set1_epi8(0x1B)));
  return _mm256_andnot_si256(kept, control);
}
#endif

}  // namespace tarnwick::text
