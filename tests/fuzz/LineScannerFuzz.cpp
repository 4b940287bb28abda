// The line scanner on every path this machine runs, forced, against a plain loop over the bytes:
// where each scan stops (for the line ends alone and with the bytes the WRD command count waits
// for), the last line end, the masks of every vector, and the line ends counted in blocks cut
// anywhere. The text lies in a buffer of exactly its size, so that a read past it trips the
// sanitizer.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Require.h"
#include "text/LineEndCounter.h"
#include "text/LineScanner.h"

namespace tarnwick::fuzz {
namespace {

template <char... kAlso>
const char* ModelFind(const char* p, const char* end) {
  for (; p < end; ++p) {
    if (*p == '\r' || ((*p == kAlso) || ...)) return p;
  }
  return end;
}

template <char... kAlso>
void CheckStops(text::ScanPath path, const char* begin, const char* end) {
  for (const char* p = begin; p <= end; ++p) {
    const char* const found = text::FindLineEndOr<kAlso...>(path, p, end);
    Require(found == ModelFind<kAlso...>(p, end), "the scan stops at the first byte it looks for");
    if (found == end) break;
    p = found;  // the next scan starts after it
  }
}

void CheckCounts(text::ScanPath path, const std::string& text,
                 const std::vector<std::size_t>& cuts) {
  std::int64_t crs = 0, lfs = 0, pairs = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    crs += text[i] == '\r';
    lfs += text[i] == '\n';
    pairs += text[i] == '\n' && i > 0 && text[i - 1] == '\r';
  }
  text::LineEndCounter counter;
  std::size_t from = 0;
  for (std::size_t k = 0; k <= cuts.size(); ++k) {
    const std::size_t to = k < cuts.size() ? cuts[k] : text.size();
    const std::size_t size = to - from;
    const std::unique_ptr<char[]> block(new char[size]);
    std::memcpy(block.get(), text.data() + from, size);
    counter.Scan(path, std::string_view(block.get(), size));
    from = to;
  }
  Require(
      counter.CarriageReturns() == crs && counter.LineFeeds() == lfs && counter.Pairs() == pairs,
      "the counts are those of the bytes one by one");
}

}  // namespace
}  // namespace tarnwick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnwick;
  using text::ScanPath;
  FuzzedDataProvider provider(data, size);
  std::vector<std::size_t> cuts;
  const std::size_t cutCount = provider.ConsumeIntegralInRange<std::size_t>(0, 8);
  for (std::size_t i = 0; i < cutCount; ++i)
    cuts.push_back(provider.ConsumeIntegral<std::uint16_t>());
  const std::string text = provider.ConsumeRemainingBytesAsString();
  for (std::size_t& cut : cuts) cut = text.empty() ? 0 : cut % (text.size() + 1);
  std::sort(cuts.begin(), cuts.end());

  const std::unique_ptr<char[]> bytes(new char[text.size()]);
  std::memcpy(bytes.get(), text.data(), text.size());
  const char* const begin = bytes.get();
  const char* const end = begin + text.size();

  const char* last = nullptr;
  for (const char* p = begin; p < end; ++p) {
    if (*p == '\r') last = p;
  }
  fuzz::Require(text::FindLastLineEnd(begin, end) == last, "the last line end is the last CR");

  for (const ScanPath path : {ScanPath::Bytes, ScanPath::Narrow, ScanPath::Wide}) {
    if (!text::Runs(path)) continue;
    fuzz::CheckStops<>(path, begin, end);
    fuzz::CheckStops<',', ')'>(path, begin, end);
    fuzz::CheckStops<')', '@'>(path, begin, end);
    fuzz::CheckCounts(path, text, cuts);
  }

  for (std::size_t at = 0; at + text::kScanWidth <= text.size(); ++at) {
    unsigned crs = 0;
    for (std::size_t i = 0; i < text::kScanWidth; ++i) crs |= unsigned{begin[at + i] == '\r'} << i;
    fuzz::Require(text::CarriageReturnMask(begin + at) == crs, "a bit for each CR of a vector");
  }
#if defined(__x86_64__) || defined(__i386__)
  if (text::Runs(ScanPath::Wide)) {
    for (std::size_t at = 0; at + text::kWideScanWidth + 1 <= text.size(); ++at) {
      std::uint32_t crs = 0, pairs = 0;
      for (std::size_t i = 0; i < text::kWideScanWidth; ++i) {
        const bool cr = begin[at + i] == '\r';
        crs |= std::uint32_t{cr} << i;
        pairs |= std::uint32_t{cr && begin[at + i + 1] == '\n'} << i;
      }
      fuzz::Require(text::WideCarriageReturnMask(begin + at) == crs,
                    "a bit for each CR of a wide vector");
      fuzz::Require(text::WideCrLfMask(begin + at) == pairs,
                    "a bit for each CR with its LF after it");
    }
  }
#endif
  return 0;
}
