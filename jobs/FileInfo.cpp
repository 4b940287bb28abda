#include "jobs/FileInfo.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "header/LogScanner.h"
#include "jobs/LocateCounter.h"
#include "text/LineReader.h"

namespace tarnwick::jobs {

namespace {

// CRs, LFs, and LFs directly after a CR, counted across blocks.
class LineEndCounter {
 public:
  void Scan(std::string_view block) {
    const char* p = block.data();
    const char* const end = p + block.size();
#if defined(__SSE2__)
    const __m128i crs = _mm_set1_epi8('\r');
    const __m128i lfs = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    __m128i lastCR = afterCR_ ? _mm_insert_epi16(zero, 0xFF00, 7) : zero;
    while (end - p >= 16) {
      // Lanes count up to 127 rounds each before they are added up.
      const std::ptrdiff_t rounds = std::min<std::ptrdiff_t>((end - p) / 16, 127);
      __m128i crLanes = zero, lfLanes = zero, pairLanes = zero;
      for (std::ptrdiff_t r = 0; r < rounds; ++r, p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i cr = _mm_cmpeq_epi8(bytes, crs);
        const __m128i lf = _mm_cmpeq_epi8(bytes, lfs);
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

  std::int64_t crs_ = 0, lfs_ = 0, pairs_ = 0;

 private:
#if defined(__SSE2__)
  static std::int64_t Sum(__m128i lanes) {
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
  }
#endif
  bool afterCR_ = false;
};

}  // namespace

std::error_code SurveyFile(text::FileSystem& fs, const std::string& path, FileInfo& info) {
  info = FileInfo{};
  std::error_code ec;
  auto file = fs.OpenRead(path, ec);
  if (!file) return ec ? ec : std::make_error_code(std::errc::io_error);
  LineEndCounter lineEnds;
  LocateCounter commands;
  header::LogScanner scanner(nullptr, nullptr, 0);
  text::LineReader reader(*file);
  std::string_view block;
  while (reader.NextBlock(block)) {
    lineEnds.Scan(block);
    commands.Scan(block);
    scanner.Scan(block);
  }
  if (reader.Error()) {
    file->Close();
    return reader.Error();
  }
  scanner.Finish();
  if (auto closed = file->Close()) return closed;
  info.crlf = lineEnds.pairs_;
  info.cr = lineEnds.crs_ - lineEnds.pairs_;
  info.lf = lineEnds.lfs_ - lineEnds.pairs_;
  info.locate = commands.Count();
  info.headers = scanner.Descriptions();
  return {};
}

}  // namespace tarnwick::jobs
