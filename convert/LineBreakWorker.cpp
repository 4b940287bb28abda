/*
 * Streams a file block by block through a CrLfCopier into the new contents that RewriteFile puts
 * in place.
 */
#include "convert/LineBreakWorker.h"

#include "convert/CrLfCopier.h"

namespace tarnwick::convert {

LineWork CrLfWork(run::RunContext& ctx, std::int64_t size) {
  // The unnamed flag keeps the caller's true, so even unaltered bytes count as changed.
  return [&ctx, size](text::LineReader& in, BufferedWriter& out, bool&) -> std::error_code {
    CrLfCopier copier(out, ctx.progress, size);
    std::string_view block;
    while (in.NextBlock(block)) {
      copier.Copy(block);
      if (const std::error_code ec = copier.Error()) return ec;
    }
    // A failed or interrupted read also ends the loop and must not pass for the file's end.
    if (in.Error()) return in.Error();
    return copier.Finish();
  };
}

void FileOpen2(run::RunContext& ctx, const std::string& path) {
  const std::int64_t size = ctx.BeginFile(path);
  RewriteFile(ctx, path, CrLfWork(ctx, size));
}

}  // namespace tarnwick::convert
