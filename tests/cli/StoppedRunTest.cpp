// Runs that are killed with kill -9, held in the middle while a second run comes, or whose file
// another program appends to: each run is a process of its own, stopped at a chosen call by its
// system-call table, and the second run is tarnwick-cli as a user starts it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "fs/PosixFileSystem.h"
#include "fs/Syscalls.h"
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"
#include "support/HeaderTestSupport.h"
#include "support/RunProgram.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

using test::Exists;
using test::ReadFile;
using test::RunProgram;
using test::TempDir;
using test::WriteFile;

using test::Repeat;

// Large enough that the new contents take several writes.
const std::string kOld = Repeat("\x93\xFA\x96\x7B line\r", 100000);
const std::string kNew = Repeat("\x93\xFA\x96\x7B line\r\n", 100000);

// Where the child stops: at the `occurrence`-th call `call` ("read", "write", "rename") on a
// hidden file of ours or on a file the user sees, with `signal`.
struct StopPoint {
  const char* call;
  bool hidden;
  int occurrence;
  int signal;
};
StopPoint stopAt;
int calls = 0;

bool Hidden(int fd) {
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return false;
  path[n] = '\0';
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr && slash[1] == '.';
}

void MaybeStop(const char* call, bool hidden) {
  if (std::strcmp(call, stopAt.call) == 0 && hidden == stopAt.hidden &&
      ++calls == stopAt.occurrence) {
    ::raise(stopAt.signal);
  }
}

// One run of `job` in a process of its own; its exit status is 0 when everything went through.
pid_t RunInChild(const char* job, const std::string& dir, std::vector<std::string> names,
                 bool keepBackups, StopPoint stop, const std::string& outputDir = {}) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  stopAt = stop;
  fs::Syscalls table = fs::KernelSyscalls();
  table.read = [](int fd, void* buffer, std::size_t size) {
    MaybeStop("read", Hidden(fd));
    return fs::KernelSyscalls().read(fd, buffer, size);
  };
  table.write = [](int fd, const void* buffer, std::size_t size) {
    MaybeStop("write", Hidden(fd));
    return fs::KernelSyscalls().write(fd, buffer, size);
  };
  table.renameat = [](int fromDirectory, const char* from, int toDirectory, const char* to) {
    MaybeStop("rename", true);
    return fs::KernelSyscalls().renameat(fromDirectory, from, toDirectory, to);
  };
  test::ScriptedHost host;
  if (!outputDir.empty()) host.AnswerDirectory(outputDir);
  run::RunState state;
  state.KeepBackups = keepBackups;
  fs::PosixFileSystem disk(table);
  const auto outcome =
      jobs::FileOpen(*jobs::FindJob(job), state, host, disk, {dir, std::move(names), false});
  ::_exit(outcome.failures == 0 && outcome.refused == 0 && outcome.missing == 0 ? 0 : 1);
}

int WaitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

void WaitUntilStopped(pid_t pid) {
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  ASSERT_TRUE(WIFSTOPPED(status)) << "the run ended before its stop: " << status;
}

std::vector<std::string> HiddenNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.') names.push_back(name);
  }
  return names;
}

// kill -9 at chosen moments; the next run in the directory tells what it found and puts it right.
TEST(KilledRun, TheNextRunPutsItRight) {
  struct Case {
    const char* name;
    bool secondName;  // the in-place route
    StopPoint kill;
    const char* next;  // the file the next run takes
    const char* note;
    bool converted;  // the file the run was killed on holds its new bytes afterwards
  } cases[] = {
      {"writing over the file in place",
       true,
       {"write", false, 2, SIGKILL},
       "a.txt",
       "書き換えが中断されていたので、元の内容を",
       true},
      {"writing the new contents",
       false,
       {"write", true, 2, SIGKILL},
       "a.txt",
       "中断された実行が残した作業中のファイルなので、削除しました。",
       true},
      {"just before the new contents go in place, another file next",
       false,
       {"rename", true, 1, SIGKILL},
       "b.txt",
       "中断された実行が残した作業中のファイルなので、削除しました。",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "a.txt", kOld);
    WriteFile(dir / "b.txt", "b\r");
    if (c.secondName) std::filesystem::create_hard_link(dir / "a.txt", dir / "a-too.txt");
    const int status = WaitFor(RunInChild("crlf", dir.Path(), {"a.txt"}, false, c.kill));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_FALSE(HiddenNames(dir.Path()).empty()) << "the kill left nothing to recover";

    const auto next = RunProgram(TARNWICK_CLI, {"crlf", c.next}, dir.Path());
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.err.find(c.note), std::string::npos) << next.err;
    EXPECT_TRUE(ReadFile(dir / "a.txt") == (c.converted ? kNew : kOld));
    if (c.secondName) {
      EXPECT_TRUE(ReadFile(dir / "a-too.txt") == ReadFile(dir / "a.txt"));
    }
    if (c.converted) {
      EXPECT_TRUE(ReadFile(dir / "a.bak") == kOld);
    }
    EXPECT_TRUE(HiddenNames(dir.Path()).empty());
  }
}

