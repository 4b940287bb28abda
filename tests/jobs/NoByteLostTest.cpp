// Every call a rewrite makes is failed in turn, once alone and once with every later call failing
// too; whatever fails, no byte of any file may be lost.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "convert/WrdFix.h"
#include "fs/PosixFileSystem.h"
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"
#include "support/FaultyFileSystem.h"
#include "support/FaultySyscalls.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

using test::Call;
using test::Exists;
using test::FaultyFileSystem;
using test::ReadFile;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

using test::Repeat;

enum class Link { None, Symbolic, Hard };

struct Scenario {
  const char* name;
  const char* job;
  std::string before;         // the first file's contents before the run
  std::string converted;      // and after a good rewrite
  bool backupExists = false;  // the first file's backup is there before the run
  bool answerYes = false;     // the answer to the question about it
  bool keepBackups = true;
  Link link = Link::None;  // how the first file's path leads to its bytes
  // Features the file system lacks, each call with the errno it answers (FAT, exFAT, FUSE).
  std::vector<std::pair<const char*, int>> refusals = {};
  mode_t mode = 0;  // given to both files unless 0; a FAT mount gives every file one mode
  // Times as exFAT keeps them (10 ms, no change time): each file is read again before it is
  // replaced, and those reads fail too.
  bool coarseTimes = false;
};

// Large enough that reading, writing and copying each take several calls.
const std::string kCrOnly = Repeat("\x93\xFA\x96\x7B\x8C\xEA line\r", 40000);
const std::string kCrLf = Repeat("\x93\xFA\x96\x7B\x8C\xEA line\r\n", 40000);
const std::string kWrd = Repeat("@LOCATE(10,5)\x83\x40\r", 30000);
const std::string kWrdFixed = Repeat("@LOCATE(5;10)\x83\x40\r\n", 30000);
const std::string kWrdClean = Repeat("@WAIT(1)\x83\x40\r", 30000);
// An argument longer than the exchange holds: it is read from the original a second time.
const std::string kLongArgument(convert::LocateExchanger::kHoldLimit + 300 * 1024, 'x');
const std::string kWrdLong = "@WAIT(1)\r@LOCATE(" + kLongArgument + ",5)\r";
const std::string kWrdLongFixed = "@WAIT(1)\r\n@LOCATE(5;" + kLongArgument + ")\r\n";
const std::string kPreviousBackup = "a backup from an earlier run";

