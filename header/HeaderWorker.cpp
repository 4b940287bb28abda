#include "header/HeaderWorker.h"

#include <optional>

#include "header/HeaderName.h"
#include "header/HeaderStore.h"
#include "header/LogScanner.h"
#include "run/Interrupt.h"
#include "text/LineReader.h"

namespace tarnwick::header {

namespace {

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
  void EndDescription() override {
    store_.StoreHeaderFile(headerName_);
    ++descriptions_;
  }
  std::int64_t Descriptions() const { return descriptions_; }

 private:
  HeaderStore& store_;
  std::int64_t descriptions_ = 0;
  HeaderNameFinder names_;
  std::string headerName_;
};

// Header creation's state from one log of a run to the next: the store, made at the first log
// that can be read.
class HeaderWorker final : public run::FileWorker {
 public:
  void Process(run::RunContext& ctx, const std::string& path) override {
    FileOpen3(ctx, store_, path);
  }
  void Finish(run::RunContext&) override {
    if (store_) store_->Finish();
  }

 private:
  std::optional<HeaderStore> store_;
};

}  // namespace

void FileOpen3(run::RunContext& ctx, std::optional<HeaderStore>& store, const std::string& path) {
  const std::int64_t size = ctx.BeginFile(path);

  // Collecting this log's descriptions in the log itself would empty it while it is read.
  fs::FileStatus logFile, working;
  if (!ctx.fs.Status(path, logFile) &&
      !ctx.fs.Status(ctx.state.OutDirPrefix + std::string(kTemporaryName), working) &&
      logFile.SameFile(working)) {
    ctx.host.ShowMessage(run::Bracketed(path) + "\nこのファイルは作業ファイル" +
                             run::Bracketed(kTemporaryName) +
                             "と同じファイルなので、読みませんでした。",
                         run::MessageIcon::Exclamation);
    ++ctx.refused;
    ctx.progress.FinishFile();
    ctx.host.FileFinished(path, run::FileResult::Skipped, "it is the working file");
    return;
  }

  std::error_code ec;
  auto log = ctx.fs.OpenRead(path, ec);
  if (!log) {
    // Nothing was written for this log; the run goes on with the next one.
    ec = ec ? ec : std::make_error_code(std::errc::io_error);
    ctx.failures.Told(ec, path);
    ctx.progress.FinishFile();
    ctx.host.FileFinished(path, run::FileResult::Skipped, ec.message());
    return;
  }

  // One store for the whole run, so that the output directory is listed once, not once a log.
  if (!store) store.emplace(ctx);
  StoringSink sink(*store);
  LogScanner scanner(&sink, &ctx.progress, size);
  // A signal stops the scan at the next line start, as if the log ended there; the run then stops.
  scanner.StopWhen(run::PendingInterrupt);
  text::LineReader reader(*log);
  std::string_view block;
  while (!scanner.Stopped() && reader.NextBlock(block)) scanner.Scan(block);
  // A log that cannot be read to its end ends here like a short one, except that its last line is
  // not taken for whole: a description still open is abandoned, never stored from a part of it.
  if (!reader.Error()) scanner.Finish();
  ctx.failures.Told(reader.Error(), path);
  ctx.progress.FinishFile();
  const bool unfinished = scanner.Collecting();
  if (unfinished) store->AbandonDescription();
  ctx.failures.Told(log->Close(), path);
  if (reader.Error())
    ctx.host.FileFinished(path, run::FileResult::Skipped, reader.Error().message());
  else if (!scanner.Stopped())
    ctx.host.FileFinished(path, run::FileResult::Scanned, std::to_string(sink.Descriptions()));
  if (scanner.Stopped()) {
    // What was collected of an unfinished description stays where a log that ends leaves it.
    ctx.interruption =
        run::Bracketed(path) + "\n中断しました。それまでの補足説明は保存してあります。";
    if (unfinished) {
      ctx.interruption += "書きかけの補足説明は" +
                          run::Bracketed(ctx.state.OutDirPrefix + std::string(kTemporaryName)) +
                          "に残してあります。";
    }
  }
}

std::unique_ptr<run::FileWorker> StartHeaderWorker(run::RunContext&) {
  return std::make_unique<HeaderWorker>();
}

}  // namespace tarnwick::header
