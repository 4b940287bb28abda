#include "header/LogScanner.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/LineEndCounter.h"
#include "text/LineScanner.h"

namespace tarnwick::header {

namespace {

// A trimmed line longer than every prompt can only be a page prompt, which is told by its first
// bytes, or an ordinary line.
constexpr std::size_t kHeadBytes = [] {
  std::size_t longest = std::max(
      {kPageNumberPrompt.size(), kPageMark.size(), kMorePrompt.size(), kDescriptionStart.size()});
  for (const std::string_view prompt : kDescriptionEnds) longest = std::max(longest, prompt.size());
  return longest;
}();

constexpr std::string_view kStart = kDescriptionStart;

// The first occurrence of the start text that lies wholly in [p, end), or nullptr. The first and
// the last byte of the text are compared 16 places at a time; only where both agree are the
// others.
const char* FindStartText(const char* p, const char* end) {
  if (end - p < static_cast<std::ptrdiff_t>(kStart.size())) return nullptr;
  const char* const last = end - kStart.size();  // the last place the text can start
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(kStart.front());
  const __m128i final = _mm_set1_epi8(kStart.back());
  while (last - p >= 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kStart.size() - 1));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
    while (mask != 0) {
      const char* candidate = p + __builtin_ctz(mask);
      if (std::memcmp(candidate, kStart.data(), kStart.size()) == 0) return candidate;
      mask &= mask - 1;
    }
    p += 16;
  }
#endif
  for (; p <= last; ++p) {
    if (*p == kStart.front() && std::memcmp(p, kStart.data(), kStart.size()) == 0) return p;
  }
  return nullptr;
}

// Every end prompt ends in one of these bytes, a ")" or the second byte of "－".
constexpr std::string_view kEndPromptLastBytes = ")|";
static_assert([] {
  for (const std::string_view prompt : kDescriptionEnds) {
    if (kEndPromptLastBytes.find(prompt.back()) == std::string_view::npos) return false;
  }
  return true;
}());

// A start line found by its text: where the line begins, and the CR that ends it.
struct StartLine {
  const char* begin = nullptr;
  const char* cr = nullptr;  // nullptr: the text at hand is no start line
};

// The start line of the start text at `found`, in a stretch [p, end) that begins at a line start.
// A start line is the text alone between spaces: spaces back to the line's start, spaces on to its
// CR. A lone LF before them is a byte of the line, not its start; a line that goes on past `end`
// is none here.
StartLine StartLineAt(const char* p, const char* found, const char* end) {
  StartLine line{found, found + kStart.size()};
  while (line.begin > p && line.begin[-1] == ' ') --line.begin;
  while (line.cr < end && *line.cr == ' ') ++line.cr;
  const char* const b = line.begin;
  const bool atStart = b == p || b[-1] == '\r' || (b[-1] == '\n' && b - 1 > p && b[-2] == '\r');
  if (!atStart || line.cr == end || *line.cr != '\r') line.cr = nullptr;
  return line;
}

#if defined(__x86_64__) || defined(__i386__)
// FindEndPromptLastByte() 32 bytes a step, for as long as they last: the first such byte, or where
// the steps stopped.
[[gnu::target("avx2")]] const char* FindEndPromptLastByteWide(const char* p, const char* end) {
  static_assert(kEndPromptLastBytes.size() == 2);
  const __m256i first = _mm256_set1_epi8(kEndPromptLastBytes[0]);
  const __m256i second = _mm256_set1_epi8(kEndPromptLastBytes[1]);
  const __m256i space = _mm256_set1_epi8(' ');
  const __m256i cr = _mm256_set1_epi8('\r');
  for (; end - p > 32; p += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(bytes, first), _mm256_cmpeq_epi8(bytes, second)),
        _mm256_or_si256(_mm256_cmpeq_epi8(next, space), _mm256_cmpeq_epi8(next, cr)))));
    if (mask != 0) return p + __builtin_ctz(mask);
  }
  return p;
}
#endif

// The first byte of [p, end) that can be the last byte of an end prompt, or end. Where the byte
// after it is in the block too, it is one only with a space or a CR there: the "－" inside a line
// is passed over. Only the report looks for these bytes, and it counts a machine without AVX2 byte
// by byte anyway: the vector steps are written for AVX2 alone.
const char* FindEndPromptLastByte(const char* p, const char* end) {
#if defined(__x86_64__) || defined(__i386__)
  if (text::MachinePath() == text::ScanPath::Wide) p = FindEndPromptLastByteWide(p, end);
#endif
  for (; p < end; ++p) {
    if (*p == kEndPromptLastBytes[0] || *p == kEndPromptLastBytes[1]) return p;
  }
  return end;
}

// `count` spaces for the sink, however many.
void CollectSpaces(LogScanner::Sink& sink, std::size_t count) {
  static const std::string kSpaces(4096, ' ');
  for (; count > kSpaces.size(); count -= kSpaces.size()) sink.CollectBytes(kSpaces);
  if (count > 0) sink.CollectBytes(std::string_view(kSpaces).substr(0, count));
}

}  // namespace

