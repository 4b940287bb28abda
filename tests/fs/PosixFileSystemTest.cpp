// What one file system learns is its own: two of them, on two tables, work side by side in one
// process without either seeing what the other refused, held or failed. And a file handed to it
// open is that file, whatever its name leads to since.
#include "fs/PosixFileSystem.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "support/FaultySyscalls.h"
#include "support/TempDir.h"

namespace tarnwick::fs {
namespace {

using test::TempDir;
using test::WriteFile;

// A file system that has no hard links, beside the machine's own on the same directory.
TEST(PosixFileSystem, WhatOneRefusedTheOtherStillDoes) {
  TempDir dir;
  WriteFile(dir / "a.txt", "a");
  test::FaultySyscalls noLinks;
  noLinks.Refuse("link", EPERM);
  PosixFileSystem refusing(noLinks.Table()), plain;

  EXPECT_EQ(refusing.Link(dir / "a.txt", dir / "b.txt"), std::errc::operation_not_permitted);
  EXPECT_FALSE(plain.Link(dir / "a.txt", dir / "c.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "c.txt"));
  // The refusal is remembered where it was met: asked again, it answers without a call, and the
  // other file system's link was never made through its table.
  EXPECT_EQ(refusing.Link(dir / "a.txt", dir / "d.txt"), std::errc::operation_not_permitted);
  EXPECT_EQ(noLinks.CallsOf("link"), 1);
  EXPECT_FALSE(plain.Link(dir / "a.txt", dir / "e.txt"));
}

// A directory held by one is reached through its descriptor by that one alone: the other takes
// the path as it now stands.
TEST(PosixFileSystem, AHoldBelongsToTheFileSystemThatMadeIt) {
  TempDir dir;
  std::filesystem::create_directory(dir / "d");
  WriteFile(dir / "d/memo.txt", "old");
  PosixFileSystem holding, other;
  std::error_code ec;
  const auto hold = holding.HoldDirectory(dir / "d/memo.txt", ec);
  ASSERT_TRUE(hold) << ec.message();
  std::filesystem::rename(dir / "d", dir / "moved");
  std::filesystem::create_directory(dir / "d");

  EXPECT_TRUE(holding.IsOrdinaryFile(dir / "d/memo.txt"));
  EXPECT_FALSE(other.IsOrdinaryFile(dir / "d/memo.txt"));
  // And a hold of the same path in the other is of the directory there now.
  const auto otherHold = other.HoldDirectory(dir / "d/memo.txt", ec);
  ASSERT_TRUE(otherHold) << ec.message();
  EXPECT_FALSE(other.IsOrdinaryFile(dir / "d/memo.txt"));
}

// A fault set for one table fails the calls of the file system built on it, and no other's.
TEST(PosixFileSystem, AFaultReachesOnlyTheFileSystemOfItsTable) {
  TempDir dir;
  WriteFile(dir / "a.txt", "a");
  test::FaultySyscalls failing;
  failing.FailAt(1, true);
  PosixFileSystem broken(failing.Table()), plain;
  std::int64_t size = 0;
  EXPECT_TRUE(broken.Size(dir / "a.txt", size));
  EXPECT_FALSE(plain.Size(dir / "a.txt", size));
  EXPECT_EQ(size, 1);
  EXPECT_EQ(failing.Calls(), 1);
}

std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

// A program's run makes one file system, a test many: each gives back every descriptor it kept
// (the directories it held, the one in reserve) when it goes.
TEST(PosixFileSystem, GivesBackItsDescriptorsWhenItGoes) {
  TempDir dir;
  WriteFile(dir / "a.txt", "a");
  const std::size_t before = OpenDescriptors();
  {
    PosixFileSystem disk;
    std::error_code ec;
    const auto hold = disk.HoldDirectory(dir / "a.txt", ec);
    ASSERT_TRUE(hold) << ec.message();
    EXPECT_GT(OpenDescriptors(), before);
  }
  EXPECT_EQ(OpenDescriptors(), before);
}

// New contents made for a file that the caller holds open take the identity they record and the
// mode they carry from that file, through its descriptor: another file renamed over its name
// meanwhile gives them neither.
TEST(PosixFileSystem, NewContentsOfAnOpenFileTakeWhatThatFileIs) {
  TempDir dir;
  WriteFile(dir / "memo.txt", "old");
  WriteFile(dir / "other.txt", "other");
  std::filesystem::permissions(dir / "memo.txt", std::filesystem::perms(0640));
  std::filesystem::permissions(dir / "other.txt", std::filesystem::perms(0604));
  PosixFileSystem disk;
  std::error_code ec;
  const auto original = disk.OpenRead(dir / "memo.txt", ec);
  ASSERT_TRUE(original) << ec.message();
  text::FileStamp stamp;
  ASSERT_FALSE(original->Stamp(stamp));
  std::filesystem::rename(dir / "other.txt", dir / "memo.txt");

  std::string created;
  bool carried = false;
  auto out = disk.CreateBeside(dir / "memo.txt", original.get(), true, created, carried, ec);
  ASSERT_TRUE(out) << ec.message();
  ASSERT_FALSE(out->Write("new"));
  ASSERT_FALSE(out->CloseUnsynced());
  EXPECT_TRUE(carried);
  HiddenFile hidden;
  ASSERT_TRUE(ParseHiddenName(std::filesystem::path(created).filename().string(), hidden));
  EXPECT_EQ(hidden.identity, stamp.inode);
  EXPECT_EQ(std::filesystem::status(created).permissions(), std::filesystem::perms(0640));
}

}  // namespace
}  // namespace tarnwick::fs
