// Header files on file systems that cannot refuse an existing name in the rename itself (FUSE
// mounts answer RENAME_NOREPLACE with EINVAL) nor have hard links (FAT, exFAT): still nothing
// that was there is replaced.
#include <gtest/gtest.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "fs/PosixFileSystem.h"
#include "support/FaultySyscalls.h"
#include "support/ForwardingFileSystem.h"
#include "support/HeaderTestSupport.h"
#include "support/TempDir.h"

namespace tarnwick::header {
namespace {

using test::DirectoryContents;
using test::HeadersRun;
using test::Log;
using test::RunHeaders;
using test::TempDir;
using test::WriteFile;

using Contents = std::map<std::string, std::string>;

// The listing leaves out the names that were there: each one is tried, as a name someone made after
// the listing would be, and only the rename's refusal keeps it.
class ForgetfulListing final : public test::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::error_code ListDirectory(const std::string&, fs::LinkPolicy,
                                std::vector<fs::DirectoryEntry>& entries) override {
    entries.clear();
    return {};
  }
};

TEST(StoreRefusals, NothingThatWasThereIsReplacedWhateverTheFileSystemLacks) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, int>> refusals;
    const char* remembered;  // the refused call, made once for the whole run
  };
  const Case cases[] = {
      {"RENAME_NOREPLACE unsupported: a link and an unlink", {{"renameat2", EINVAL}}, "renameat2"},
      {"RENAME_NOREPLACE not implemented", {{"renameat2", ENOSYS}}, "renameat2"},
      {"neither RENAME_NOREPLACE nor links: a reservation",
       {{"renameat2", EINVAL}, {"link", EPERM}},
       "link"},
      {"neither, links unsupported", {{"renameat2", EOPNOTSUPP}, {"link", EOPNOTSUPP}}, "link"},
  };
  const std::string end = "－ダウンロード開始－";
  for (const auto& c : cases) {
    for (const bool flushedWhole : {true, false}) {
      // Small descriptions are created under their names, behind a journal, and need no rename; a
      // file system that turns out to refuse its flush has them synced one by one.
      SCOPED_TRACE(std::string(c.name) + (flushedWhole ? "" : ", no syncfs"));
      TempDir logs, out;
      WriteFile(out / "VIEWER.doc", "old viewer");
      WriteFile(out / "1.doc", "old one");
      WriteFile(logs / "a.log", Log({"補足説明：", "VIEWER.LZH", end, "補足説明：", "no name", end,
                                     "補足説明：", "VIEWER.LZH", "again", end}));
      HeadersRun run;
      test::FaultySyscalls kernel;
      for (const auto& [call, error] : c.refusals) kernel.Refuse(call, error);
      if (!flushedWhole) kernel.Refuse("syncfs", ENOSYS);
      fs::PosixFileSystem disk(kernel.Table());
      ForgetfulListing fs(disk);
      RunHeaders(run, fs, out.Path(), {logs / "a.log"});
      EXPECT_EQ(DirectoryContents(out.Path()),
                (Contents{{"VIEWER.doc", "old viewer"},
                          {"1.doc", "old one"},
                          {"VIEWER.1", Log({"VIEWER.LZH"})},
                          {"2.doc", Log({"no name"})},
                          {"VIEWER.2", Log({"VIEWER.LZH", "again"})}}));
      EXPECT_EQ(run.outcome.fileCount, 3);
      EXPECT_TRUE(run.host.messages.empty());
      EXPECT_LE(kernel.CallsOf(c.remembered), 1);
    }
  }
}

}  // namespace
}  // namespace tarnwick::header