LogScanner::LogScanner(Sink* sink, run::Progress* progress, std::int64_t total)
    : sink_(sink), progress_(progress), total_(total) {
  head_.reserve(kHeadBytes);
}

void LogScanner::Scan(std::string_view block) { ScanUntil(block, false); }

std::size_t LogScanner::ScanDescription(std::string_view block) { return ScanUntil(block, true); }

// The scan of Scan() and ScanDescription(); with `descriptionOnly`, it ends where a description
// does. Returns how many bytes were taken.
std::size_t LogScanner::ScanUntil(std::string_view block, bool descriptionOnly) {
  const char* const end = block.data() + block.size();
  const char* p = SkipPendingLineFeed(block.data(), end);
  countOnly_ = sink_ == nullptr && progress_ == nullptr && stop_ == nullptr;
  while (p < end && !stopped_ && (collecting_ || !descriptionOnly)) {
    if (!inLine_ && stop_ != nullptr && stop_() != 0) {
      stopped_ = true;
      break;
    }
    if (!inLine_ && !collecting_) {
      p = SkipWaitingLines(p, end);
      if (p == end || collecting_) continue;
    } else if (!inLine_ && countOnly_) {
      p = SkipDescriptionLines(p, end);
      if (p == end || !collecting_) continue;
    }
    p = ScanLine(p, end);
  }
  return static_cast<std::size_t>(p - block.data());
}

// At a line start inside a description, where only the count is asked for: passes over the whole
// lines of [p, end) that cannot end it, and over the one that ends it, if any. Returns where the
// scan goes on: after that line's end, or where the last, unfinished line of the block begins.
// Only a line whose last byte before its trailing spaces ends an end prompt can end it, so the
// search goes for those bytes, not for every CR: the lines of a description are short, and a call
// to find each one's end costs more than the line.
const char* LogScanner::SkipDescriptionLines(const char* p, const char* end) {
  for (const char* from = p;;) {
    const char* const x = FindEndPromptLastByte(from, end);
    if (x == end) break;
    const char* cr = x + 1;
    while (cr < end && *cr == ' ') ++cr;
    if (cr == end) break;  // the line goes on in the next block
    if (*cr != '\r') {
      from = cr;
      continue;
    }
    // The line's start: after the CR before it, and the LF that belongs to that, or at p.
    const char* const before = text::FindLastLineEnd(p, x);
    const char* const line = before == nullptr ? p : before + (before[1] == '\n' ? 2 : 1);
    if (ClassifyLine(std::string_view(line, static_cast<std::size_t>(cr - line))) ==
        LineClass::DescriptionEnd) {
      collecting_ = false;
      ++descriptions_;
      return AfterLineEnd(cr, end);
    }
    from = cr + 1;
  }
  const char* const cr = text::FindLastLineEnd(p, end);
  return cr == nullptr ? p : AfterLineEnd(cr, end);
}

const char* LogScanner::CountDescriptionAt(const char* at, const char* x, const char* end) {
  if (sink_ != nullptr || progress_ != nullptr || stop_ != nullptr || inLine_ || collecting_ ||
      stopped_) {
    return nullptr;
  }
  if (static_cast<std::size_t>(end - x) < kStart.size()) return at;
  at = SkipPendingLineFeed(at, end);
  const StartLine line = StartLineAt(at, x, end);
  if (line.cr == nullptr || std::memcmp(x, kStart.data(), kStart.size()) != 0) return at;
  collecting_ = true;
  return SkipDescriptionLines(AfterLineEnd(line.cr, end), end);
}

// Past the LF at p that belongs to a CR at the end of the bytes handed before.
const char* LogScanner::SkipPendingLineFeed(const char* p, const char* end) {
  if (pendingCR_ && p < end) {
    pendingCR_ = false;
    if (*p == '\n') ++p;
  }
  return p;
}

// Where the next line starts after the CR at `cr`: past an LF that belongs to it, which the next
// block may bring.
const char* LogScanner::AfterLineEnd(const char* cr, const char* end) {
  const char* next = cr + 1;
  if (next == end) {
    pendingCR_ = true;
  } else if (*next == '\n') {
    ++next;
  }
  return next;
}

void LogScanner::Finish() {
  if (inLine_ && !stopped_) EndLine();
}

// At a line start while waiting: passes over the whole lines of [p, end) up to the next start line
// and returns where that begins, or where the last, unfinished line of the block begins. Where
// only the count is asked for, it passes over the start line too.
const char* LogScanner::SkipWaitingLines(const char* p, const char* end) {
  const char* const cr = text::FindLastLineEnd(p, end);
  if (cr == nullptr) return p;
  for (const char* from = p;;) {
    const char* found = FindStartText(from, cr);
    if (found == nullptr) break;
    if (const StartLine line = StartLineAt(p, found, end); line.cr != nullptr) {
      PassOver(p, line.begin);
      if (!countOnly_) return line.begin;
      // Nothing but the count is asked for: the line need not be classified again.
      collecting_ = true;
      return AfterLineEnd(line.cr, end);
    }
    from = found + 1;
  }
  const char* const next = AfterLineEnd(cr, end);
  PassOver(p, next);
  return next;
}

