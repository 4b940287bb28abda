#include "convert/WrdFix.h"

#include "convert/Rewrite.h"

namespace tarnwick::convert {

namespace {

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
  const std::int64_t size = ctx.BeginFile(path);

  LocateExchanger exchanger(
      [&] { ctx.progress.CountLine(ctx.CountLineText(exchanger.Exchanges())); });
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
  if (result == Rewritten::Replaced) ctx.CountFile(exchanger.Exchanges());
}

}  // namespace tarnwick::convert
