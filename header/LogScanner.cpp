#include "header/LogScanner.h"

#include <cstdint>

#include "header/HeaderName.h"
#include "header/HeaderStore.h"
#include "header/LineClass.h"
#include "text/LineReader.h"

namespace tarnwick::header {

namespace {

constexpr const char* kFileLine = "作成中のﾌｧｲﾙ: ";

enum class ScanState { Waiting, Collecting };

}  // namespace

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
                             text::Bracketed(kTemporaryName) + "と同じファイルなので、読みませんでした。",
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

  HeaderStore store(ctx);
  ScanState state = ScanState::Waiting;
  std::string headerName;
  std::int64_t consumed = 0;
  text::LineReader reader(*log);
  std::string line;
  while (reader.NextLine(line)) {
    consumed += static_cast<std::int64_t>(line.size());
    const LineClass kind = ClassifyLine(line);
    if (kind != LineClass::PagePrompt) {
      if (state == ScanState::Waiting) {
        if (kind == LineClass::DescriptionStart) {
          store.BeginDescription();
          headerName.clear();
          state = ScanState::Collecting;
        }
      } else if (kind == LineClass::DescriptionEnd) {
        store.StoreHeaderFile(headerName);
        state = ScanState::Waiting;
      } else {
        // A second "補足説明：" is an ordinary line here; the last line that names a file decides.
        store.WriteLine(line);
        if (auto name = HeaderNameFromLine(line)) headerName = std::move(*name);
      }
    }
    ctx.progress.Percent(consumed, size);
  }
  // A log that cannot be read to its end ends here like a short one: a description still open is
  // abandoned, never stored from a part of it.
  ctx.failures.Step(reader.Error(), path);
  ctx.progress.FinishFile();
  if (state == ScanState::Collecting) store.AbandonDescription();
  ctx.failures.Step(log->Close(), path);
}

}  // namespace tarnwick::header