// A header creation killed while it creates a batch's files under their names: the same command
// again removes what it left of a description cut short, keeps what was whole, and stores every
// description once more; no name holds a part of one, and nothing hidden is left.
TEST(KilledRun, TheSameHeaderCreationLeavesOnlyWholeDescriptions) {
  TempDir logs, out;
  std::vector<std::string> lines;
  std::set<std::string> whole;
  for (int i = 0; i < 50; ++i) {
    const std::string name = "FILE" + std::to_string(i) + ".LZH";
    lines.insert(lines.end(), {"補足説明：", name, Repeat("text ", 200), "－ダウンロード開始－"});
    whole.insert(test::Log({name, Repeat("text ", 200)}));
  }
  WriteFile(logs / "a.log", test::Log(lines));
  for (const int kill : {1, 7}) {
    SCOPED_TRACE("killed at header file " + std::to_string(kill));
    std::filesystem::remove_all(out.Path());
    std::filesystem::create_directories(out.Path());
    // The write of a header file's bytes, made right after it was created under its name.
    const int status = WaitFor(RunInChild("headers", "", {logs / "a.log"}, true,
                                          {"write", false, kill, SIGKILL}, out.Path()));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_FALSE(HiddenNames(out.Path()).empty()) << "no journal beside the files";
    ASSERT_TRUE(test::Exists(out / ("FILE" + std::to_string(kill - 1) + ".doc")));

    const auto next = RunProgram(TARNWICK_CLI, {"headers", "-o", out.Path(), "a.log"}, logs.Path());
    EXPECT_EQ(next.status, 0) << next.err;
    const auto stored = test::DirectoryContents(out.Path());
    // The files written whole before the kill, and every description of the second run.
    EXPECT_EQ(stored.size(), static_cast<std::size_t>(50 + kill - 1));
    for (const auto& [name, bytes] : stored) {
      EXPECT_TRUE(whole.contains(bytes)) << name << " holds no whole description";
    }
    for (int i = 0; i < 50; ++i) {
      EXPECT_TRUE(test::Exists(out / ("FILE" + std::to_string(i) + ".doc"))) << i;
    }
    EXPECT_TRUE(HiddenNames(out.Path()).empty());
  }
}

// While a run is held in the middle of a file, `info` reports its copy of the old bytes without
// touching it, and a second run of either rewriting job leaves the file alone with exit status
// 1; the first run then finishes as if alone, and the file is converted once.
TEST(TwoRuns, TheSecondLeavesTheFileToTheFirst) {
  struct Case {
    const char* name;
    const char* job;
    std::string before, after;
    bool secondName;
    StopPoint stop;
  } cases[] = {
      {"crlf in place, held while writing over the file",
       "crlf",
       kOld,
       kNew,
       true,
       {"write", false, 1, SIGSTOP}},
      {"wrd -B through a symbolic link, held while writing the new contents",
       "wrd",
       Repeat("@LOCATE(10,5)\r", 80000),
       Repeat("@LOCATE(5;10)\r\n", 80000),
       false,
       {"write", true, 1, SIGSTOP}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string name = std::string("song.") + (c.job[0] == 'w' ? "wrd" : "txt");
    std::filesystem::create_directory(dir / "store");
    WriteFile(dir / ("store/" + name), c.before);
    if (c.secondName) {
      std::filesystem::create_hard_link(dir / ("store/" + name), dir / name);
    } else {
      std::filesystem::create_symlink("store/" + name, dir / name);
    }
    const bool keep = c.secondName;
    const pid_t first = RunInChild(c.job, dir.Path(), {name}, keep, c.stop);
    WaitUntilStopped(first);

    const auto hiddenBefore = HiddenNames(dir.Path());
    if (c.secondName) {
      const auto info = RunProgram(TARNWICK_CLI, {"info", name}, dir.Path());
      EXPECT_NE(info.err.find("書き換えが中断されたので、元の内容が"), std::string::npos)
          << info.err;
    }
    for (const char* flag : {"-B", "--overwrite-backup=yes"}) {
      const auto second = RunProgram(TARNWICK_CLI, {c.job, flag, name}, dir.Path());
      EXPECT_EQ(second.status, 1) << second.err;
      EXPECT_NE(second.err.find("別の実行がこのファイルを変更中なので、変更していません。"),
                std::string::npos)
          << second.err;
    }
    EXPECT_EQ(HiddenNames(dir.Path()), hiddenBefore) << "info or the second run touched them";

    ::kill(first, SIGCONT);
    const int status = WaitFor(first);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(ReadFile(dir / name) == c.after);
    EXPECT_EQ(Exists(dir / "song.bak"), keep);
    if (keep) {
      EXPECT_TRUE(ReadFile(dir / "song.bak") == c.before);
    }
    EXPECT_TRUE(HiddenNames(dir.Path()).empty());
  }
}

// Two header creations into one output directory: the second stores nothing and says why; the
// first stores every description under its own name.
TEST(TwoRuns, OneHeaderCreationAtATimeInADirectory) {
  TempDir logs, out;
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i) {
    lines.insert(lines.end(), {"補足説明：", "FILE" + std::to_string(i) + ".LZH",
                               Repeat("text ", 1000), "－ダウンロード開始－"});
  }
  WriteFile(logs / "a.log", test::Log(lines));
  const pid_t first =
      RunInChild("headers", "", {logs / "a.log"}, true, {"write", false, 3, SIGSTOP}, out.Path());
  WaitUntilStopped(first);
  const auto second = RunProgram(TARNWICK_CLI, {"headers", "-o", out.Path(), "a.log"}, logs.Path());
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("別の実行がこのディレクトリで補足説明を作成中なので"),
            std::string::npos)
      << second.err;
  ::kill(first, SIGCONT);
  const int status = WaitFor(first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const auto stored = test::DirectoryContents(out.Path());
  EXPECT_EQ(stored.size(), 200u);
  for (int i = 0; i < 200; ++i) {
    const std::string file = "FILE" + std::to_string(i) + ".doc";
    ASSERT_TRUE(stored.contains(file)) << file;
    EXPECT_EQ(stored.at(file).rfind("FILE" + std::to_string(i) + ".LZH\r\n", 0), 0u) << file;
  }
}

