// The batch of a run: many files' new contents flushed once before any of them goes in place,
// what waits bounded, and each file still asked about, counted and failed on its own.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "fs/PosixFileSystem.h"
#include "fs/Syscalls.h"
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"
#include "support/CrashModel.h"
#include "support/ForwardingFileSystem.h"
#include "support/HeaderTestSupport.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

using test::CrashRecorder;
using test::DiskOp;
using test::ReadFile;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

struct Recorded {
  ScriptedHost host;
  run::RunState state;
  jobs::RunOutcome outcome;
  std::vector<DiskOp> ops;
};

// Runs `job` over `names` in `dir` on the calls of `kernel`, recording its changes to the disk;
// `refuse` fails syncfs.
void RunJob(Recorded& run, const std::string& job, const TempDir& dir,
            const std::vector<std::string>& names, int refuse = 0,
            const fs::Syscalls& kernel = fs::KernelSyscalls()) {
  CrashRecorder recorder(dir.Path(), kernel);
  if (refuse != 0) recorder.Refuse("syncfs", refuse);
  fs::PosixFileSystem disk(recorder.Table());
  jobs::Selection selection{dir.Path(), names, false};
  run.outcome = jobs::FileOpen(*jobs::FindJob(job), run.state, run.host, disk, selection);
  run.ops = recorder.Ops();
}

std::vector<std::string> OursIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tarnwick-") != std::string::npos) names.push_back(name);
  }
  return names;
}

bool IsHidden(const std::string& name) { return !name.empty() && name.front() == '.'; }

// Every file goes in place only after a flush that came after its last write, and no more than a
// batch's worth of files goes in place between two flushes.
TEST(Batch, FlushesOnceForManyFilesAndBoundsWhatWaits) {
  TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back("f" + std::to_string(i) + ".txt");
    WriteFile(dir / names.back(), "one\rtwo\r");
  }
  Recorded run;
  run.state.KeepBackups = false;
  RunJob(run, "crlf", dir, names);
  EXPECT_EQ(run.outcome.fileCount, 300);
  EXPECT_EQ(run.outcome.failures, 0);
  for (const auto& name : names) EXPECT_EQ(ReadFile(dir / name), "one\r\ntwo\r\n") << name;

  std::set<std::uint64_t> writtenSinceFlush;
  int flushes = 0, inPlaceSinceFlush = 0;
  for (const DiskOp& op : run.ops) {
    switch (op.kind) {
      case DiskOp::Kind::Write:
        writtenSinceFlush.insert(op.file);
        break;
      case DiskOp::Kind::SyncFile:
        ADD_FAILURE() << "a file of its own synced: " << op.Describe();
        break;
      case DiskOp::Kind::SyncAll:
        ++flushes;
        writtenSinceFlush.clear();
        inPlaceSinceFlush = 0;
        break;
      case DiskOp::Kind::Rename:
        if (!IsHidden(op.name)) {
          EXPECT_TRUE(writtenSinceFlush.empty()) << op.Describe() << " before the flush";
          EXPECT_LE(++inPlaceSinceFlush, 256) << op.Describe();
        }
        break;
      default:
        break;
    }
  }
  EXPECT_GE(flushes, 2);  // 300 files hold more descriptors than one batch may
  EXPECT_LT(flushes, 30);
}

