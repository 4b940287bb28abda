#include "run/CommitBatch.h"

#include <gtest/gtest.h>

#include "fs/PosixFileSystem.h"
#include "run/RunContext.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace tarnwick::run {
namespace {

// A file that waits with its new contents in `contents`; once in place it counts.
class CountedFile : public PendingFile {
 public:
  explicit CountedFile(std::string contents) : contents_(std::move(contents)) {}
  const std::string& NewContents() const override { return contents_; }
  void Commit(RunContext& ctx) override { ctx.CountFile(); }
  void Abandon(RunContext& ctx, std::error_code ec) override { ctx.failures.Told(ec, contents_); }

 private:
  std::string contents_;
};

// The count line counts a file as soon as its new contents are complete, however long it then
// waits for its flush; a file the flush then fails is taken off the count again, and the
// count that stays is the files in place.
TEST(CommitBatch, TheCountLineCountsWaitingFilesAndIsCorrectedAfterAFailedFlush) {
  test::TempDir dir;
  test::WriteFile(dir / "a.new", "a");
  test::WriteFile(dir / "c.new", "c");
  test::ScriptedHost host;
  RunState state;
  fs::PosixFileSystem disk;
  RunContext ctx(state, host, disk);
  ctx.texts.countLine = "n: ";
  CommitBatch batch;
  batch.SetLimits({16, 16, 0, std::chrono::milliseconds(0)});
  // The second file's new contents are gone before the flush: its sync fails.
  for (const char* name : {"a.new", "gone.new", "c.new"}) {
    batch.Add(ctx, std::make_unique<CountedFile>(dir / name), 0, 1, {dir / name});
  }
  EXPECT_EQ(host.countLines, (std::vector<std::string>{"n: 1", "n: 2", "n: 3"}));
  batch.Commit(ctx);
  EXPECT_EQ(state.FileCount, 2);
  EXPECT_EQ(host.countLines, (std::vector<std::string>{"n: 1", "n: 2", "n: 3", "n: 2"}));
  EXPECT_EQ(ctx.failures.Count(), 1);
  EXPECT_EQ(ctx.CountLineText(), "n: 2");
}

}  // namespace
}  // namespace tarnwick::run
