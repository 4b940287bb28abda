// The rewrite on a real full disk: a 64 KiB tmpfs mounted for the test.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "fs/PosixFileSystem.h"
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

using test::Exists;
using test::ReadFile;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::mount("tarnwick-test", disk_.Path().c_str(), "tmpfs", 0, "size=64k,nr_inodes=64") != 0) {
      GTEST_SKIP() << "mounting a 64 KiB tmpfs was refused (" << std::strerror(errno)
                   << "); the full-disk test is skipped";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(disk_.Path().c_str(), MNT_DETACH);
  }

  std::string Lines(std::size_t bytes) {
    std::string text;
    while (text.size() + 2 <= bytes) text += "a\r";
    return text;
  }

  jobs::RunOutcome Convert(ScriptedHost& host, const char* name, bool keep) {
    run::RunState state;
    state.KeepBackups = keep;
    fs::PosixFileSystem disk;
    return jobs::FileOpen(*jobs::FindJob("crlf"), state, host, disk, {disk_.Path(), {name}, false});
  }

  TempDir disk_;
  bool mounted_ = false;
};

// The new contents are half as long again as the file (every CR gets an LF) and are written
// beside it, so a file of more than about two fifths of the disk cannot be converted; the backup
// costs no room, being the old file itself.
TEST_F(FullDisk, AFileIsConvertedWhenItsNewContentsFitAndLeftAloneWhenNot) {
  struct Case {
    const char* what;
    std::size_t size;
    bool keep;
    bool fits;
  } const cases[] = {
      {"40 KiB without backups", 40 * 1024, false, false},
      {"28 KiB with the backup kept", 28 * 1024, true, false},
      {"8 KiB with the backup kept", 8 * 1024, true, true},
      {"8 KiB without backups", 8 * 1024, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = disk_ / "memo.txt";
    const std::string before = Lines(c.size);
    WriteFile(file, before);
    ScriptedHost host;
    const auto outcome = Convert(host, "memo.txt", c.keep);
    EXPECT_EQ(outcome.fileCount, c.fits ? 1 : 0);
    EXPECT_EQ(ReadFile(file).size(), c.fits ? c.size / 2 * 3 : c.size);
    EXPECT_EQ(Exists(disk_ / "memo.bak"), c.fits && c.keep);
    if (c.fits && c.keep) {
      EXPECT_TRUE(ReadFile(disk_ / "memo.bak") == before);
    }
    if (!c.fits) {
      EXPECT_TRUE(ReadFile(file) == before);
      ASSERT_EQ(host.messages.size(), 1u);
      EXPECT_NE(host.messages[0].text.find(std::strerror(ENOSPC)), std::string::npos)
          << host.messages[0].text;
    } else {
      EXPECT_TRUE(host.messages.empty());
    }
    // Nothing is left behind, hidden or not.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(disk_.Path()))
      ++entries;
    EXPECT_EQ(entries, c.fits && c.keep ? 2u : 1u);
    std::filesystem::remove(disk_ / "memo.bak");
  }
}

}  // namespace
}  // namespace tarnwick
