#include <gtest/gtest.h>

#include <set>

#include "fs/PosixFileSystem.h"
#include "fs/Syscalls.h"
#include "support/FaultyFileSystem.h"
#include "support/HeaderTestSupport.h"
#include "support/TempDir.h"

namespace tarnwick::header {
namespace {

using test::Call;
using test::DirectoryContents;
using test::FaultyFileSystem;
using test::HeadersRun;
using test::Log;
using test::RunHeaders;
using test::TempDir;
using test::WriteFile;

using Contents = std::map<std::string, std::string>;

// Whatever call fails, once or from then on: a description counts only when it lies complete under
// a name of its own, a count short of the log's descriptions is explained by a message, and
// nothing that was there before changes.
TEST(StoreFaults, ADescriptionIsCountedOnlyWhenItIsStored) {
  const std::string end = "－ダウンロード終了－";
  // Long enough that each description is written in more than one piece.
  const std::string filler(70 * 1024, 'f');
  const std::vector<std::string> descriptions[] = {
      {"【ファイル名】VIEWER.LZH", "viewer " + filler},
      {"no name here", "nameless"},
      {"【ファイル名】SAMPLE.LZH", "sample"},
  };
  std::vector<std::string> lines;
  std::set<std::string> complete;
  for (const auto& d : descriptions) {
    lines.push_back("補足説明：");
    lines.insert(lines.end(), d.begin(), d.end());
    lines.push_back(end);
    complete.insert(Log(d));
  }
  const std::string log = Log(lines);
  const Contents before = {{"VIEWER.doc", "old viewer"}, {"2.doc", "old two"}};

  long total = 0;
  {
    TempDir logs, out;
    WriteFile(logs / "a.log", log);
    fs::PosixFileSystem disk;
    FaultyFileSystem counting(disk);
    HeadersRun run;
    RunHeaders(run, counting, out.Path(), {logs / "a.log"});
    ASSERT_EQ(run.outcome.fileCount, 3);
    total = counting.Calls();
  }
  for (const bool persistent : {false, true}) {
    for (long n = 1; n <= total; ++n) {
      TempDir logs, out;
      WriteFile(logs / "a.log", log);
      for (const auto& [name, bytes] : before) WriteFile(out / name, bytes);
      fs::PosixFileSystem disk;
      FaultyFileSystem fs(disk);
      fs.FailAt(n, persistent);
      HeadersRun run;
      RunHeaders(run, fs, out.Path(), {logs / "a.log"});
      ASSERT_GT(fs.Failed(), 0);
      const Call failed = fs.Log()[static_cast<std::size_t>(n - 1)];
      SCOPED_TRACE(std::string(persistent ? "from call " : "call ") + std::to_string(n) + " (" +
                   test::CallName(failed) + ")");

      // A part of a description the run could not remove is left under its name with the
      // journal that tells the next run so, which removes it before anything else.
      test::RecoverHeaderFiles(out.Path());
      Contents contents = DirectoryContents(out.Path());
      // Neither the working file nor a description left waiting under a hidden name (which the
      // next run in the directory removes) is a header file.
      std::erase_if(contents, [](const auto& entry) {
        return entry.first == "wp_hed.tmp" || entry.first.starts_with(".wp_hed.tmp.tarnwick-");
      });
      std::set<std::string> stored;
      for (const auto& [name, bytes] : before) {
        EXPECT_EQ(contents[name], bytes) << name;
        contents.erase(name);
      }
      for (const auto& [name, bytes] : contents) {
        EXPECT_TRUE(complete.contains(bytes)) << name << " is no complete description";
        EXPECT_TRUE(stored.insert(bytes).second) << name << " is stored twice";
      }
      // A whole description whose flush failed and that could not be removed stays, though not
      // counted: the run told of the failure.
      EXPECT_LE(run.outcome.fileCount, static_cast<std::int64_t>(contents.size()));
      if (run.outcome.fileCount != static_cast<std::int64_t>(contents.size())) {
        EXPECT_FALSE(run.host.messages.empty()) << "a description was stored without a count";
      }
      if (run.outcome.fileCount < 3) {
        EXPECT_FALSE(run.host.messages.empty()) << "a description was lost without a word";
      }
      if (!run.host.countLines.empty()) {  // empty when the log itself was reported missing
        EXPECT_EQ(run.host.countLines.back(), "作成数: " + std::to_string(run.outcome.fileCount));
      }
    }
  }
}

// A medium whose ftruncate answers success and keeps the bytes (fusefat): a description left
// unfinished in the working file at the end of one log must not trail the next one stored from it.
TEST(StoreFaults, AWorkingFileTheMediumDidNotEmptyIsMadeAnew) {
  TempDir logs, out;
  const std::string unfinished(600, 'u');
  WriteFile(logs / "1.log", Log({"補足説明：", "【ファイル名】FIRST.LZH", unfinished}));
  WriteFile(logs / "2.log",
            Log({"補足説明：", "【ファイル名】VIEWER.LZH", "short", "－ダウンロード開始－"}));
  fs::Syscalls table = fs::KernelSyscalls();
  table.ftruncate = [](int, off_t) { return 0; };
  fs::PosixFileSystem disk(table);
  HeadersRun run;
  RunHeaders(run, disk, out.Path(), {logs / "1.log", logs / "2.log"});
  EXPECT_EQ(run.outcome.fileCount, 1);
  EXPECT_EQ(DirectoryContents(out.Path())["VIEWER.doc"],
            Log({"【ファイル名】VIEWER.LZH", "short"}));
}

}  // namespace
}  // namespace tarnwick::header
