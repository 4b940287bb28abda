#include "convert/WrdFix.h"

#include "convert/Rewrite.h"

namespace tarnwick::convert {

namespace {

constexpr const char* kFileLine = "変更中のﾌｧｲﾙ: ";
constexpr const char* kCountLine = "変更ﾌｧｲﾙ数: ";
constexpr const char* kChanges = "   変更数: ";

std::string CountLine(std::int64_t files, std::int64_t changes) {
  return kCountLine + std::to_string(files) + kChanges + std::to_string(changes);
}

struct StringSink {
  std::string& text;
  void Write(std::string_view bytes) { text.append(bytes); }
};

}  // namespace

std::int64_t ExchangeLocate(std::string_view line, std::string& out,
                            const std::function<void()>& onExchange) {
  out.clear();
  LocateExchanger exchanger(onExchange);
  StringSink sink{out};
  exchanger.Feed(line, sink);
  exchanger.EndLine(sink);
  return exchanger.Exchanges();
}

void FileOpen1(run::RunContext& ctx, const std::string& path) {
  ctx.progress.BeginFile(kFileLine + path, CountLine(ctx.state.FileCount, 0));
  std::int64_t size = 0;
  ctx.failures.Step(ctx.fs.Size(path, size), path);

  LocateExchanger exchanger(
      [&] { ctx.progress.CountLine(CountLine(ctx.state.FileCount, exchanger.Exchanges())); });
  const Rewritten result = RewriteFile(
      ctx, path, [&](text::LineReader& in, BufferedWriter& out, bool& changed) -> std::error_code {
        std::int64_t consumed = 0;
        text::LineReader::Piece piece;
        while (in.NextPiece(piece)) {
          consumed += static_cast<std::int64_t>(piece.bytes.size());
          exchanger.Feed(piece.bytes, out);
          if (piece.endsLine) {
            exchanger.EndLine(out);
            out.Write("\r\n");
            ctx.progress.Percent(consumed, size);
          }
          if (out.Error()) return out.Error();
        }
        changed = exchanger.Exchanges() > 0;
        return in.Error();
      });
  if (result != Rewritten::Replaced) return;
  ++ctx.state.FileCount;
  ctx.progress.CountLine(CountLine(ctx.state.FileCount, exchanger.Exchanges()));
}

}  // namespace tarnwick::convert