const Scenario kScenarios[] = {
    {.name = "crlf", .job = "crlf", .before = kCrOnly, .converted = kCrLf},
    {.name = "crlf without backups",
     .job = "crlf",
     .before = kCrOnly,
     .converted = kCrLf,
     .keepBackups = false},
    {.name = "crlf replacing a backup",
     .job = "crlf",
     .before = kCrOnly,
     .converted = kCrLf,
     .backupExists = true,
     .answerYes = true,
     .keepBackups = false},
    {.name = "crlf declining to replace",
     .job = "crlf",
     .before = kCrOnly,
     .converted = kCrLf,
     .backupExists = true},
    {.name = "crlf through a symbolic link",
     .job = "crlf",
     .before = kCrOnly,
     .converted = kCrLf,
     .link = Link::Symbolic},
    {.name = "crlf through a symbolic link without backups",
     .job = "crlf",
     .before = kCrOnly,
     .converted = kCrLf,
     .keepBackups = false,
     .link = Link::Symbolic},
    {.name = "crlf of a file with two names replacing a backup",
     .job = "crlf",
     .before = kCrOnly,
     .converted = kCrLf,
     .backupExists = true,
     .answerYes = true,
     .link = Link::Hard},
    {.name = "wrd", .job = "wrd", .before = kWrd, .converted = kWrdFixed},
    {.name = "wrd replacing a backup",
     .job = "wrd",
     .before = kWrd,
     .converted = kWrdFixed,
     .backupExists = true,
     .answerYes = true,
     .keepBackups = false},
    {.name = "wrd without a change", .job = "wrd", .before = kWrdClean, .converted = kWrdClean},
    {.name = "wrd without a change replacing a backup",
     .job = "wrd",
     .before = kWrdClean,
     .converted = kWrdClean,
     .backupExists = true,
     .answerYes = true},
    {.name = "wrd of a file with two names",
     .job = "wrd",
     .before = kWrd,
     .converted = kWrdFixed,
     .keepBackups = false,
     .link = Link::Hard},
    {.name = "crlf replacing a backup without links or RENAME_NOREPLACE",
     .job = "crlf",
     .before = kCrOnly,
     .converted = kCrLf,
     .backupExists = true,
     .answerYes = true,
     .refusals = {{"link", EPERM}, {"renameat2", EINVAL}}},
    {.name = "crlf without links owners modes or fsync",
     .job = "crlf",
     .before = kCrOnly,
     .converted = kCrLf,
     .refusals = {{"link", EPERM},
                  {"renameat2", EINVAL},
                  {"fchown", ENOSYS},
                  {"fchmod", ENOSYS},
                  {"fsync", ENOSYS}},
     .mode = 0600},
    {.name = "crlf through a symbolic link to another file system",
     .job = "crlf",
     .before = kCrOnly,
     .converted = kCrLf,
     .link = Link::Symbolic,
     .refusals = {{"link", EXDEV}}},
    {.name = "wrd with an argument too long to hold",
     .job = "wrd",
     .before = kWrdLong,
     .converted = kWrdLongFixed},
    {.name = "crlf on exFAT",
     .job = "crlf",
     .before = kCrOnly,
     .converted = kCrLf,
     .refusals = {{"link", EPERM}},
     .coarseTimes = true},
    {.name = "crlf of a file with two names on exFAT",
     .job = "crlf",
     .before = kCrOnly,
     .converted = kCrLf,
     .link = Link::Hard,
     .refusals = {{"link", EPERM}},
     .coarseTimes = true},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

struct RunRecord {
  long calls = 0;
  std::vector<std::string> log;
};

class NoByteLost : public ::testing::TestWithParam<Scenario> {
 protected:
  // One run over the two files with call `failAt` meeting `fault` (0: none). Checks what must
  // hold whatever failed, and returns the calls the run made.
  RunRecord RunAndCheck(long failAt, bool persistent, test::Fault fault) {
    const Scenario& s = GetParam();
    TempDir dir;
    const std::string ext = s.job == std::string_view("wrd") ? ".wrd" : ".txt";
    const std::string a = dir / ("a" + ext), b = dir / ("b" + ext);
    const std::string aBackup = dir / "a.bak", bBackup = dir / "b.bak";
    // Through a link the bytes live in another file, which must come out whole.
    const std::string aBytes = s.link == Link::None ? a : dir / "bytes-of-a";
    WriteFile(aBytes, s.before);
    if (s.link == Link::Symbolic) {
      EXPECT_EQ(::symlink("bytes-of-a", a.c_str()), 0);
    }
    if (s.link == Link::Hard) {
      EXPECT_EQ(::link(aBytes.c_str(), a.c_str()), 0);
    }
    const std::string bBefore = s.job == std::string_view("wrd") ? "@LOCATE(1,2)\r" : "b\r";
    const std::string bConverted = s.job == std::string_view("wrd") ? "@LOCATE(2;1)\r\n" : "b\r\n";
    WriteFile(b, bBefore);
    if (s.mode != 0) {
      EXPECT_EQ(::chmod(aBytes.c_str(), s.mode), 0);
      EXPECT_EQ(::chmod(b.c_str(), s.mode), 0);
    }
    if (s.backupExists) WriteFile(aBackup, kPreviousBackup);

    ScriptedHost host;
    if (s.backupExists) host.AnswerYesNo(s.answerYes);
    run::RunState state;
    state.KeepBackups = s.keepBackups;
    long calls = 0;
    std::vector<std::string> log;
    {
      test::FaultySyscalls kernel;
      for (const auto& [call, error] : s.refusals) kernel.Refuse(call, error);
      if (s.coarseTimes) kernel.CoarseTimes(10000000, 0x2011BAB0);
      kernel.FailAt(failAt, persistent, fault);
      fs::PosixFileSystem disk(kernel.Table());
      jobs::FileOpen(*jobs::FindJob(s.job), state, host, disk,
                     {dir.Path(), {"a" + ext, "b" + ext}, false});
      calls = kernel.Calls();
      log = kernel.Log();
    }

    const bool declined = s.backupExists && !host.questions.empty() && !s.answerYes;
    const bool agreedAway = s.backupExists && !host.questions.empty() && s.answerYes;
    // Never a mixture: all old bytes or all new ones. Only a file written over in place, whose
    // restoring failed too, may be one; then a whole copy of its old bytes is where the message
    // says.
    const std::string aNow = ReadFile(aBytes), bNow = ReadFile(b);
    if (s.link != Link::None && aNow != s.before && aNow != s.converted) {
      bool copyNamed = false;
      for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        for (const auto& m : host.messages) {
          copyNamed |=
              m.text.find("「" + entry.path().string() + "」に残して") != std::string::npos &&
              ReadFile(entry.path().string()) == s.before;
        }
      }
      EXPECT_TRUE(copyNamed) << "the first file is a mixture, and no message names a whole copy";
    } else {
      EXPECT_TRUE(aNow == s.before || aNow == s.converted) << "the first file is a mixture";
    }
    EXPECT_TRUE(bNow == bBefore || bNow == bConverted) << "the second file is a mixture";
    if (s.link == Link::Symbolic) {
      struct stat st {};
      EXPECT_TRUE(::lstat(a.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "the link was replaced";
    }
    if (s.link == Link::Hard) {
      EXPECT_TRUE(ReadFile(a) == aNow) << "the two names were split";
    }
    // A backup holds what its file held before, or is the earlier backup nobody agreed to give up.
    // Without RENAME_NOREPLACE and links, an empty file holds the backup name until the copy is
    // renamed over it; it stays only when removing it failed as well, and the file then is as it
    // was.
    auto reservationLeft = [&](const std::string& backup, bool unchanged) {
      return !s.refusals.empty() && backup.empty() && unchanged;
    };
    if (Exists(aBackup)) {
      const std::string backup = ReadFile(aBackup);
      EXPECT_TRUE(backup == s.before || (s.backupExists && backup == kPreviousBackup) ||
                  reservationLeft(backup, aNow == s.before))
          << "the backup holds something else";
    }
    if (s.backupExists && !agreedAway) {
      EXPECT_TRUE(Exists(aBackup) && ReadFile(aBackup) == kPreviousBackup)
          << "a backup that was not agreed away changed";
    }
    if (Exists(bBackup)) {
      const std::string backup = ReadFile(bBackup);
      EXPECT_TRUE(backup == bBefore || reservationLeft(backup, bNow == bBefore)) << backup;
    }
    if (declined) {
      EXPECT_TRUE(aNow == s.before) << "a declined file changed";
    }
    // Nothing visible is left behind: only the files and their backups.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.front() == '.') continue;
      EXPECT_TRUE(name == "a" + ext || name == "b" + ext || name == "a.bak" || name == "b.bak" ||
                  name == "bytes-of-a")
          << "left behind: " << name;
    }

    // Reported once: either the file was not found, or the last failure at the end.
    int failureReports = 0, missingReports = 0;
    for (const auto& m : host.messages) {
      failureReports += m.icon == run::MessageIcon::None;
      missingReports += m.icon == run::MessageIcon::Stop;
    }
    EXPECT_LE(failureReports, 1);
    const bool aDone = aNow == s.converted || declined;
    const bool bDone = bNow == bConverted;
    if (!aDone || !bDone) {
      EXPECT_GE(failureReports + missingReports, 1) << "a failure went unreported";
    }
    if (failAt == 0) {
      EXPECT_TRUE(aDone && bDone);
      EXPECT_TRUE(host.messages.empty());
      if (s.keepBackups && !s.backupExists && s.before != s.converted) {
        EXPECT_TRUE(ReadFile(aBackup) == s.before) << "no backup of the first file";
      }
      if (!s.keepBackups && !s.backupExists) {
        EXPECT_FALSE(Exists(aBackup));
      }
    }

    // The run went on with the next file, unless every call failing from one on answered as a
    // file system that went away (an I/O error, and its directory no longer listed): then one
    // message says that the run stopped there.
    const bool bBegun = std::find(host.calls.begin(), host.calls.end(),
                                  "Begin 変更中のﾌｧｲﾙ: " + b) != host.calls.end();
    const bool stopped =
        persistent && std::any_of(host.messages.begin(), host.messages.end(), [](const auto& m) {
          return m.text.find("実行を止めました") != std::string::npos;
        });
    EXPECT_TRUE(bBegun || missingReports > 0 || stopped)
        << "the run stopped before the second file";
    return {calls, log};
  }

  void FailEachCall(bool persistent, test::Fault fault) {
    const RunRecord clean = RunAndCheck(0, persistent, fault);
    ASSERT_GT(clean.calls, 10);
    for (long n = 1; n <= clean.calls; ++n) {
      SCOPED_TRACE(::testing::Message() << (persistent ? "every call from call " : "only call ")
                                        << n << " (" << clean.log[n - 1] << ") meets the fault");
      RunAndCheck(n, persistent, fault);
      if (HasFailure()) return;  // one broken call is enough to read
    }
  }
};

TEST_P(NoByteLost, WhenAnySingleCallFails) { FailEachCall(false, test::Fault::Error); }

TEST_P(NoByteLost, WhenEveryCallFromTheNthOnFails) { FailEachCall(true, test::Fault::Error); }

// Neither is a failure: the file system retries or goes on, and the files come out converted.
TEST_P(NoByteLost, WhenACallIsInterruptedOrShort) {
  for (const auto fault : {test::Fault::Interrupted, test::Fault::Short}) {
    FailEachCall(false, fault);
  }
}

INSTANTIATE_TEST_SUITE_P(Rewrites, NoByteLost, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == ' ') c = '_';
                           return name;
                         });

