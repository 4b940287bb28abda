#include "header/LogScanner.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "header/HeaderName.h"
#include "header/HeaderStore.h"
#include "run/Interrupt.h"
#include "text/LineEnds.h"
#include "text/LineReader.h"

namespace tarnwick::header {

namespace {

constexpr const char* kFileLine = "作成中のﾌｧｲﾙ: ";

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

// Collects a description in the store, named after the last of its lines that names a file.
class StoringSink final : public LogScanner::Sink {
 public:
  explicit StoringSink(HeaderStore& store) : store_(store) {}

  void BeginDescription() override {
    store_.BeginDescription();
    headerName_.clear();
  }
  void CollectBytes(std::string_view bytes) override {
    store_.Write(bytes);
    names_.Feed(bytes);
  }
  void EndCollectedLine() override {
    // A second "補足説明：" is an ordinary line here; the last line that names a file decides.
    store_.EndLine();
    if (auto name = names_.EndLine()) headerName_ = std::move(*name);
  }
  void EndDescription() override { store_.StoreHeaderFile(headerName_); }

 private:
  HeaderStore& store_;
  HeaderNameFinder names_;
  std::string headerName_;
};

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

void LogScanner::Scan(std::string_view block) {
  const char* p = block.data();
  const char* const end = p + block.size();
  if (pendingCR_ && p < end) {
    pendingCR_ = false;
    if (*p == '\n') ++p;
  }
  while (p < end && !stopped_) {
    if (!inLine_ && stop_ != nullptr && stop_() != 0) {
      stopped_ = true;
      break;
    }
    if (!collecting_ && !inLine_) {
      p = SkipWaitingLines(p, end);
      if (p == end) break;
    }
    p = ScanLine(p, end);
  }
}

void LogScanner::Finish() {
  if (inLine_ && !stopped_) EndLine();
}

// At a line start while waiting: passes over the whole lines of [p, end) up to the next start line
// and returns where that begins, or where the last, unfinished line of the block begins.
const char* LogScanner::SkipWaitingLines(const char* p, const char* end) {
  const void* lastCR = ::memrchr(p, '\r', static_cast<std::size_t>(end - p));
  if (lastCR == nullptr) return p;
  const char* const cr = static_cast<const char*>(lastCR);
  for (const char* from = p;;) {
    const char* found = FindStartText(from, cr);
    if (found == nullptr) break;
    // A start line is the text alone between spaces: spaces back to the line's start, spaces on
    // to its CR. A lone LF before them is a byte of the line, not its start.
    const char* lineStart = found;
    while (lineStart > p && lineStart[-1] == ' ') --lineStart;
    const bool atStart = lineStart == p || lineStart[-1] == '\r' ||
                         (lineStart[-1] == '\n' && lineStart - 1 > p && lineStart[-2] == '\r');
    const char* after = found + kStart.size();
    while (*after == ' ') ++after;  // stops at the CR at the latest
    if (atStart && *after == '\r') {
      PassOver(p, lineStart);
      return lineStart;
    }
    from = found + 1;
  }
  const char* next = cr + 1;
  if (next == end) {
    pendingCR_ = true;
  } else if (*next == '\n') {
    ++next;
  }
  PassOver(p, next);
  return next;
}

// Whole lines in which nothing can start while waiting: only the progress hears of them, and only
// where it has something to show.
void LogScanner::PassOver(const char* p, const char* end) {
  if (p == end) return;
  text::LineEndCounter lineEnds;  // [p, end) starts at a line start
  lineEnds.Scan(std::string_view(p, static_cast<std::size_t>(end - p)));
  const std::int64_t lineBytes = (end - p) - lineEnds.LineEndBytes();
  if (progress_ == nullptr || consumed_ + lineBytes < progress_->NextChangeAt(total_)) {
    consumed_ += lineBytes;
    return;
  }
  // The percent changes somewhere in here: line by line, as a line reader would.
  while (p < end) {
    const auto* cr =
        static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
    consumed_ += cr - p;
    progress_->Percent(consumed_, total_);
    p = cr + 1;
    if (p < end && *p == '\n') ++p;
  }
}

// The bytes of the current line in [p, end): up to its end, which is then told, or to the end of
// the block. Returns where the scan goes on.
const char* LogScanner::ScanLine(const char* p, const char* end) {
  const auto* cr =
      static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
  if (cr == nullptr) {
    Feed(p, end);
    inLine_ = true;
    return end;
  }
  Feed(p, cr);
  EndLine();
  p = cr + 1;
  if (p == end) {
    pendingCR_ = true;
  } else if (*p == '\n') {
    ++p;
  }
  return p;
}

void LogScanner::Feed(const char* p, const char* end) {
  consumed_ += end - p;
  if (decided_) {
    if (streaming_) sink_->CollectBytes(std::string_view(p, static_cast<std::size_t>(end - p)));
    return;
  }
  // The trimmed line's first bytes: leading spaces are only counted, and spaces after a byte of it
  // too, until a later byte shows that they are inside the line.
  for (; p < end; ++p) {
    if (*p == ' ') {
      ++(head_.empty() ? leading_ : spaces_);
      continue;
    }
    if (head_.size() + spaces_ >= kHeadBytes) return Decide(p, end);
    head_.append(spaces_, ' ');
    spaces_ = 0;
    head_ += *p;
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

void FileOpen3(run::RunContext& ctx, const std::string& path) {
  ctx.progress.BeginFile(kFileLine + path, CountLineText(ctx.state.FileCount));
  std::int64_t size = 0;
  ctx.failures.Step(ctx.fs.Size(path, size), path);

  // Collecting this log's descriptions in the log itself would empty it while it is read.
  text::FileStatus logFile, working;
  if (!ctx.fs.Status(path, logFile) &&
      !ctx.fs.Status(ctx.state.OutDirPrefix + std::string(kTemporaryName), working) &&
      logFile.SameFile(working)) {
    ctx.host.ShowMessage(text::Bracketed(path) + "\nこのファイルは作業ファイル" +
                             text::Bracketed(kTemporaryName) +
                             "と同じファイルなので、読みませんでした。",
                         run::MessageIcon::Exclamation);
    ++ctx.refused;
    ctx.progress.FinishFile();
    return;
  }

  std::error_code ec;
  auto log = ctx.fs.OpenRead(path, ec);
  if (!log) {
    // Nothing was written for this log; the run goes on with the next one.
    ctx.failures.Step(ec ? ec : std::make_error_code(std::errc::io_error), path);
    ctx.progress.FinishFile();
    return;
  }

  // One store for the whole run, so that the output directory is listed once, not once a log.
  if (!ctx.workerState) ctx.workerState = std::make_shared<HeaderStore>(ctx);
  HeaderStore& store = *std::static_pointer_cast<HeaderStore>(ctx.workerState);
  StoringSink sink(store);
  LogScanner scanner(&sink, &ctx.progress, size);
  // A signal stops the scan at the next line start, as if the log ended there; the run then stops.
  scanner.StopWhen(run::PendingInterrupt);
  text::LineReader reader(*log);
  std::string_view block;
  while (!scanner.Stopped() && reader.NextBlock(block)) scanner.Scan(block);
  // A log that cannot be read to its end ends here like a short one, except that its last line is
  // not taken for whole: a description still open is abandoned, never stored from a part of it.
  if (!reader.Error()) scanner.Finish();
  ctx.failures.Step(reader.Error(), path);
  ctx.progress.FinishFile();
  const bool unfinished = scanner.Collecting();
  if (unfinished) store.AbandonDescription();
  ctx.failures.Step(log->Close(), path);
  if (scanner.Stopped()) {
    // What was collected of an unfinished description stays where a log that ends leaves it.
    ctx.interruption =
        text::Bracketed(path) + "\n中断しました。それまでの補足説明は保存してあります。";
    if (unfinished) {
      ctx.interruption += "書きかけの補足説明は" +
                          text::Bracketed(ctx.state.OutDirPrefix + std::string(kTemporaryName)) +
                          "に残してあります。";
    }
  }
}

}  // namespace tarnwick::header
