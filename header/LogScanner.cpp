#include "header/LogScanner.h"

namespace tarnwick::header {

// Not written yet: the log is passed over.
void FileOpen3(run::RunContext& ctx, const std::string& path) {
  ctx.progress.BeginFile("作成中のﾌｧｲﾙ: " + path, "作成数: " + std::to_string(ctx.state.FileCount));
  ctx.progress.FinishFile();
}

}  // namespace tarnwick::header