// A flush that fails leaves every file of its batch as it was; a file system that cannot be
// flushed whole has its files synced one by one.
TEST(Batch, AFailedFlushLeavesTheBatchAndARefusedOneSyncsFileByFile) {
  const struct {
    const char* what;
    int error;
    bool done;
  } cases[] = {
      {"the flush fails", EIO, false},
      {"the file system refuses it", ENOSYS, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
    for (const auto& name : names) WriteFile(dir / name, name + "\r");
    Recorded run;
    RunJob(run, "crlf", dir, names, c.error);
    EXPECT_EQ(run.outcome.fileCount, c.done ? 3 : 0);
    EXPECT_EQ(run.outcome.failures, c.done ? 0 : 3);
    for (const auto& name : names) {
      EXPECT_EQ(ReadFile(dir / name), name + (c.done ? "\r\n" : "\r")) << name;
      const std::string backup = dir / (name.substr(0, 1) + ".bak");
      EXPECT_EQ(test::Exists(backup), c.done) << backup;
    }
    EXPECT_TRUE(OursIn(dir.Path()).empty());
    if (!c.done) {
      ASSERT_FALSE(run.host.messages.empty());
      EXPECT_NE(run.host.messages.back().text.find("このファイルは変更していません。"),
                std::string::npos);
    }
  }
}

// On a FUSE mount syncfs succeeds without the server writing anything to its device, so the
// files of a batch there are synced one by one, as where syncfs is refused.
TEST(Batch, FilesOnAFuseMountAreSyncedOneByOne) {
  fs::Syscalls fuse = fs::KernelSyscalls();
  fuse.fstatfs = [](int, struct statfs* st) {
    *st = {};
    st->f_type = 0x65735546;  // FUSE_SUPER_MAGIC
    return 0;
  };
  TempDir dir;
  const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
  for (const auto& name : names) WriteFile(dir / name, name + "\r");
  Recorded run;
  RunJob(run, "crlf", dir, names, 0, fuse);

  EXPECT_EQ(run.outcome.fileCount, 3);
  for (const auto& name : names) EXPECT_EQ(ReadFile(dir / name), name + "\r\n") << name;
  int fileSyncs = 0;
  for (const DiskOp& op : run.ops) {
    EXPECT_NE(op.kind, DiskOp::Kind::SyncAll) << op.Describe();
    if (op.kind == DiskOp::Kind::SyncFile) ++fileSyncs;
  }
  EXPECT_GE(fileSyncs, 3);
}

// memo.txt and memo.doc share memo.bak: the second is asked about the backup the first made,
// as if the first were done before the second was looked at.
TEST(Batch, AFileWhoseBackupAnotherMakesIsAskedAboutIt) {
  TempDir dir;
  WriteFile(dir / "memo.txt", "text\r");
  WriteFile(dir / "memo.doc", "doc\r");
  Recorded run;
  run.host.AnswerYesNo(true);
  RunJob(run, "crlf", dir, {"memo.txt", "memo.doc"});
  ASSERT_EQ(run.host.questions.size(), 1u);
  EXPECT_NE(run.host.questions[0].find(dir / "memo.bak"), std::string::npos);
  EXPECT_EQ(run.outcome.fileCount, 2);
  EXPECT_EQ(ReadFile(dir / "memo.txt"), "text\r\n");
  EXPECT_EQ(ReadFile(dir / "memo.doc"), "doc\r\n");
  EXPECT_EQ(ReadFile(dir / "memo.bak"), "doc\r");
}

// A file chosen twice is not taken, the second time, for one that another run holds, nor for
// its own backup: the first time is done before the second begins.
TEST(Batch, AFileChosenTwiceIsDoneBeforeItIsLookedAtAgain) {
  TempDir dir;
  WriteFile(dir / "a.txt", "a\r");
  Recorded run;
  run.host.AnswerYesNo(false);  // should the second time ask about a.bak, leave it
  RunJob(run, "crlf", dir, {"a.txt", "a.txt"});
  EXPECT_EQ(run.outcome.fileCount, 1);
  EXPECT_EQ(run.outcome.failures, 0);
  for (const auto& message : run.host.messages) {
    EXPECT_EQ(message.text.find("バックアップファイル"), std::string::npos) << message.text;
    EXPECT_EQ(message.text.find("別の実行"), std::string::npos) << message.text;
  }
  EXPECT_EQ(ReadFile(dir / "a.txt"), "a\r\n");
  EXPECT_EQ(ReadFile(dir / "a.bak"), "a\r");
}

// A header file takes its name only after the flush that covers its bytes, and what a stopped
// run left waiting under a hidden name goes at the next run in the directory.
TEST(Batch, HeaderFilesAreCreatedBehindADurableJournal) {
  TempDir dir;
  std::filesystem::create_directories(dir / "out");
  WriteFile(dir / "out/.wp_hed.tmp.tarnwick-new-abc123", "waited for a flush that never came");
  std::vector<std::string> lines;
  for (int i = 0; i < 20; ++i) {
    lines.insert(lines.end(), {"補足説明：", "VIEWER.LZH", "－ダウンロード開始－"});
  }
  WriteFile(dir / "s.log", test::Log(lines));
  Recorded run;
  run.host.AnswerDirectory(dir / "out");
  RunJob(run, "headers", dir, {"s.log"});
  EXPECT_EQ(run.outcome.fileCount, 20);
  EXPECT_TRUE(OursIn(dir / "out").empty());
  EXPECT_TRUE(test::Exists(dir / "out/VIEWER.19"));

  // Each header file is created under its name only once the journal that names it is synced,
  // and is counted only after the flush that covers its bytes; nothing is renamed to a name.
  std::set<std::uint64_t> journals, syncedJournals, writtenSinceFlush;
  int named = 0, renamed = 0;
  for (const DiskOp& op : run.ops) {
    const bool journal = IsHidden(op.name) && op.name.find("-log-") != std::string::npos;
    if (op.kind == DiskOp::Kind::Create && journal) journals.insert(op.file);
    if (op.kind == DiskOp::Kind::SyncFile && journals.contains(op.file)) {
      syncedJournals.insert(op.file);
    }
    if (op.kind == DiskOp::Kind::Write && !journals.contains(op.file)) {
      writtenSinceFlush.insert(op.file);
    }
    if (op.kind == DiskOp::Kind::SyncAll) writtenSinceFlush.clear();
    if (op.kind == DiskOp::Kind::Create && !IsHidden(op.name)) {
      ++named;
      EXPECT_FALSE(syncedJournals.empty()) << op.Describe() << " before its journal was synced";
    }
    if (op.kind == DiskOp::Kind::Rename && !IsHidden(op.name)) ++renamed;
  }
  EXPECT_EQ(named, 20);
  EXPECT_EQ(renamed, 0);
  EXPECT_TRUE(writtenSinceFlush.empty()) << "header files left unflushed";
}

// Swaps the directory while the file before waits in the batch, as a second program might: when
// the run comes to the file named `name`, just before its directory is held (before the file is
// looked at), or right after the file was looked at through the directory held.
class SwapWhileTaking final : public test::ForwardingFileSystem {
 public:
  enum class When { BeforeHolding, AfterTaking };
  SwapWhileTaking(fs::FileSystem& real, const test::SwappedDirectory& scene, std::string name,
                  When when)
      : ForwardingFileSystem(real), scene_(scene), name_(std::move(name)), when_(when) {}
  std::unique_ptr<fs::DirectoryHold> HoldDirectory(const std::string& path,
                                                   std::error_code& ec) override {
    if (!swapped_ && path.ends_with("/" + name_)) {
      if (when_ == When::BeforeHolding) Swap();
      held_ = true;
    }
    return real_.HoldDirectory(path, ec);
  }
  std::error_code Status(const std::string& path, fs::FileStatus& status) override {
    const std::error_code ec = real_.Status(path, status);
    if (held_ && !swapped_ && path.ends_with("/" + name_)) Swap();
    return ec;
  }

 private:
  void Swap() {
    swapped_ = true;
    scene_.Swap();
  }
  const test::SwappedDirectory& scene_;
  std::string name_;
  When when_;
  bool held_ = false, swapped_ = false;
};

// The file that waits goes in place in the directory it was taken in, whatever its path leads to
// by then. The next one is taken where its path leads when the run comes to it, and everything
// done to it is done there: swapped after it was looked at, nothing of it reaches the other
// directory either.
TEST(Batch, ADirectorySwappedWhileItsFileWaitsKeepsEveryRewriteOutOfTheOther) {
  using Files = test::SwappedDirectory::Files;
  using When = SwapWhileTaking::When;
  const struct {
    When when;
    Files moved, decoy;
  } cases[] = {
      {When::BeforeHolding,
       {{"a.txt", "a\r\n"}, {"a.bak", "a\r"}, {"b.txt", "b\r"}},
       {{"b.txt", "decoy\r\n"}, {"b.bak", "decoy\r"}}},
      {When::AfterTaking,
       {{"a.txt", "a\r\n"}, {"a.bak", "a\r"}, {"b.txt", "b\r\n"}, {"b.bak", "b\r"}},
       {{"b.txt", "decoy\r"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when == When::BeforeHolding ? "before the file is looked at"
                                               : "after the file was looked at");
    TempDir dir;
    const test::SwappedDirectory scene(dir.Path(), {{"a.txt", "a\r"}, {"b.txt", "b\r"}},
                                       {{"b.txt", "decoy\r"}});
    ScriptedHost host;
    run::RunState state;
    fs::PosixFileSystem disk;
    SwapWhileTaking fs(disk, scene, "b.txt", c.when);
    const auto outcome = jobs::FileOpen(*jobs::FindJob("crlf"), state, host, fs,
                                        {dir.Path(), {"real/a.txt", "real/b.txt"}, false});
    EXPECT_EQ(outcome.fileCount, 2);
    EXPECT_EQ(outcome.refused, 0);
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_EQ(scene.Contents(scene.moved), c.moved);
    EXPECT_EQ(scene.Contents(scene.decoy), c.decoy);
  }
}

// The descriptors a run may open run out in the middle of a batch (a limit lowered from outside,
// or other programs taking the system's): what waits goes in place, which gives its descriptors
// back, and the run goes on. No file fails, none is left unconverted. A batch sized under a low
// limit never gets there.
class ShrinkingLimit final : public test::ForwardingFileSystem {
 public:
  ShrinkingLimit(fs::FileSystem& real, rlim_t besides) : ForwardingFileSystem(real) {
    besides_ = besides;
  }
  std::unique_ptr<text::InputFile> OpenRead(const std::string& path, std::error_code& ec) override {
    if (!lowered_) {
      lowered_ = true;
      rlim_t open = 0;
      for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++open;
      }
      struct rlimit limit {};
      ::getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = open + besides_;
      ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return real_.OpenRead(path, ec);
  }

 private:
  rlim_t besides_;
  bool lowered_ = false;
};

TEST(Batch, RunningOutOfDescriptorsPutsWhatWaitsInPlaceAndGoesOn) {
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  for (const bool sizedLow : {false, true}) {
    SCOPED_TRACE(sizedLow ? "a batch sized under a low limit" : "a limit lowered during the run");
    TempDir dir;
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
      names.push_back("f" + std::to_string(i) + ".txt");
      WriteFile(dir / names.back(), "line\r");
    }
    if (sizedLow) {
      struct rlimit low = saved;
      low.rlim_cur = 48;
      ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    }
    fs::PosixFileSystem disk;
    ShrinkingLimit fs(disk, sizedLow ? 1000 : 8);
    ScriptedHost host;
    run::RunState state;
    const auto outcome =
        jobs::FileOpen(*jobs::FindJob("crlf"), state, host, fs, {dir.Path(), names, false});
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(outcome.failures, 0) << (host.messages.empty() ? "" : host.messages.back().text);
    EXPECT_EQ(outcome.fileCount, 60);
    for (const auto& name : names) EXPECT_EQ(ReadFile(dir / name), "line\r\n") << name;
    EXPECT_TRUE(OursIn(dir.Path()).empty());
  }
}

// Files f0.txt, f1.txt, ... of one line with a CR each; their names.
std::vector<std::string> LineFiles(const TempDir& dir, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back("f" + std::to_string(i) + ".txt");
    WriteFile(dir / names.back(), "line\r");
  }
  return names;
}

// A FUSE server that went away answers ENOTCONN to everything from some moment on; a medium
// unplugged, or a FUSE server whose device went away, answers EIO.
class VanishingFileSystem final : public test::ForwardingFileSystem {
 public:
  VanishingFileSystem(fs::FileSystem& real, int after, std::errc error)
      : ForwardingFileSystem(real), left_(after), error_(error) {}
  std::error_code ListDirectory(const std::string& directory, fs::LinkPolicy links,
                                std::vector<fs::DirectoryEntry>& entries) override {
    return Gone() ? Error() : real_.ListDirectory(directory, links, entries);
  }
  bool IsOrdinaryFile(const std::string& path) override {
    return !Gone() && real_.IsOrdinaryFile(path);
  }
  std::error_code Status(const std::string& path, fs::FileStatus& status) override {
    return Gone() ? Error() : real_.Status(path, status);
  }
  std::unique_ptr<fs::DirectoryHold> HoldDirectory(const std::string& path,
                                                   std::error_code& ec) override {
    if (Gone()) ec = Error();
    return Gone() ? nullptr : real_.HoldDirectory(path, ec);
  }
  std::unique_ptr<text::InputFile> OpenRead(const std::string& path, std::error_code& ec) override {
    if (!Gone() && --left_ < 0) gone_ = true;
    if (Gone()) ec = Error();
    return Gone() ? nullptr : real_.OpenRead(path, ec);
  }

 private:
  bool Gone() const { return gone_; }
  std::error_code Error() const { return std::make_error_code(error_); }
  int left_;
  std::errc error_;
  bool gone_ = false;
};

// The medium goes away during a run: one message says so and the run stops, instead of a
// failure, or a missing file, for every file after.
TEST(Batch, AFileSystemThatWentAwayStopsTheRunWithOneMessage) {
  for (const std::errc error : {std::errc::not_connected, std::errc::io_error}) {
    SCOPED_TRACE(std::make_error_code(error).message());
    TempDir dir;
    const std::vector<std::string> names = LineFiles(dir, 8);
    fs::PosixFileSystem disk;
    VanishingFileSystem fs(disk, 3, error);
    ScriptedHost host;
    run::RunState state;
    const auto outcome =
        jobs::FileOpen(*jobs::FindJob("crlf"), state, host, fs, {dir.Path(), names, false});
    EXPECT_EQ(outcome.failures, 1);
    EXPECT_EQ(outcome.missing, 0);
    int stops = 0;
    for (const auto& m : host.messages) {
      EXPECT_EQ(m.text.find("ファイルが見つかりません"), std::string::npos) << m.text;
      if (m.text.find("実行を止めました") != std::string::npos) ++stops;
    }
    EXPECT_EQ(stops, 1);
  }
}

// An I/O error in one file of a medium that still answers (a bad block) is that file's failure:
// the run goes on with the next.
class OneBadFile final : public test::ForwardingFileSystem {
 public:
  OneBadFile(fs::FileSystem& real, std::string bad)
      : ForwardingFileSystem(real), bad_(std::move(bad)) {}
  std::unique_ptr<text::InputFile> OpenRead(const std::string& path, std::error_code& ec) override {
    if (path != bad_) return real_.OpenRead(path, ec);
    ec = std::make_error_code(std::errc::io_error);
    return nullptr;
  }

 private:
  std::string bad_;
};

TEST(Batch, AnIoErrorOfOneFileOnAMediumThatAnswersFailsThatFileAlone) {
  TempDir dir;
  const std::vector<std::string> names = LineFiles(dir, 4);
  fs::PosixFileSystem disk;
  OneBadFile fs(disk, dir / "f1.txt");
  ScriptedHost host;
  run::RunState state;
  const auto outcome =
      jobs::FileOpen(*jobs::FindJob("crlf"), state, host, fs, {dir.Path(), names, false});
  EXPECT_EQ(outcome.failures, 1);
  EXPECT_EQ(outcome.fileCount, 3);
  EXPECT_EQ(ReadFile(dir / "f1.txt"), "line\r");
  EXPECT_EQ(ReadFile(dir / "f3.txt"), "line\r\n");
  for (const auto& m : host.messages) EXPECT_EQ(m.text.find("実行を止めました"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
