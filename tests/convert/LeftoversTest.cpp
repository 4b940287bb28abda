// What a stopped run leaves behind, what a second run does meanwhile, and a file that changes while
// it is converted: the next run puts old bytes back, removes what nobody holds, leaves alone what
// another run holds, and never replaces a file that changed since it was read.
#include "convert/Leftovers.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "convert/LineBreakWorker.h"
#include "convert/WrdFix.h"
#include "fs/PosixFileSystem.h"
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"
#include "support/ForwardingFileSystem.h"
#include "support/HeaderTestSupport.h"
#include "support/RewriteFixture.h"
#include "support/TempDir.h"

namespace tarnwick::convert {
namespace {

using test::Exists;
using test::ReadFile;
using test::WriteFile;

const std::string kOld = "first\rsecond\r";
const std::string kNew = "first\r\nsecond\r\n";
// What a run killed while writing over the file in place left in it: new bytes, then old ones.
const std::string kMixture = "first\r\nsecond\r";

void Append(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Another run, as far as the locks go: an open file of its own with an advisory lock on it.
class OtherRun {
 public:
  explicit OtherRun(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0) << path;
  }
  ~OtherRun() { ::close(fd_); }

 private:
  int fd_;
};

// The hidden name a run gives its KIND file for `file`: named for it, and recording its inode.
std::string HiddenFor(const std::string& file, const char* kind, const char* suffix,
                      const std::string& identityOf = {}) {
  struct stat st {};
  EXPECT_EQ(::stat((identityOf.empty() ? file : identityOf).c_str(), &st), 0) << file;
  std::string digits;
  for (std::uint64_t inode = st.st_ino; inode != 0 || digits.empty(); inode /= 36) {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[inode % 36]);
  }
  const std::string name = file.substr(file.rfind('/') + 1);
  return file.substr(0, file.rfind('/') + 1) + "." + name + ".tarnwick-" + kind + "-" + digits +
         "-" + suffix;
}

struct LeftoversTest : test::RewriteFixture {
  // The directory empty again, and nothing said yet: the next case of a table.
  void Afresh() {
    std::filesystem::remove_all(dir.Path());
    std::filesystem::create_directory(dir.Path());
    host.messages.clear();
  }
  std::vector<std::string> Hidden() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
      const std::string name = e.path().filename().string();
      if (name.front() == '.') names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  bool Said(std::string_view text) const {
    for (const auto& m : host.messages) {
      if (m.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// The copy of an interrupted in-place rewrite is put back before the file is converted, in each
// layout the in-place route serves and with or without a backup; the next conversion starts from
// the old bytes, so the backup holds them too.
TEST_F(LeftoversTest, PutsOldBytesBackBeforeTheFileIsConverted) {
  for (const bool secondName : {false, true}) {
    for (const bool keep : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "second name " << secondName << ", backup " << keep);
      Afresh();
      const std::string file = dir / "memo.txt";
      WriteFile(file, kMixture);
      if (secondName) std::filesystem::create_hard_link(file, dir / "memo-too.txt");
      // The copy of the old bytes, and the new contents the interrupted run was writing over
      // the file.
      const std::string copy = HiddenFor(file, "old", "a1B2c3");
      WriteFile(copy, kOld);
      WriteFile(HiddenFor(file, "new", "d4E5f6"), kNew);
      state.KeepBackups = keep;
      fs::PosixFileSystem disk;
      run::RunContext context(state, host, disk);
      FileOpen2(context, file);
      context.SyncChangedDirectories();
      EXPECT_TRUE(Said("「" + file + "」\n書き換えが中断されていたので、元の内容を「" + copy +
                       "」から戻しました。"));
      EXPECT_EQ(ReadFile(file), kNew);
      if (secondName) {
        EXPECT_EQ(ReadFile(dir / "memo-too.txt"), kNew);
      }
      EXPECT_EQ(Exists(dir / "memo.bak"), keep);
      if (keep) {
        EXPECT_EQ(ReadFile(dir / "memo.bak"), kOld);
      }
      EXPECT_TRUE(Hidden().empty());
      EXPECT_EQ(context.refused, 0);
    }
  }
}

// A copy belongs to the file it is named for: another file's copy stays, and so does the copy of
// a file that another run is changing, or one of two copies nobody can choose between.
TEST_F(LeftoversTest, LeavesAloneWhatItCannotPutBackSafely) {
  const std::string file = dir / "memo.txt";
  struct Case {
    const char* name;
    std::vector<std::string> copies;
    bool held;
    bool converted;
    const char* message;
  } cases[] = {
      {"another file's copy", {"memo.doc:a1B2c3"}, false, true, nullptr},
      {"a copy held by another run",
       {"memo.txt:a1B2c3"},
       true,
       false,
       "別の実行がこのファイルを変更中なので、変更していません。"},
      {"two copies",
       {"memo.txt:a1B2c3", "memo.txt:d4E5f6"},
       false,
       false,
       "元の内容の控えが複数あるので"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh();
    WriteFile(file, kOld);
    WriteFile(dir / "memo.doc", "another file");
    std::vector<std::string> copies;
    for (const auto& copy : c.copies) {
      const auto colon = copy.find(':');
      copies.push_back(HiddenFor(dir / copy.substr(0, colon), "old", copy.c_str() + colon + 1));
      WriteFile(copies.back(), kOld);
    }
    std::optional<OtherRun> other;
    if (c.held) other.emplace(copies.front());
    fs::PosixFileSystem disk;
    run::RunContext context(state, host, disk);
    FileOpen2(context, file);
    EXPECT_EQ(ReadFile(file), c.converted ? kNew : kOld);
    for (const auto& copy : copies) EXPECT_TRUE(Exists(copy)) << copy;
    EXPECT_EQ(context.refused, c.converted ? 0 : 1);
    if (c.message != nullptr) {
      EXPECT_TRUE(Said(c.message));
    }
  }
}

// Hidden files of ours that no live run holds go, each with a note, the first time a run comes
// to their directory, once they prove to be made for their file; one held by a run, or whose file
// a run holds, one whose file is gone, and names of other programs stay. One named for the file
// at hand that proves nothing (the older form, without the file's identity) is named.
TEST_F(LeftoversTest, RemovesWhatNoLiveRunHolds) {
  const std::string file = dir / "memo.txt";
  WriteFile(file, kOld);
  WriteFile(dir / "busy.txt", "another run is changing this");
  WriteFile(dir / "other.txt", "a file the run does not take");
  WriteFile(dir / "held.txt", "a file the run does not take");
  const std::vector<std::string> stale = {HiddenFor(file, "new", "a1B2c3"),
                                          HiddenFor(dir / "other.txt", "tmp", "d4E5f6")};
  const std::vector<std::string> kept = {
      HiddenFor(dir / "held.txt", "new", "j0K1l2"), HiddenFor(dir / "busy.txt", "new", "m3N4o5"),
      dir / ".gone.txt.tarnwick-new-g7H8i9",        dir / ".memo.txt.tarnwick-XyZ123",
      dir / ".memo.txt.tarnwick-new-toolong",       dir / ".notes"};
  const std::string unproven = dir / ".memo.txt.tarnwick-new-p0Q1r2";
  for (const auto& name : stale) WriteFile(name, "unfinished");
  for (const auto& name : kept) WriteFile(name, "unfinished");
  WriteFile(unproven, "unfinished");
  OtherRun heldLeftover(kept[0]);
  OtherRun heldFile(dir / "busy.txt");
  FileOpen2(ctx, file);
  ctx.SyncChangedDirectories();
  EXPECT_EQ(ReadFile(file), kNew);
  for (const auto& name : stale) {
    EXPECT_FALSE(Exists(name)) << name;
    EXPECT_TRUE(
        Said("「" + name + "」\n中断された実行が残した作業中のファイルなので、削除しました。"))
        << name;
  }
  for (const auto& name : kept) EXPECT_TRUE(Exists(name)) << name;
  EXPECT_TRUE(Exists(unproven));
  EXPECT_TRUE(Said("「" + unproven + "」\n「" + file +
                   "」のためにこのプログラムが作ったファイルとは確かめられないので、"
                   "そのままにしてあります。"));
  EXPECT_EQ(ctx.refused, 1);
  // Once a run: a leftover that appears later in a directory already looked through stays.
  WriteFile(dir / "late.txt", kOld);
  const std::string late = HiddenFor(dir / "late.txt", "new", "p6Q7r8");
  WriteFile(late, "unfinished");
  FileOpen2(ctx, dir / "late.txt");
  EXPECT_TRUE(Exists(late));
}

// A hidden file that this program did not make for this file is never acted on, and its bytes
// never reach the file: planted by another user, a link to a file that user may not read (or a
// second name of one), or carrying another file's identity. It is named, and left as it is; a
// copy of old bytes leaves the file alone too, since the file may be torn.
TEST_F(LeftoversTest, ActsOnlyOnWhatItMadeForTheFile) {
  const std::string file = dir / "memo.txt", secret = dir / "secret";
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    const char* kind;
    std::function<void(const std::string& hidden)> plant;
    bool needsRoot;
  } cases[] = {
      {"another user's copy", "old",
       [&](const std::string& hidden) {
         WriteFile(hidden, "another user's bytes");
         ASSERT_EQ(::chown(hidden.c_str(), 65534, 65534), 0);
       },
       true},
      {"another user's new contents", "new",
       [&](const std::string& hidden) {
         WriteFile(hidden, "another user's bytes");
         ASSERT_EQ(::chown(hidden.c_str(), 65534, 65534), 0);
       },
       true},
      {"a link to a secret", "old",
       [&](const std::string& hidden) { std::filesystem::create_symlink(secret, hidden); }, false},
      {"a second name of a secret", "old",
       [&](const std::string& hidden) { std::filesystem::create_hard_link(secret, hidden); },
       false},
      {"another file's identity", "old",
       [&](const std::string&) {
         WriteFile(dir / "other.txt", "other");
         WriteFile(HiddenFor(file, "old", "z9Y8x7", dir / "other.txt"), "other's old bytes");
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) {
      std::printf("skipped \"%s\": planting another user's file needs root\n", c.name);
      continue;
    }
    Afresh();
    WriteFile(file, kMixture);
    WriteFile(secret, "root's secret\r");
    ::chmod(secret.c_str(), 0600);
    std::string hidden = HiddenFor(file, c.kind, "a1B2c3");
    c.plant(hidden);
    if (!Exists(hidden)) hidden = HiddenFor(file, c.kind, "z9Y8x7", dir / "other.txt");
    const std::string before = ReadFile(hidden);
    fs::PosixFileSystem disk;
    run::RunContext context(state, host, disk);
    FileOpen2(context, file);
    context.SyncChangedDirectories();
    const bool copy = std::string_view(c.kind) == "old";
    EXPECT_EQ(ReadFile(file), copy ? kMixture : kMixture + "\n");
    EXPECT_EQ(ReadFile(hidden), before);
    EXPECT_EQ(ReadFile(secret), "root's secret\r");
    EXPECT_TRUE(Said("「" + hidden + "」\n「" + file +
                     "」のためにこのプログラムが作ったファイルとは確かめられないので、"
                     "そのままにしてあります。" +
                     (copy ? "このファイルも変更していません。" : "")));
    EXPECT_FALSE(Said("書き換えが中断されていたので"));
    EXPECT_GE(context.refused, 1);
  }
}

// A file saved anew after an interrupted in-place rewrite holds neither old bytes nor new ones
// up to a point: the copy is not put back over it. Both stay, both are named, the run fails.
TEST_F(LeftoversTest, NeverPutsACopyBackOverALaterEdit) {
  const std::string file = dir / "memo.txt";
  WriteFile(file, "what the user wrote after the kill\r");
  const std::string copy = HiddenFor(file, "old", "a1B2c3");
  WriteFile(copy, kOld);
  WriteFile(HiddenFor(file, "new", "d4E5f6"), kNew);
  FileOpen2(ctx, file);
  EXPECT_EQ(ReadFile(file), "what the user wrote after the kill\r");
  EXPECT_EQ(ReadFile(copy), kOld);
  EXPECT_TRUE(
      Said("「" + file +
           "」\n書き換えが中断された後でこのファイルは変更されているので、元の内容の控え「" + copy +
           "」は戻していません。ファイルも控えもそのままにしてあります。"));
  EXPECT_EQ(ctx.refused, 1);
  EXPECT_FALSE(Exists(dir / "memo.bak"));
}

// A second run meets a file that another run is changing: it says so and leaves the file, in
// both rewriting jobs, and nothing of it is left behind.
TEST_F(LeftoversTest, LeavesAFileAnotherRunIsChanging) {
  struct Case {
    const char* name;
    void (*worker)(run::RunContext&, const std::string&);
    std::string before;
  } cases[] = {{"crlf", FileOpen2, kOld}, {"wrd", FileOpen1, "@LOCATE(1,2)\r"}};
  for (const auto& c : cases) {
    // The other run holds the file, or, between closing the file and renaming its new contents
    // over it, those new contents.
    for (const bool newContents : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (newContents ? ", its new contents held" : ""));
      Afresh();
      const std::string file = dir / "song.txt";
      WriteFile(file, c.before);
      const std::string fresh = HiddenFor(file, "new", "a1B2c3");
      if (newContents) WriteFile(fresh, "new contents");
      OtherRun other(newContents ? fresh : file);
      fs::PosixFileSystem disk;
      run::RunContext context(state, host, disk);
      c.worker(context, file);
      EXPECT_EQ(ReadFile(file), c.before);
      EXPECT_EQ(context.refused, 1);
      EXPECT_TRUE(
          Said("「" + file + "」\n別の実行がこのファイルを変更中なので、変更していません。"));
      EXPECT_FALSE(Exists(dir / "song.bak"));
      EXPECT_EQ(Hidden().size(), newContents ? 1u : 0u);
    }
  }
}

// A name that is gone while new contents made for it lie beside it (a rename that the medium made
// in two steps, cut between them): those new contents take the name back, whether the run names
// the missing file or only comes to its directory; never removed. Anything that does not prove
// them this program's, or leaves a choice, is left as it is.
TEST_F(LeftoversTest, AMissingNameGetsItsNewContentsBack) {
  struct Case {
    const char* name;
    bool named;         // the run names the missing file, or only another file beside it
    int copies = 1;     // new contents made for the name
    bool held = false;  // by a live run
    bool oldCopy = false;
    bool noIdentity = false;
    bool back = true;
  } cases[] = {
      {"named by the run", true},
      {"in a directory the run comes to", false},
      {"two new files for it", true, 2, false, false, false, false},
      {"held by a live run", true, 1, true, false, false, false},
      {"beside a copy of old bytes", false, 1, false, true, false, false},
      {"without the file's identity", true, 1, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh();
    const std::string gone = dir / "gone.txt";
    WriteFile(gone, kOld);
    std::vector<std::string> fresh;
    for (int i = 0; i < c.copies; ++i) {
      fresh.push_back(c.noIdentity ? dir / ".gone.txt.tarnwick-new-a1B2c3"
                                   : HiddenFor(gone, "new", i == 0 ? "a1B2c3" : "d4E5f6"));
      WriteFile(fresh.back(), kNew);
    }
    if (c.oldCopy) WriteFile(HiddenFor(gone, "old", "g7H8i9"), kOld);
    std::filesystem::remove(gone);
    WriteFile(dir / "memo.txt", kOld);
    std::optional<OtherRun> other;
    if (c.held) other.emplace(fresh.front());
    run::RunState runState;
    fs::PosixFileSystem disk;
    const auto outcome = jobs::FileOpen(*jobs::FindJob("crlf"), runState, host, disk,
                                        {dir.Path(), {c.named ? "gone.txt" : "memo.txt"}, false});
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_EQ(Exists(gone), c.back);
    if (c.back) {
      EXPECT_EQ(ReadFile(gone), kNew);
      EXPECT_FALSE(Exists(fresh.front()));
      EXPECT_TRUE(Said("この名前のファイルがなくなっていたので"));
      EXPECT_EQ(outcome.fileCount, 1);
      EXPECT_EQ(outcome.missing, 0);
    }
    for (std::size_t i = c.back ? 1 : 0; i < fresh.size(); ++i) {
      EXPECT_TRUE(Exists(fresh[i])) << fresh[i];
    }
  }
}

// The original as another program changes it while it is being read: `change` runs once, after
// the first read; or, `beforeRename`, once the run opens the new contents to take their lock,
// which it does after its last check through the original's descriptor and before it closes it
// and renames.
class ChangingFileSystem final : public test::ForwardingFileSystem {
 public:
  ChangingFileSystem(fs::FileSystem& real, std::string path, std::function<void()> change,
                     bool beforeRename = false)
      : ForwardingFileSystem(real),
        path_(std::move(path)),
        change_(std::move(change)),
        beforeRename_(beforeRename) {}

  std::unique_ptr<text::InputFile> OpenRead(const std::string& path, std::error_code& ec) override {
    auto real = real_.OpenRead(path, ec);
    if (beforeRename_) {
      if (real && change_ && path.find(".tarnwick-new-") != std::string::npos)
        std::exchange(change_, nullptr)();
      return real;
    }
    if (!real || path != path_ || !change_) return real;
    return std::make_unique<Changing>(std::move(real), std::exchange(change_, nullptr));
  }

 private:
  class Changing final : public text::InputFile {
   public:
    Changing(std::unique_ptr<text::InputFile> real, std::function<void()> change)
        : real_(std::move(real)), change_(std::move(change)) {}
    std::size_t Read(char* buffer, std::size_t size, std::error_code& ec) override {
      const std::size_t n = real_->Read(buffer, size, ec);
      if (change_) std::exchange(change_, nullptr)();
      return n;
    }
    std::size_t ReadAt(std::int64_t offset, char* buffer, std::size_t size,
                       std::error_code& ec) override {
      return real_->ReadAt(offset, buffer, size, ec);
    }
    std::error_code Close() override { return real_->Close(); }
    std::error_code Stamp(text::FileStamp& stamp) override { return real_->Stamp(stamp); }
    std::error_code LockExclusive() override { return real_->LockExclusive(); }

   private:
    std::unique_ptr<text::InputFile> real_;
    std::function<void()> change_;
  };

  std::string path_;
  std::function<void()> change_;
  bool beforeRename_;
};

// Lines appended by a download or an editor while the file is converted would be lost with the
// old inode; a file replaced under its name meanwhile is no longer the file that was read.
// Either way the file is left as it now is, with a message, on both routes, also when the change
// comes after the last check through the original's descriptor: its name is checked again once
// the descriptor is closed, right before the rename.
TEST_F(LeftoversTest, DoesNotReplaceAFileThatChangedWhileItWasConverted) {
  const std::string file = dir / "log.txt";
  struct Case {
    const char* name;
    bool secondName;  // the in-place route
    bool keep;
    std::function<void()> change;
    std::string after;
    bool beforeRename = false;
  } cases[] = {
      {"appended right before the rename", false, true, [&] { Append(file, "third\r"); },
       kOld + "third\r", true},
      {"appended right before the rename, no backup", false, false,
       [&] { Append(file, "third\r"); }, kOld + "third\r", true},
      {"replaced under its name right before the rename", false, true,
       [&] {
         WriteFile(dir / "other", "another file");
         std::filesystem::rename(dir / "other", file);
       },
       "another file", true},
      {"appended", false, true, [&] { Append(file, "third\r"); }, kOld + "third\r"},
      {"appended, no backup", false, false, [&] { Append(file, "third\r"); }, kOld + "third\r"},
      {"appended, in place", true, true, [&] { Append(file, "third\r"); }, kOld + "third\r"},
      {"replaced under its name", false, true,
       [&] {
         WriteFile(dir / "other", "another file");
         std::filesystem::rename(dir / "other", file);
       },
       "another file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh();
    WriteFile(file, kOld);
    if (c.secondName) std::filesystem::create_hard_link(file, dir / "log-too.txt");
    state.KeepBackups = c.keep;
    fs::PosixFileSystem disk;
    ChangingFileSystem changing(disk, file, c.change, c.beforeRename);
    run::RunContext context(state, host, changing);
    FileOpen2(context, file);
    context.SyncChangedDirectories();
    EXPECT_EQ(ReadFile(file), c.after);
    EXPECT_EQ(context.refused, 1);
    EXPECT_TRUE(
        Said("「" + file +
             "」\nこのファイルは変換中に変更されたので、置き換えていません。元のままです。"));
    EXPECT_FALSE(Exists(dir / "log.bak"));
    EXPECT_TRUE(Hidden().empty());
  }
}

// Header creation holds its output directory for the whole run: a second run into it stores
// nothing, says why, and leaves the working file alone.
TEST(HeaderLock, ASecondRunIntoTheSameDirectoryLeavesItAlone) {
  test::TempDir logs, out;
  WriteFile(logs / "a.log", test::Log({"補足説明：", "VIEWER.LZH", "－ダウンロード開始－"}));
  WriteFile(out / "wp_hed.tmp", "the other run's description");
  OtherRun other(out.Path());
  test::HeadersRun run;
  fs::PosixFileSystem disk;
  test::RunHeaders(run, disk, out.Path(), {logs / "a.log"});
  EXPECT_EQ(run.outcome.fileCount, 0);
  EXPECT_EQ(run.outcome.refused, 1);
  ASSERT_FALSE(run.host.messages.empty());
  EXPECT_EQ(
      run.host.messages.front().text,
      "「" + out.Path() +
          "」\n別の実行がこのディレクトリで補足説明を作成中なので、「wp_hed.tmp」を使いませんでし"
          "た。補足説明は保存していません。");
  EXPECT_EQ(test::DirectoryContents(out.Path()),
            (std::map<std::string, std::string>{{"wp_hed.tmp", "the other run's description"}}));
}

}  // namespace
}  // namespace tarnwick::convert
