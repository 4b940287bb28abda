// What FAT, exFAT, NTFS and FUSE mounts refuse, answered by the system-call table with the errno
// each gives: every fallback of a rewrite, without a mount.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "convert/LineBreakWorker.h"
#include "fs/PosixFileSystem.h"
#include "support/CaseName.h"
#include "support/FaultySyscalls.h"
#include "support/ForwardingFileSystem.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace tarnwick::convert {
namespace {

using test::ReadFile;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

using Refusals = std::vector<std::pair<const char*, int>>;

ino_t Inode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

std::vector<std::string> HiddenEntries(const std::string& directory) {
  std::vector<std::string> hidden;
  for (const auto& e : std::filesystem::directory_iterator(directory)) {
    if (e.path().filename().string().front() == '.') hidden.push_back(e.path().string());
  }
  return hidden;
}

enum class Route {
  Renamed,  // the path names a new file
  InPlace,  // the path's file was written over, keeping its inode
};

struct Case {
  const char* name;
  Refusals refusals;
  mode_t mode = 0600;  // what the originals have (a new file starts as 0600)
  bool backupsExist = false;
  Route route = Route::Renamed;
  bool backupIsTheOldFile = true;        // the backup is a second name of the old inode, not a copy
  const char* rememberedCall = nullptr;  // made once for the three files of one directory
  const char* xattr = nullptr;           // a user attribute the originals have
};

const Case kCases[] = {
    {"links refused as on exFAT", {{"link", EPERM}}, 0600, false, Route::Renamed, false, "link"},
    {"links unsupported", {{"link", EOPNOTSUPP}}, 0600, false, Route::Renamed, false, "link"},
    {"links not implemented", {{"link", ENOSYS}}, 0600, false, Route::Renamed, false, "link"},
    {"agreed backups replaced where links are refused",
     {{"link", EPERM}, {"renameat2", EINVAL}},
     0600,
     true,
     Route::Renamed,
     false,
     "link"},
    {"FAT: owner and mode refused, and the new file matches",
     {{"link", EPERM}, {"renameat2", EINVAL}, {"fchown", ENOSYS}, {"fchmod", ENOSYS}},
     0600,
     false,
     Route::Renamed,
     false,
     "link"},
    {"a mode refused that the new file does not have",
     {{"fchmod", ENOSYS}},
     0644,
     false,
     Route::InPlace,
     false,
     "fchmod"},
    {"a mode given where the owner is refused",
     {{"fchown", EOPNOTSUPP}},
     0644,
     false,
     Route::Renamed,
     true},
    {"fsync unsupported", {{"fsync", EINVAL}}},
    {"fsync not implemented", {{"fsync", ENOSYS}}},
    {"no extended attributes at all",
     {{"listxattr", EOPNOTSUPP}, {"flistxattr", EOPNOTSUPP}, {"fsetxattr", EOPNOTSUPP}}},
    {"an attribute the new file cannot be given",
     {{"fsetxattr", EOPNOTSUPP}},
     0600,
     false,
     Route::InPlace,
     false,
     nullptr,
     "user.tarnwick"},
    {"inode flags unsupported", {{"getflags", ENOTTY}, {"setflags", ENOTTY}}},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Fallback : public ::testing::TestWithParam<Case> {};

// Three files of one directory, so that a refusal is met once and then remembered.
TEST_P(Fallback, EachFileComesOutWholeWithItsBackup) {
  const Case& c = GetParam();
  TempDir dir;
  const std::vector<std::string> names = {"a", "b", "c"};
  std::vector<ino_t> before;
  bool xattrSet = true;
  for (const auto& n : names) {
    WriteFile(dir / (n + ".txt"), n + " old\r" + n);
    ::chmod((dir / (n + ".txt")).c_str(), c.mode);
    if (c.xattr) {
      xattrSet &= ::setxattr((dir / (n + ".txt")).c_str(), c.xattr, "kept", 4, 0) == 0;
    }
    if (c.backupsExist) WriteFile(dir / (n + ".bak"), "an older backup");
    before.push_back(Inode(dir / (n + ".txt")));
  }
  if (!xattrSet) GTEST_SKIP() << "this file system has no user attributes";

  ScriptedHost host;
  if (c.backupsExist) {
    for (std::size_t i = 0; i < names.size(); ++i) host.AnswerYesNo(true);
  }
  run::RunState state;
  test::FaultySyscalls kernel;
  for (const auto& [call, error] : c.refusals) kernel.Refuse(call, error);
  fs::PosixFileSystem disk(kernel.Table());
  run::RunContext ctx(state, host, disk);
  for (const auto& n : names) FileOpen2(ctx, dir / (n + ".txt"));

  EXPECT_FALSE(ctx.failures.Pending()) << *ctx.failures.TakeLast();
  EXPECT_EQ(state.FileCount, 3);
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const std::string file = dir / (names[i] + ".txt"), backup = dir / (names[i] + ".bak");
    EXPECT_EQ(ReadFile(file), names[i] + " old\r\n" + names[i] + "\r\n");
    EXPECT_EQ(ReadFile(backup), names[i] + " old\r" + names[i]);
    EXPECT_EQ(Inode(file) == before[i], c.route == Route::InPlace);
    EXPECT_EQ(Inode(backup) == before[i], c.backupIsTheOldFile);
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    if (c.xattr) {
      char value[8] = {};
      EXPECT_EQ(::getxattr(file.c_str(), c.xattr, value, sizeof value), 4);
    }
  }
  if (c.rememberedCall) {
    EXPECT_EQ(kernel.CallsOf(c.rememberedCall), 1);
  }
  EXPECT_EQ(HiddenEntries(dir.Path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Refused, Fallback, ::testing::ValuesIn(kCases),
                         test::CaseName<::testing::TestParamInfo<Case>>);

// A sync that fails for the disk, not for a missing feature, still fails the file.
TEST(FallbackLimits, ASyncThatFailsForTheDiskStillFailsTheFile) {
  for (const int error : {EIO, ENOSPC, EDQUOT}) {
    SCOPED_TRACE(error);
    TempDir dir;
    const std::string file = dir / "memo.txt";
    WriteFile(file, "old\r");
    ScriptedHost host;
    run::RunState state;
    test::FaultySyscalls kernel;
    kernel.Refuse("fsync", error);
    fs::PosixFileSystem disk(kernel.Table());
    run::RunContext ctx(state, host, disk);
    FileOpen2(ctx, file);
    EXPECT_EQ(ReadFile(file), "old\r");
    EXPECT_EQ(state.FileCount, 0);
    const auto message = ctx.failures.TakeLast();
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->find(std::generic_category().message(error)), std::string::npos) << *message;
  }
}

// A link whose target lies on another file system than the link: the backup, beside the link,
// cannot be a hard link of the target and is a copy; the link stays the link.
TEST(FallbackLimits, ALinksTargetOnAnotherFileSystemGetsACopyAsItsBackup) {
  TempDir dir;
  std::filesystem::create_directory(dir / "elsewhere");
  const std::string target = dir / "elsewhere/memo.txt", link = dir / "memo.txt";
  WriteFile(target, "old\r");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ScriptedHost host;
  run::RunState state;
  test::FaultySyscalls kernel;
  kernel.Refuse("link", EXDEV);
  fs::PosixFileSystem disk(kernel.Table());
  run::RunContext ctx(state, host, disk);
  FileOpen2(ctx, link);
  EXPECT_FALSE(ctx.failures.Pending());
  struct stat st {};
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(target), "old\r\n");
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "old\r");
  EXPECT_EQ(HiddenEntries(dir.Path()), std::vector<std::string>{});
  EXPECT_EQ(HiddenEntries(dir / "elsewhere"), std::vector<std::string>{});
}

