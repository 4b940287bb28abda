// The rewrite on a real full disk: a 64 KiB tmpfs mounted for the test.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

#include "core/support/ScriptedHost.h"
#include "core/support/TempDir.h"
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"

namespace tarnwick {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::ScriptedHost;
using testing::TempDir;
using testing::WriteFile;

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mounting needs privileges that an ordinary test run may lack, so a refusal skips the test.
    if (::mount("tarnwick-test", disk_.Path().c_str(), "tmpfs", 0, "size=64k,nr_inodes=64") != 0) {
      GTEST_SKIP() << "mounting a 64 KiB tmpfs was refused (" << std::strerror(errno)
                   << "); the full-disk test is skipped";
    }
    mounted_ = true;
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, hence the flag. The unmount comes before `disk_`
    // is destroyed, and MNT_DETACH lets it succeed while something still uses the mount.
    if (mounted_) ::umount2(disk_.Path().c_str(), MNT_DETACH);
  }

  // Gives whole two-byte lines, so an odd size is rounded down. Converted, each line takes three
  // bytes.
  std::string Lines(std::size_t bytes) {
    std::string text;
    while (text.size() + 2 <= bytes) text += "a\r";
    return text;
  }

  jobs::RunOutcome Convert(ScriptedHost& host, const char* name, bool keep) {
    run::RunState state;
    state.KeepBackups = keep;
    return jobs::FileOpen(*jobs::FindJob("crlf"), state, host, text::PosixFileSystemInstance(),
                          {disk_.Path(), {name}, false});
  }

  TempDir disk_;
  bool mounted_ = false;
};

TEST_F(FullDisk, NoRoomForTheBackupLeavesTheFileAlone) {
  const std::string file = disk_ / "big.txt";
  // A file of 40 KiB leaves at most 24 KiB free, too little for a backup of the same size.
  const std::string before = Lines(40 * 1024);
  WriteFile(file, before);
  ScriptedHost host;
  const auto outcome = Convert(host, "big.txt", false);
  EXPECT_EQ(outcome.fileCount, 0);
  EXPECT_EQ(ReadFile(file), before);
  EXPECT_FALSE(Exists(disk_ / "big.bak"));  // no partial copy left behind
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].text.find(std::strerror(ENOSPC)), std::string::npos)
      << host.messages[0].text;
}

TEST_F(FullDisk, NoRoomForTheLongerFileRestoresItFromTheBackup) {
  // The backup fits, but the converted file is half as long again and does not.
  const std::string file = disk_ / "grow.txt";
  // File and backup take 56 of the 64 KiB. Converted, the file would need 42 KiB, and 42 + 28 = 70
  // is too much.
  const std::string before = Lines(28 * 1024);
  WriteFile(file, before);
  ScriptedHost host;
  const auto outcome = Convert(host, "grow.txt", false);
  EXPECT_EQ(outcome.fileCount, 0);
  EXPECT_EQ(ReadFile(file), before);
  // `keep` is false here, yet the backup must survive a failed rewrite.
  ASSERT_TRUE(Exists(disk_ / "grow.bak"));  // kept although backups were not wanted
  EXPECT_EQ(ReadFile(disk_ / "grow.bak"), before);
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_NE(host.messages[0].text.find(std::strerror(ENOSPC)), std::string::npos);
}

TEST_F(FullDisk, AFileThatFitsIsConverted) {
  const std::string file = disk_ / "small.txt";
  WriteFile(file, Lines(8 * 1024));
  ScriptedHost host;
  EXPECT_EQ(Convert(host, "small.txt", false).fileCount, 1);
  // 8 KiB are 4096 lines, at three bytes each 12 KiB; with the 8 KiB backup that still fits.
  EXPECT_EQ(ReadFile(file).size(), 12u * 1024);
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace
}  // namespace tarnwick
