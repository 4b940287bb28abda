#include "jobs/ReportCounter.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "convert/LocateCommand.h"
#include "header/LineClass.h"
#include "text/ControlBytes.h"
#include "text/LineScanner.h"
#include "text/TextCheck.h"

namespace tarnwick::jobs {

namespace {

constexpr std::string_view kStart = header::kDescriptionStart;
static_assert(convert::LocateCommand::kText.substr(0, 2) == "@L",
              "the vector loop looks for an @ with an L after it");

// Where the line of `x` begins for a counter that has been handed the bytes up to `at` and waits:
// at the CR before it, or at `at` when there is none in between.
const char* FromLineBefore(const char* at, const char* x) {
  const char* const cr = text::FindLastLineEnd(at, x);
  return cr == nullptr ? at : cr;
}

}  // namespace

// The bytes the two others wait for, looked for in the pass that counts the line ends, and the
// control bytes that tell a file that is not text.
struct ReportCounter::Lookout {
  ReportCounter& counter;

  void Byte(const char* p) {
    counter.controls_ |= !text::IsTextByte(static_cast<unsigned char>(*p));
    if (*p == '@' || *p == kStart.front()) counter.AtByte(p, p + 1);
  }

#if defined(__x86_64__) || defined(__i386__)
  [[gnu::target("avx2")]] std::uint32_t Vector(__m256i bytes, const char* p, __m256i& controls) {
    controls = _mm256_or_si256(controls, text::ControlLanes(bytes));
    // The start's last byte is read past the block for its last places, from the slack; what it
    // holds there means nothing, and AtByte() looks only at whole starts.
    const __m256i later =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + kStart.size() - 1));
    // An "@" only where an "L" or "l" follows, as in every command: an "@" that is the second
    // byte of a character is common in Japanese text. One at the block's end is in its last
    // line, which the command counter is handed anyway.
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i hits = _mm256_or_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('@')),
                         _mm256_cmpeq_epi8(_mm256_or_si256(next, _mm256_set1_epi8(0x20)),
                                           _mm256_set1_epi8('l'))),
        _mm256_and_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(kStart.front())),
                         _mm256_cmpeq_epi8(later, _mm256_set1_epi8(kStart.back()))));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(hits));
  }

  [[gnu::target("avx2")]] void Seen(__m256i controls) {
    counter.controls_ |= !_mm256_testz_si256(controls, controls);
  }
#endif

  void Found(const char* x, const char* counted) { counter.AtByte(x, counted); }
};

void ReportCounter::Scan(std::string_view block) {
  if (block.empty()) return;
  const char* const p = block.data();
  const char* const end = p + block.size();
  end_ = end;
  commandsAt_ = descriptionsAt_ = p;
  const char* const head = LineEndAfter(p);
  HandCommands(p, head);
  HandDescriptions(p, head);

  Lookout lookout{*this};
  lineEnds_.Scan(path_, block, lookout);

  // The last line, which the next block may go on with.
  if (commandsAt_ < end) HandCommands(FromLineBefore(commandsAt_, end), end);
  if (descriptionsAt_ < end) HandDescriptions(FromLineBefore(descriptionsAt_, end), end);
}

const char* ReportCounter::LineEndAfter(const char* x) const {
  const char* const cr = text::FindLineEnd(x, end_);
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
    // Only counted: the scanner takes the start line and the description from here itself.
    if (const char* const next = descriptions_.CountDescriptionAt(descriptionsAt_, x, end_)) {
      descriptionsAt_ = next;
    } else {
      HandDescriptions(FromLineBefore(descriptionsAt_, x), LineEndAfter(x));
    }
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