// The link is resolved once: pointed elsewhere after the file was taken, it does not carry the
// rewrite to the other file.
class RepointingFileSystem final : public test::ForwardingFileSystem {
 public:
  RepointingFileSystem(fs::FileSystem& real, std::string link, std::string other)
      : ForwardingFileSystem(real), link_(std::move(link)), other_(std::move(other)) {}
  std::error_code CheckWritable(const std::string& path) override {
    std::filesystem::remove(link_);
    std::filesystem::create_symlink(other_, link_);
    return real_.CheckWritable(path);
  }

 private:
  std::string link_, other_;
};

TEST(FallbackLimits, ALinkChangedDuringTheRewriteCannotRedirectIt) {
  TempDir dir;
  const std::string target = dir / "target.txt", other = dir / "other.txt", link = dir / "memo.txt";
  WriteFile(target, "target\r");
  WriteFile(other, "other\r");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ScriptedHost host;
  run::RunState state;
  fs::PosixFileSystem disk;
  RepointingFileSystem fs(disk, link, other);
  run::RunContext ctx(state, host, fs);
  FileOpen2(ctx, link);
  EXPECT_EQ(ReadFile(target), "target\r\n");
  EXPECT_EQ(ReadFile(other), "other\r");
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "target\r");
}

// A directory on the way to the file swapped for a link to another directory after the file was
// taken, at one step of the rewrite, as a second program might do it meanwhile.
class SwappingFileSystem final : public test::ForwardingFileSystem {
 public:
  enum class Step { Writable, Create, Rename };
  SwappingFileSystem(fs::FileSystem& real, const test::SwappedDirectory& scene, Step at)
      : ForwardingFileSystem(real), scene_(scene), at_(at) {}
  std::error_code CheckWritable(const std::string& path) override {
    SwapAt(Step::Writable);
    return real_.CheckWritable(path);
  }
  std::unique_ptr<fs::OutputFile> CreateBeside(const std::string& path,
                                               const text::InputFile* original,
                                               bool carryAttributes, std::string& created,
                                               bool& carried, std::error_code& ec) override {
    SwapAt(Step::Create);
    return real_.CreateBeside(path, original, carryAttributes, created, carried, ec);
  }
  std::error_code RenameOver(const std::string& from, const std::string& to) override {
    SwapAt(Step::Rename);
    return real_.RenameOver(from, to);
  }