// Beyond not losing bytes: a rewrite that failed leaves the file as it was, makes no backup nobody
// asked for, leaves nothing behind, and says which file it was.
TEST(RewriteFailure, LeavesTheFileAsItWasAndNothingBehind) {
  for (Call kind : {Call::Write, Call::CloseOutput, Call::Read, Call::RenameOver}) {
    SCOPED_TRACE(test::CallName(kind));
    TempDir dir;
    const std::string file = dir / "memo.txt";
    WriteFile(file, kCrOnly);
    fs::PosixFileSystem disk;
    FaultyFileSystem fs(disk);
    fs.OnlyKind(kind);
    fs.FailAt(kind == Call::Read ? 2 : 1);  // a later read: part of the file is written by then
    ScriptedHost host;
    run::RunState state;
    state.KeepBackups = false;
    const auto outcome =
        jobs::FileOpen(*jobs::FindJob("crlf"), state, host, fs, {dir.Path(), {"memo.txt"}, false});
    EXPECT_EQ(fs.Failed(), 1);
    EXPECT_EQ(outcome.fileCount, 0);
    EXPECT_EQ(ReadFile(file), kCrOnly);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text.rfind("「" + file + "」\n", 0), 0u) << host.messages[0].text;
    EXPECT_NE(host.messages[0].text.find("このファイルは変更していません。"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarnwick
