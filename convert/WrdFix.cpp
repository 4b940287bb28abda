/*
 * Runs the streaming LOCATE exchange either over one line in memory or over a whole file. For a
 * file, pieces from the line reader go through a single LocateExchanger into the buffered writer,
 * and the same reader serves a second read of arguments too long to hold. The exchanger's running
 * count drives the progress line, the reported number and the decision whether the file changed.
 */
#include "convert/WrdFix.h"

#include "convert/Rewrite.h"

namespace tarnwick::convert {

namespace {

struct StringSink {
  std::string& text;
  void Write(std::string_view bytes) { text.append(bytes); }
};

// A line in memory is its own source.
class StringSource final : public LineSource {
 public:
  explicit StringSource(std::string_view line) : line_(line) {}
  std::error_code ReadAt(std::int64_t offset, char* buffer, std::size_t size) override {
    line_.copy(buffer, size, static_cast<std::size_t>(offset));
    return {};
  }

 private:
  std::string_view line_;
};

// The original file, read again where an argument was too long to hold.
class ReaderSource final : public LineSource {
 public:
  text::LineReader* reader = nullptr;
  std::error_code ReadAt(std::int64_t offset, char* buffer, std::size_t size) override {
    while (size > 0) {
      std::error_code ec;
      const std::size_t n = reader->ReadAt(offset, buffer, size, ec);
      if (ec) return ec;
      // Shorter now than when it was read: someone else is changing the file.
      if (n == 0) return std::make_error_code(std::errc::io_error);
      offset += static_cast<std::int64_t>(n);
      buffer += n;
      size -= n;
    }
    return {};
  }
};

}  // namespace

// "@LOCATE(1,@LOCATE(2,3)" becomes "@LOCATE(@LOCATE(3;1;2)" and returns 2. `line` must not view
// `out`, which is cleared before the line is read.
std::int64_t ExchangeLocate(std::string_view line, std::string& out,
                            const std::function<void()>& onExchange) {
  out.clear();
  StringSource source(line);
  LocateExchanger exchanger(source, onExchange);
  StringSink sink{out};
  exchanger.Feed(line, 0, sink);
  exchanger.EndLine(sink);
  return exchanger.Exchanges();
}

WrdFixWork MakeWrdFixWork(run::RunContext& ctx, std::int64_t size) {
  struct State {
    ReaderSource source;
    std::unique_ptr<LocateExchanger> exchanger;
  };
  auto state = std::make_shared<State>();
  // The callback holds a raw pointer because the state owns the exchanger, which owns the
  // callback: a shared_ptr here would be a cycle that never frees.
  state->exchanger = std::make_unique<LocateExchanger>(state->source, [&ctx, raw = state.get()] {
    ctx.progress.CountLine(ctx.CountLineText(raw->exchanger->Exchanges()));
  });
  WrdFixWork fix;
  // `ctx` is held by reference and must outlive the returned work.
  fix.work = [&ctx, size, state](text::LineReader& in, BufferedWriter& out,
                                 bool& changed) -> std::error_code {
    LocateExchanger& exchanger = *state->exchanger;
    state->source.reader = &in;
    std::int64_t consumed = 0;
    text::LineReader::Piece piece;
    while (in.NextPiece(piece)) {
      consumed += static_cast<std::int64_t>(piece.bytes.size());
      if (!piece.bytes.empty()) exchanger.Feed(piece.bytes, in.OffsetOf(piece.bytes), out);
      if (piece.endsLine) {
        // Must precede the line break: for "@LOCATE(3,5" without a ")", the "3,5" is still
        // unwritten until here.
        exchanger.EndLine(out);
        out.Write("\r\n");
        ctx.progress.Percent(consumed, size);
      }
      if (exchanger.Error()) return exchanger.Error();
      if (out.Error()) return out.Error();
    }
    // Only exchanges count, so a difference in line ends alone does not mark the file as changed.
    changed = exchanger.Exchanges() > 0;
    return in.Error();
  };
  fix.exchanges = [state] { return state->exchanger->Exchanges(); };
  return fix;
}

void FileOpen1(run::RunContext& ctx, const std::string& path) {
  const std::int64_t size = ctx.BeginFile(path);
  const WrdFixWork fix = MakeWrdFixWork(ctx, size);
  RewriteFile(ctx, path, fix.work, fix.exchanges);
}

}  // namespace tarnwick::convert