 private:
  void SwapAt(Step step) {
    if (step != at_ || swapped_) return;
    swapped_ = true;
    scene_.Swap();
  }
  const test::SwappedDirectory& scene_;
  Step at_;
  bool swapped_ = false;
};

TEST(FallbackLimits, ADirectorySwappedForALinkAfterTheFileWasTakenCannotRedirectTheRewrite) {
  using Step = SwappingFileSystem::Step;
  using Files = test::SwappedDirectory::Files;
  const std::pair<const char*, Step> steps[] = {
      {"right after the file was taken", Step::Writable},
      {"before the new file is made", Step::Create},
      {"before the new file goes in place", Step::Rename},
  };
  const std::pair<const char*, Refusals> media[] = {
      {"links and RENAME_NOREPLACE", {}},
      {"as on FAT, neither", {{"link", EPERM}, {"renameat2", EINVAL}}},
  };
  for (const bool link : {false, true}) {
    for (const auto& [when, step] : steps) {
      for (const auto& [what, refusals] : media) {
        SCOPED_TRACE(std::string(link ? "a link's target" : "a file") + ", swapped " + when + ", " +
                     what);
        TempDir dir;
        const test::SwappedDirectory scene(dir.Path(), {{"memo.txt", "old\r"}},
                                           {{"memo.txt", "decoy\r"}});
        if (link) {
          ASSERT_EQ(::symlink((scene.real + "/memo.txt").c_str(), (dir / "memo.txt").c_str()), 0);
        }
        ScriptedHost host;
        run::RunState state;
        test::FaultySyscalls kernel;
        for (const auto& [call, error] : refusals) kernel.Refuse(call, error);
        fs::PosixFileSystem disk(kernel.Table());
        SwappingFileSystem fs(disk, scene, step);
        run::RunContext ctx(state, host, fs);
        FileOpen2(ctx, link ? dir / "memo.txt" : scene.real + "/memo.txt");
        ctx.SyncChangedDirectories();

        EXPECT_FALSE(ctx.failures.Pending());
        EXPECT_EQ(scene.Contents(scene.decoy), (Files{{"memo.txt", "decoy\r"}}));
        // The new contents in the directory the file was taken in; the backup beside the path
        // that was named, in that same directory or beside the link.
        Files taken = {{"memo.txt", "old\r\n"}};
        Files top = {
            {"decoy", "(directory)"}, {"real", "-> " + scene.decoy}, {"real.moved", "(directory)"}};
        if (link) {
          top["memo.txt"] = "-> " + scene.real + "/memo.txt";
          top["memo.bak"] = "old\r";
        } else {
          taken["memo.bak"] = "old\r";
        }
        EXPECT_EQ(scene.Contents(scene.moved), taken);
        EXPECT_EQ(scene.Contents(dir.Path()), top);
      }
    }
  }
}

// The file itself swapped for a link to another file just before its old bytes are copied (the
// backup, where links are refused): the copy is not made through the link, and the backup never
// holds the other file's bytes.
class LinkBeforeCopy final : public test::ForwardingFileSystem {
 public:
  LinkBeforeCopy(fs::FileSystem& real, std::string other)
      : ForwardingFileSystem(real), other_(std::move(other)) {}
  std::error_code CopyNew(const std::string& from, const std::string& to) override {
    std::filesystem::rename(from, from + ".moved");
    std::filesystem::create_symlink(other_, from);
    return real_.CopyNew(from, to);
  }

 private:
  std::string other_;
};

TEST(FallbackLimits, AFileSwappedForALinkIsNotCopiedThroughIt) {
  TempDir dir;
  WriteFile(dir / "memo.txt", "old\r");
  WriteFile(dir / "other.txt", "other\r");
  ScriptedHost host;
  run::RunState state;
  test::FaultySyscalls kernel;
  kernel.Refuse("link", EPERM);
  fs::PosixFileSystem disk(kernel.Table());
  LinkBeforeCopy fs(disk, dir / "other.txt");
  run::RunContext ctx(state, host, fs);
  FileOpen2(ctx, dir / "memo.txt");
  EXPECT_TRUE(ctx.failures.Pending());
  EXPECT_FALSE(test::Exists(dir / "memo.bak"));
  EXPECT_EQ(ReadFile(dir / "memo.txt.moved"), "old\r");
  EXPECT_EQ(ReadFile(dir / "other.txt"), "other\r");
  EXPECT_EQ(HiddenEntries(dir.Path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnwick::convert
