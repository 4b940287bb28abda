#include "convert/LineBreakWorker.h"

#include "convert/CrLfCopier.h"
#include "convert/Rewrite.h"

namespace tarnwick::convert {

namespace {

constexpr const char* kFileLine = "変更中のﾌｧｲﾙ: ";
constexpr const char* kCountLine = "変更ﾌｧｲﾙ数: ";

}  // namespace

void FileOpen2(run::RunContext& ctx, const std::string& path) {
  ctx.progress.BeginFile(kFileLine + path, kCountLine + std::to_string(ctx.state.FileCount));
  std::int64_t size = 0;
  ctx.failures.Step(ctx.fs.Size(path, size), path);

  const Rewritten result = RewriteFile(
      ctx, path, [&](text::LineReader& in, BufferedWriter& out, bool&) -> std::error_code {
        CrLfCopier copier(out, ctx.progress, size);
        std::string_view block;
        while (in.NextBlock(block)) {
          copier.Copy(block);
          if (out.Error()) return out.Error();
        }
        if (in.Error()) return in.Error();
        copier.Finish();
        return out.Error();
      });
  if (result != Rewritten::Replaced) return;
  ++ctx.state.FileCount;
  ctx.progress.CountLine(kCountLine + std::to_string(ctx.state.FileCount));
}

}  // namespace tarnwick::convert