// Whole lines in which nothing can start while waiting: only the progress hears of them, and only
// where it has something to show. The bytes consumed are counted for it alone.
void LogScanner::PassOver(const char* p, const char* end) {
  if (p == end || progress_ == nullptr) return;
  text::LineEndCounter lineEnds;  // [p, end) starts at a line start
  lineEnds.Scan(std::string_view(p, static_cast<std::size_t>(end - p)));
  const std::int64_t lineBytes = (end - p) - lineEnds.LineEndBytes();
  if (consumed_ + lineBytes < progress_->NextChangeAt(total_)) {
    consumed_ += lineBytes;
    return;
  }
  // The percent changes somewhere in here: line by line, as a line reader would.
  while (p < end) {
    const char* const cr = text::FindLineEnd(p, end);
    consumed_ += cr - p;
    progress_->Percent(consumed_, total_);
    p = cr + 1;
    if (p < end && *p == '\n') ++p;
  }
}

// The bytes of the current line in [p, end): up to its end, which is then told, or to the end of
// the block. Returns where the scan goes on.
const char* LogScanner::ScanLine(const char* p, const char* end) {
  const char* const cr = text::FindLineEnd(p, end);
  if (cr == end) {
    Feed(p, end);
    inLine_ = true;
    return end;
  }
  Feed(p, cr);
  EndLine();
  return AfterLineEnd(cr, end);
}

void LogScanner::Feed(const char* p, const char* end) {
  consumed_ += end - p;
  if (decided_) {
    if (streaming_) sink_->CollectBytes(std::string_view(p, static_cast<std::size_t>(end - p)));
    return;
  }
  // The trimmed line's first bytes: leading spaces are only counted, and spaces after a byte of it
  // too, until a later byte shows that they are inside the line.
  // Taken a run of bytes at a time: most lines of a log are not much longer than that head, and
  // a description is followed line by line.
  while (p < end) {
    if (*p == ' ') {
      const char* const spaces = p;
      while (p < end && *p == ' ') ++p;
      (head_.empty() ? leading_ : spaces_) += static_cast<std::size_t>(p - spaces);
      continue;
    }
    if (head_.size() + spaces_ >= kHeadBytes) return Decide(p, end);
    head_.append(spaces_, ' ');
    spaces_ = 0;
    // Room for one byte at least, as the head with its spaces was shorter than kHeadBytes.
    const char* const stop =
        p + std::min(kHeadBytes - head_.size(), static_cast<std::size_t>(end - p));
    const char* const bytes = p;
    while (p < stop && *p != ' ') ++p;
    head_.append(bytes, static_cast<std::size_t>(p - bytes));
  }
}

// The trimmed line goes on beyond the length of every prompt with the byte at `p`: it is a page
// prompt or an ordinary line, and a line being collected goes to the sink from here on.
void LogScanner::Decide(const char* p, const char* end) {
  std::string first = head_;
  first.append(std::min(spaces_, kMorePrompt.size()), ' ');
  first += *p;
  decided_ = true;
  pageLine_ = first.starts_with(kPageMark) || first.starts_with(kMorePrompt);
  if (pageLine_ || !collecting_ || sink_ == nullptr) return;
  streaming_ = true;
  CollectHeld();
  sink_->CollectBytes(std::string_view(p, static_cast<std::size_t>(end - p)));
}

// The line as read so far, from what was kept of it.
void LogScanner::CollectHeld() {
  CollectSpaces(*sink_, leading_);
  sink_->CollectBytes(head_);
  CollectSpaces(*sink_, spaces_);
}

void LogScanner::EndLine() {
  LineClass kind = ClassifyTrimmed(head_);
  if (decided_) kind = pageLine_ ? LineClass::PagePrompt : LineClass::Ordinary;
  if (kind != LineClass::PagePrompt) {
    if (!collecting_) {
      if (kind == LineClass::DescriptionStart) {
        collecting_ = true;
        if (sink_ != nullptr) sink_->BeginDescription();
      }
    } else if (kind == LineClass::DescriptionEnd) {
      collecting_ = false;
      ++descriptions_;
      if (sink_ != nullptr) sink_->EndDescription();
    } else if (sink_ != nullptr) {
      if (!streaming_) CollectHeld();
      sink_->EndCollectedLine();
    }
  }
  leading_ = 0;
  head_.clear();
  spaces_ = 0;
  decided_ = pageLine_ = streaming_ = false;
  inLine_ = false;
  if (progress_ != nullptr) progress_->Percent(consumed_, total_);
}

}  // namespace tarnwick::header