// A program appending to the file in a loop while it is converted: the file is not replaced, and
// every appended line is in it.
TEST(AppendingWriter, NoAppendedLineIsLost) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keeping the backup" : "-B");
    TempDir dir;
    WriteFile(dir / "log.txt", kOld);
    const pid_t run =
        RunInChild("crlf", dir.Path(), {"log.txt"}, keep, {"read", false, 2, SIGSTOP});
    WaitUntilStopped(run);
    const pid_t writer = ::fork();
    if (writer == 0) {
      for (int i = 0; i < 363; ++i) {
        const int fd = ::open((dir / "log.txt").c_str(), O_WRONLY | O_APPEND);
        const std::string line = "appended " + std::to_string(i) + "\r";
        if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
          ::_exit(1);
        }
        ::close(fd);
      }
      ::_exit(0);
    }
    ASSERT_EQ(WaitFor(writer), 0);
    ::kill(run, SIGCONT);
    const int status = WaitFor(run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::string expected = kOld;
    for (int i = 0; i < 363; ++i) expected += "appended " + std::to_string(i) + "\r";
    EXPECT_TRUE(ReadFile(dir / "log.txt") == expected);
    EXPECT_FALSE(Exists(dir / "log.bak"));
    EXPECT_TRUE(HiddenNames(dir.Path()).empty());
  }
}

// Another user plants hidden files named for root's file in a directory that both may write (a
// sticky shared directory): a copy with bytes of their choosing, and a copy that is a link to a
// file only root may read. Root's run puts neither into the file, leaves both as they are, names
// them and exits with status 1.
TEST(PlantedCopies, AnotherUsersHiddenFilesAreNeverActedOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user can only be played as root";
  if (::access("/usr/sbin/runuser", X_OK) != 0) GTEST_SKIP() << "runuser is not installed";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 01777), 0);
  WriteFile(dir / "report.txt", "root's own words\r");
  WriteFile(dir / "secret", "root's secret\r");
  ASSERT_EQ(::chmod((dir / "secret").c_str(), 0600), 0);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "report.txt").c_str(), &st), 0);
  std::string identity;
  for (std::uint64_t inode = st.st_ino; inode != 0 || identity.empty(); inode /= 36) {
    identity.insert(identity.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[inode % 36]);
  }
  const std::string planted = dir / (".report.txt.tarnwick-old-" + identity + "-AAAAAA");
  const std::string linked = dir / (".report.txt.tarnwick-old-" + identity + "-BBBBBB");
  const auto as =
      RunProgram("/usr/sbin/runuser", {"-u", "nobody", "--", "sh", "-c",
                                       "printf 'the other user\\r' > '" + planted + "' && ln -s '" +
                                           (dir / "secret") + "' '" + linked + "'"});
  ASSERT_EQ(as.status, 0) << as.err;
  const auto run = RunProgram(TARNWICK_CLI, {"crlf", "-B", "report.txt"}, dir.Path());
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(ReadFile(dir / "report.txt"), "root's own words\r");
  EXPECT_EQ(ReadFile(planted), "the other user\r");
  EXPECT_TRUE(std::filesystem::is_symlink(linked));
  EXPECT_EQ(ReadFile(dir / "secret"), "root's secret\r");
  for (const std::string& name : {planted, linked}) {
    EXPECT_NE(run.err.find(name.substr(name.rfind('/') + 1)), std::string::npos) << run.err;
  }
  EXPECT_NE(run.err.find("このプログラムが作ったファイルとは確かめられない"), std::string::npos);
}

}  // namespace
}  // namespace tarnwick
