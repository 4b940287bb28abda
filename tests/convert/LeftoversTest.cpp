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
      const std::string file = dir / "memo.txt", copy = dir / ".memo.txt.tarnwick-old-a1B2c3";
      WriteFile(file, kMixture);
      if (secondName) std::filesystem::create_hard_link(file, dir / "memo-too.txt");
      WriteFile(copy, kOld);
      state.KeepBackups = keep;
      run::RunContext context(state, host, fs::PosixFileSystemInstance());
      FileOpen2(context, file);
      context.SyncChangedDirectories();
      EXPECT_TRUE(Said("「" + file + "」\n書き換えが中断されていたので、元の内容を「" + copy +
                       "」から戻しました。"));
      EXPECT_EQ(ReadFile(file), kNew);
      if (secondName) EXPECT_EQ(ReadFile(dir / "memo-too.txt"), kNew);
      EXPECT_EQ(Exists(dir / "memo.bak"), keep);
      if (keep) EXPECT_EQ(ReadFile(dir / "memo.bak"), kOld);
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
      {"another file's copy", {".memo.doc.tarnwick-old-a1B2c3"}, false, true, nullptr},
      {"a copy held by another run",
       {".memo.txt.tarnwick-old-a1B2c3"},
       true,
       false,
       "別の実行がこのファイルを変更中なので、変更していません。"},
      {"two copies",
       {".memo.txt.tarnwick-old-a1B2c3", ".memo.txt.tarnwick-old-d4E5f6"},
       false,
       false,
       "元の内容の控えが複数あるので"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Afresh();
    WriteFile(file, kOld);
    for (const auto& copy : c.copies) WriteFile(dir / copy, "old bytes of another day");
    std::optional<OtherRun> other;
    if (c.held) other.emplace(dir / c.copies.front());
    run::RunContext context(state, host, fs::PosixFileSystemInstance());
    FileOpen2(context, file);
    EXPECT_EQ(ReadFile(file), c.converted ? kNew : kOld);
    for (const auto& copy : c.copies) EXPECT_TRUE(Exists(dir / copy)) << copy;
    EXPECT_EQ(context.refused, c.converted ? 0 : 1);
    if (c.message != nullptr) EXPECT_TRUE(Said(c.message));
  }
}

// Hidden files of ours that no live run holds go, each with a note, the first time a run comes
// to their directory; one held by a run, or whose file a run holds, and names of other programs
// stay.
TEST_F(LeftoversTest, RemovesWhatNoLiveRunHolds) {
  const std::string file = dir / "memo.txt";
  WriteFile(file, kOld);
  WriteFile(dir / "busy.txt", "another run is changing this");
  const std::vector<std::string> stale = {".memo.txt.tarnwick-new-a1B2c3",
                                          ".other.txt.tarnwick-tmp-d4E5f6",
                                          ".gone.txt.tarnwick-new-g7H8i9"};
  const std::vector<std::string> kept = {
      ".held.txt.tarnwick-new-j0K1l2", ".busy.txt.tarnwick-new-m3N4o5", ".memo.txt.tarnwick-XyZ123",
      ".memo.txt.tarnwick-new-toolong", ".notes"};
  for (const auto& name : stale) WriteFile(dir / name, "unfinished");
  for (const auto& name : kept) WriteFile(dir / name, "unfinished");
  OtherRun heldLeftover(dir / ".held.txt.tarnwick-new-j0K1l2");
  OtherRun heldFile(dir / "busy.txt");
  FileOpen2(ctx, file);
  ctx.SyncChangedDirectories();
  EXPECT_EQ(ReadFile(file), kNew);
  for (const auto& name : stale) {
    EXPECT_FALSE(Exists(dir / name)) << name;
    EXPECT_TRUE(Said("「" + (dir / name) +
                     "」\n中断された実行が残した作業中のファイルなので、削除しました。"))
        << name;
  }
  for (const auto& name : kept) EXPECT_TRUE(Exists(dir / name)) << name;
  // Once a run: a leftover that appears later in a directory already looked through stays.
  WriteFile(dir / ".late.txt.tarnwick-new-p6Q7r8", "unfinished");
  WriteFile(dir / "late.txt", kOld);
  FileOpen2(ctx, dir / "late.txt");
  EXPECT_TRUE(Exists(dir / ".late.txt.tarnwick-new-p6Q7r8"));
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
    SCOPED_TRACE(c.name);
    const std::string file = dir / "song.txt";
    WriteFile(file, c.before);
    OtherRun other(file);
    run::RunContext context(state, host, fs::PosixFileSystemInstance());
    c.worker(context, file);
    EXPECT_EQ(ReadFile(file), c.before);
    EXPECT_EQ(context.refused, 1);
    EXPECT_TRUE(Said("「" + file + "」\n別の実行がこのファイルを変更中なので、変更していません。"));
    EXPECT_FALSE(Exists(dir / "song.bak"));
    EXPECT_TRUE(Hidden().empty());
  }
}

// The original as another program changes it while it is being read: `change` runs once, after
// the first read.
class ChangingFileSystem final : public test::ForwardingFileSystem {
 public:
  ChangingFileSystem(std::string path, std::function<void()> change)
      : ForwardingFileSystem(fs::PosixFileSystemInstance()),
        path_(std::move(path)),
        change_(std::move(change)) {}

  std::unique_ptr<text::InputFile> OpenRead(const std::string& path, std::error_code& ec) override {
    auto real = real_.OpenRead(path, ec);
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
};

// Lines appended by a download or an editor while the file is converted would be lost with the
// old inode; a file replaced under its name meanwhile is no longer the file that was read.
// Either way the file is left as it now is, with a message, on both routes.
TEST_F(LeftoversTest, DoesNotReplaceAFileThatChangedWhileItWasConverted) {
  const std::string file = dir / "log.txt";
  struct Case {
    const char* name;
    bool secondName;  // the in-place route
    bool keep;
    std::function<void()> change;
    std::string after;
  } cases[] = {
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
    ChangingFileSystem changing(file, c.change);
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
  test::RunHeaders(run, fs::PosixFileSystemInstance(), out.Path(), {logs / "a.log"});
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
