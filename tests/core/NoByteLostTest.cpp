// Every call a rewrite makes is failed in turn, once alone and once with every later call failing
// too; whatever fails, no byte of any file may be lost.
#include <gtest/gtest.h>

#include "core/support/FaultyFileSystem.h"
#include "core/support/ScriptedHost.h"
#include "core/support/TempDir.h"
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"

namespace tarnwick {
namespace {

using testing::Call;
using testing::Exists;
using testing::FaultyFileSystem;
using testing::ReadFile;
using testing::ScriptedHost;
using testing::TempDir;
using testing::WriteFile;

std::string Repeat(const std::string& unit, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}

struct Scenario {
  const char* name;
  const char* job;
  std::string before, converted;  // the first file's contents before and after a good rewrite
  bool backupExists = false;      // the first file's backup is there before the run
  bool answerYes = false;         // the answer to the question about it
  bool keepBackups = true;
};

// Large enough that reading, writing and copying each take several calls.
const std::string kCrOnly = Repeat("\x93\xFA\x96\x7B\x8C\xEA line\r", 40000);
const std::string kCrLf = Repeat("\x93\xFA\x96\x7B\x8C\xEA line\r\n", 40000);
const std::string kWrd = Repeat("@LOCATE(10,5)\x83\x40\r", 30000);
const std::string kWrdFixed = Repeat("@LOCATE(5;10)\x83\x40\r\n", 30000);
const std::string kWrdClean = Repeat("@WAIT(1)\x83\x40\r", 30000);
const std::string kPreviousBackup = "a backup from an earlier run";

const Scenario kScenarios[] = {
    {"crlf", "crlf", kCrOnly, kCrLf},
    {"crlf without backups", "crlf", kCrOnly, kCrLf, false, false, false},
    {"crlf replacing a backup", "crlf", kCrOnly, kCrLf, true, true, false},
    {"crlf declining to replace", "crlf", kCrOnly, kCrLf, true, false, true},
    {"wrd", "wrd", kWrd, kWrdFixed},
    {"wrd replacing a backup", "wrd", kWrd, kWrdFixed, true, true, false},
    {"wrd without a change", "wrd", kWrdClean, kWrdClean},
    {"wrd without a change replacing a backup", "wrd", kWrdClean, kWrdClean, true, true},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

struct RunRecord {
  long calls = 0;
  std::vector<Call> log;
};

class NoByteLost : public ::testing::TestWithParam<Scenario> {
 protected:
  // One run over the two files with call `failAt` failing (0: none). Checks what must hold
  // whatever failed, and returns the calls the run made.
  RunRecord RunAndCheck(long failAt, bool persistent) {
    const Scenario& s = GetParam();
    TempDir dir;
    const std::string ext = s.job == std::string_view("wrd") ? ".wrd" : ".txt";
    const std::string a = dir / ("a" + ext), b = dir / ("b" + ext);
    const std::string aBackup = dir / "a.bak", bBackup = dir / "b.bak";
    WriteFile(a, s.before);
    const std::string bBefore = s.job == std::string_view("wrd") ? "@LOCATE(1,2)\r" : "b\r";
    const std::string bConverted = s.job == std::string_view("wrd") ? "@LOCATE(2;1)\r\n" : "b\r\n";
    WriteFile(b, bBefore);
    if (s.backupExists) WriteFile(aBackup, kPreviousBackup);

    FaultyFileSystem fs(text::PosixFileSystemInstance());
    fs.FailAt(failAt, persistent);
    ScriptedHost host;
    if (s.backupExists) host.AnswerYesNo(s.answerYes);
    run::RunState state;
    state.KeepBackups = s.keepBackups;
    jobs::FileOpen(*jobs::FindJob(s.job), state, host, fs, {dir.Path(), {"a" + ext, "b" + ext}, false});

    const bool declined = s.backupExists && !host.questions.empty() && !s.answerYes;
    const bool agreedAway = s.backupExists && !host.questions.empty() && s.answerYes;
    auto intact = [&](const std::string& file, const std::string& backup, const std::string& before,
                      const std::string& converted) {
      const std::string now = ReadFile(file);
      if (now == converted || now == before) return true;
      return Exists(backup) && ReadFile(backup) == before;
    };
    EXPECT_TRUE(intact(a, aBackup, s.before, s.converted)) << "the first file lost bytes";
    EXPECT_TRUE(intact(b, bBackup, bBefore, bConverted)) << "the second file lost bytes";
    if (s.backupExists && !agreedAway) {
      EXPECT_TRUE(Exists(aBackup) && ReadFile(aBackup) == kPreviousBackup)
          << "a backup that was not agreed away changed";
    }
    if (declined) {
      EXPECT_EQ(ReadFile(a), s.before);
    }

    // Reported once: either the file was not found, or the last failure at the end.
    int failureReports = 0, missingReports = 0;
    for (const auto& m : host.messages) {
      failureReports += m.icon == run::MessageIcon::None;
      missingReports += m.icon == run::MessageIcon::Stop;
    }
    EXPECT_LE(failureReports, 1);
    const bool aDone = ReadFile(a) == s.converted || declined;
    const bool bDone = ReadFile(b) == bConverted;
    if (!persistent) {
      EXPECT_LE(failureReports + missingReports, 1);
      EXPECT_TRUE(aDone || bDone) << "one failing call spoiled both files";
    }
    if (!aDone || !bDone) {
      EXPECT_GE(failureReports + missingReports, 1) << "a failure went unreported";
    }
    if (failAt == 0) {
      EXPECT_TRUE(aDone && bDone);
      EXPECT_TRUE(host.messages.empty());
    }

    // The run went on with the next file.
    const bool bBegun = std::find(host.calls.begin(), host.calls.end(),
                                  "Begin 変更中のﾌｧｲﾙ: " + b) != host.calls.end();
    EXPECT_TRUE(bBegun || missingReports > 0) << "the run stopped before the second file";
    return {fs.Calls(), fs.Log()};
  }

  void FailEachCall(bool persistent) {
    const RunRecord clean = RunAndCheck(0, persistent);
    ASSERT_GT(clean.calls, 10);
    for (long n = 1; n <= clean.calls; ++n) {
      SCOPED_TRACE(::testing::Message() << (persistent ? "every call from call " : "only call ")
                                        << n << " (" << testing::CallName(clean.log[n - 1])
                                        << ") fails");
      RunAndCheck(n, persistent);
      if (HasFailure()) return;  // one broken call is enough to read
    }
  }
};

TEST_P(NoByteLost, WhenAnySingleCallFails) { FailEachCall(false); }

TEST_P(NoByteLost, WhenEveryCallFromTheNthOnFails) { FailEachCall(true); }

INSTANTIATE_TEST_SUITE_P(Rewrites, NoByteLost, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) if (c == ' ') c = '_';
                           return name;
                         });

// Beyond not losing bytes: a rewrite that failed puts the file back and keeps the backup, even when
// backups are not wanted, and the message says where the old contents are.
TEST(RewriteFailure, RestoresTheFileAndKeepsItsBackup) {
  for (Call kind : {Call::Write, Call::CloseOutput, Call::Read}) {
    SCOPED_TRACE(testing::CallName(kind));
    TempDir dir;
    const std::string file = dir / "memo.txt";
    WriteFile(file, kCrOnly);
    FaultyFileSystem fs(text::PosixFileSystemInstance());
    fs.OnlyKind(kind);
    fs.FailAt(kind == Call::Read ? 2 : 1);  // a later read: part of the file is rewritten by then
    ScriptedHost host;
    run::RunState state;
    state.KeepBackups = false;
    const auto outcome = jobs::FileOpen(*jobs::FindJob("crlf"), state, host, fs, {dir.Path(), {"memo.txt"}, false});
    EXPECT_EQ(fs.Failed(), 1);
    EXPECT_EQ(outcome.fileCount, 0);
    EXPECT_EQ(ReadFile(file), kCrOnly);
    ASSERT_TRUE(Exists(dir / "memo.bak"));
    EXPECT_EQ(ReadFile(dir / "memo.bak"), kCrOnly);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text.rfind("「" + file + "」\n", 0), 0u) << host.messages[0].text;
    EXPECT_NE(host.messages[0].text.find(dir / "memo.bak"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarnwick
