// A power cut at any moment of a run, in the manner of ALICE and CrashMonkey: the run's changes
// to the disk are recorded, every state a cut after any of them may leave is laid out, the next
// run's recovery goes over it, and then every name the user knows must hold its old bytes or its
// complete new ones, and a file that holds new bytes must have its old ones in the backup asked
// for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>

#include "convert/Leftovers.h"
#include "fs/FileSystem.h"
#include "fs/PosixFileSystem.h"
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"
#include "support/CrashModel.h"
#include "support/HeaderTestSupport.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

using test::CrashRecorder;
using test::ModelTree;
using test::ReadFile;
using test::ScriptedHost;
using test::TempDir;
using test::WriteFile;

using test::Repeat;

// Larger than one write of the rewriters, so that a file's new contents take several writes and
// a power cut can fall between them.
const std::string kCrOnly = Repeat("\x93\xFA\x96\x7B line\r", 30000);
const std::string kWrd = Repeat("@LOCATE(10,5)\x83\x40\r", 20000);
const std::string kWrdClean = Repeat("@WAIT(1)\x83\x40\r", 20000);
const std::string kPreviousBackup = "a backup from an earlier run";
const std::string kBigCrOnly = Repeat("\x93\xFA\x96\x7B line\r", 450000);

// How the path of the first file leads to its bytes.
enum class Layout {
  Plain,
  Symbolic,  // a.txt is a symbolic link to store/a.txt
  Hard,      // a.txt has a second name, store/a-too.txt
};

struct Scenario {
  const char* name;
  const char* job;
  bool keepBackups = true;
  bool previousBackup = false;  // a.bak is there before the run, and the user agrees to replace it
  Layout layout = Layout::Plain;
  bool nothingToChange = false;  // wrd over a file without a command to exchange
  bool big = false;  // large enough that crlf writes the new contents on a thread of its own
  // Calls the file system refuses, with their errno, as FAT, exFAT and FUSE mounts do.
  std::vector<std::pair<const char*, int>> refused = {};
  // Without links and RENAME_NOREPLACE a new backup name is held by an empty file made
  // exclusively until the copy is renamed onto it: a cut in between leaves that name empty.
  bool reservedBackup = false;
};

const Scenario kScenarios[] = {
    {.name = "crlf keeping the backup", .job = "crlf"},
    {.name = "crlf without a backup", .job = "crlf", .keepBackups = false},
    {.name = "crlf replacing an agreed backup", .job = "crlf", .previousBackup = true},
    {.name = "wrd keeping the backup", .job = "wrd"},
    {.name = "wrd with nothing to exchange", .job = "wrd", .nothingToChange = true},
    {.name = "wrd with nothing to exchange and an agreed backup",
     .job = "wrd",
     .previousBackup = true,
     .nothingToChange = true},
    {.name = "crlf of a big file written behind without a backup",
     .job = "crlf",
     .keepBackups = false,
     .big = true},
    {.name = "crlf through a symbolic link", .job = "crlf", .layout = Layout::Symbolic},
    {.name = "crlf through a symbolic link without a backup",
     .job = "crlf",
     .keepBackups = false,
     .layout = Layout::Symbolic},
    {.name = "crlf in place", .job = "crlf", .layout = Layout::Hard},
    {.name = "crlf in place without a backup",
     .job = "crlf",
     .keepBackups = false,
     .layout = Layout::Hard},
    {.name = "wrd in place replacing an agreed backup",
     .job = "wrd",
     .previousBackup = true,
     .layout = Layout::Hard},
    {.name = "crlf where the file system cannot be flushed whole",
     .job = "crlf",
     .refused = {{"syncfs", ENOSYS}}},
    {.name = "crlf where links are refused", .job = "crlf", .refused = {{"link", EPERM}}},
    {.name = "crlf replacing a backup where links are refused",
     .job = "crlf",
     .previousBackup = true,
     .refused = {{"link", EPERM}}},
    {.name = "crlf where modes are refused", .job = "crlf", .refused = {{"fchmod", ENOSYS}}},
    {.name = "crlf in place where RENAME_NOREPLACE is refused",
     .job = "crlf",
     .layout = Layout::Hard,
     .refused = {{"renameat2", EINVAL}}},
    {.name = "crlf replacing a backup as on FAT without links owners modes or RENAME_NOREPLACE",
     .job = "crlf",
     .previousBackup = true,
     .refused = {{"link", EPERM}, {"fchown", ENOSYS}, {"fchmod", ENOSYS}, {"renameat2", EINVAL}},
     .reservedBackup = true},
    {.name = "wrd as on FAT without a backup",
     .job = "wrd",
     .keepBackups = false,
     .refused = {{"link", EPERM}, {"fchown", ENOSYS}, {"fchmod", ENOSYS}, {"renameat2", EINVAL}}},
    {.name = "headers", .job = "headers"},
    {.name = "headers where the file system cannot be flushed whole",
     .job = "headers",
     .refused = {{"syncfs", ENOSYS}}},
    {.name = "headers where a rename cannot refuse",
     .job = "headers",
     .refused = {{"renameat2", EINVAL}}},
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

bool PutOldBytesBack(const ScriptedHost& host) {
  for (const auto& m : host.messages) {
    if (m.text.find("書き換えが中断されていたので") != std::string::npos) return true;
  }
  return false;
}

bool IsOurs(const std::string& name) {
  return name.front() == '.' && name.find(".tarnwick-") != std::string::npos;
}

// What a name holds for the user: the bytes of the file it leads to; nothing when it leads
// nowhere.
std::optional<std::string> Holds(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return ReadFile(path);
}

// The names the user knows (every one that is not hidden, before or after the run) with what
// they hold before and after a good run. The working file of header creation is no name of the
// user's: it holds whatever description was being collected.
struct KnownName {
  std::optional<std::string> before, after;
  bool symbolicLink = false;
};

std::map<std::string, KnownName> KnownNames(const std::string& before, const std::string& after) {
  std::map<std::string, KnownName> names;
  namespace sfs = std::filesystem;
  for (const std::string* tree : {&before, &after}) {
    for (auto it = sfs::recursive_directory_iterator(*tree);
         it != sfs::recursive_directory_iterator(); ++it) {
      const std::string name = it->path().filename().string();
      if (name.front() == '.' || name == "wp_hed.tmp") continue;
      if (it->is_directory() && !it->is_symlink()) continue;
      const std::string relative = it->path().string().substr(tree->size() + 1);
      KnownName& known = names[relative];
      (tree == &before ? known.before : known.after) = Holds(it->path().string());
      if (tree == &before) known.symbolicLink = it->is_symlink();
    }
  }
  return names;
}

class PowerCut : public ::testing::TestWithParam<Scenario> {
 protected:
  const Scenario& s = GetParam();
  bool headers = s.job == std::string_view("headers");
  std::string ext = s.job == std::string_view("wrd") ? ".wrd" : ".txt";
  std::string a = "a" + ext, b = "b" + ext;

  void LayOut(const std::string& root) const {
    std::filesystem::create_directories(root + "/store");
    if (headers) {
      std::filesystem::create_directories(root + "/out");
      WriteFile(root + "/store/s.log",
                test::Log({"補足説明：", "【ファイル名】VIEWER.LZH", "－ダウンロード開始－",
                           "補足説明：", "no name", "－ダウンロード開始－", "補足説明：",
                           "VIEWER.LZH again", "－ダウンロード開始－"}));
      return;
    }
    const std::string before = s.job == std::string_view("wrd")
                                   ? (s.nothingToChange ? kWrdClean : kWrd)
                                   : (s.big ? kBigCrOnly : kCrOnly);
    switch (s.layout) {
      case Layout::Plain:
        WriteFile(root + "/" + a, before);
        break;
      case Layout::Symbolic:
        WriteFile(root + "/store/" + a, before);
        std::filesystem::create_symlink("store/" + a, root + "/" + a);
        break;
      case Layout::Hard:
        WriteFile(root + "/" + a, before);
        std::filesystem::create_hard_link(root + "/" + a, root + "/store/a-too" + ext);
        break;
    }
    WriteFile(root + "/" + b, s.job == std::string_view("wrd") ? "@LOCATE(1,2)\r" : "b\r");
    if (s.previousBackup) WriteFile(root + "/a.bak", kPreviousBackup);
  }

  // The recovery a later run makes before it changes the files: what the run took, taken again;
  // on the calls of `kernel`.
  void Recover(const std::string& root, ScriptedHost& host,
               const fs::Syscalls& kernel = fs::KernelSyscalls()) const {
    // The next header creation there: files created before their flush and cut short go.
    if (headers) return test::RecoverHeaderFiles(root + "/out");
    run::RunState state;
    fs::PosixFileSystem disk(kernel);
    run::RunContext ctx(state, host, disk);
    for (const std::string& name : {a, b}) {
      // As a run takes a file: a link's target is what it changes.
      fs::FileStatus file;
      const std::string path = root + "/" + name;
      ASSERT_FALSE(ctx.fs.Status(path, file)) << path;
      std::string ownBackup;
      std::unique_ptr<text::InputFile> held;
      convert::RecoverLeftovers(ctx, path, file.symbolicLink ? file.target : path, held, ownBackup);
    }
    ctx.SyncChangedDirectories();
  }

  void Check(const std::string& root, const std::map<std::string, KnownName>& names) const {
    for (const auto& [name, known] : names) {
      const auto now = Holds(root + "/" + name);
      if (s.reservedBackup && name.ends_with(".bak") && !known.before && now == std::string()) {
        continue;
      }
      EXPECT_TRUE(now == known.before || now == known.after)
          << name << " holds neither its old bytes nor its new ones ("
          << (now ? std::to_string(now->size()) + " bytes" : "nothing") << ")";
      if (known.symbolicLink) {
        EXPECT_TRUE(std::filesystem::is_symlink(root + "/" + name)) << name << " is no link now";
      }
    }
    if (!headers && s.keepBackups) {
      for (const std::string& file : {a, b}) {
        const KnownName& known = names.at(file);
        const std::string backup = file.substr(0, 1) + ".bak";
        if (known.after != known.before && Holds(root + "/" + file) == known.after) {
          EXPECT_EQ(Holds(root + "/" + backup), known.before)
              << file << " holds its new bytes, and " << backup << " not its old ones";
        }
      }
    }
    if (s.layout == Layout::Hard) {
      struct stat one {
      }, two{};
      EXPECT_TRUE(::stat((root + "/" + a).c_str(), &one) == 0 &&
                  ::stat((root + "/store/a-too" + ext).c_str(), &two) == 0 &&
                  one.st_ino == two.st_ino)
          << "the two names of the file were split";
    }
    // Nothing of ours is left once the recovery went over the directories.
    if (!headers) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        EXPECT_FALSE(IsOurs(name)) << "left behind: " << name;
      }
    }
  }
};

TEST_P(PowerCut, LeavesOldOrNewBytesUnderEveryName) {
  TempDir run, after;
  LayOut(run.Path());
  ScriptedHost host;
  if (s.previousBackup) host.AnswerYesNo(true);
  if (headers) host.AnswerDirectory(run / "out");
  run::RunState state;
  state.KeepBackups = s.keepBackups;
  std::vector<test::DiskOp> ops;
  ModelTree before;
  test::Identities identities;
  {
    CrashRecorder recorder(run.Path());
    for (const auto& [call, error] : s.refused) recorder.Refuse(call, error);
    jobs::Selection selection;
    if (headers) {
      selection.names = {run / "store/s.log"};
    } else {
      selection = {run.Path(), {a, b}, false};
    }
    fs::PosixFileSystem disk(recorder.Table());
    const auto outcome = jobs::FileOpen(*jobs::FindJob(s.job), state, host, disk, selection);
    ASSERT_EQ(outcome.failures, 0) << (host.messages.empty() ? "" : host.messages.back().text);
    // On a FUSE mount such a rename is two, and a cut between them loses the name.
    EXPECT_EQ(recorder.HeldOpenRenames(), 0) << "renamed onto a file held open";
    ops = recorder.Ops();
    before = recorder.Before();
    identities = recorder.InodeNumbers();
  }
  ASSERT_FALSE(ops.empty());

  // The names as the user knows them: the tree before the run, laid out again, and after it.
  TempDir old;
  LayOut(old.Path());
  const auto names = KnownNames(old.Path(), run.Path());
  if (!headers && !s.nothingToChange) {
    ASSERT_NE(names.at(a).before, names.at(a).after) << "the run changed nothing";
  }

  long putBack = 0;
  std::set<std::string> recoveredAfter;
  const long states = test::ForEachCrashState(
      before, ops,
      [&](const std::string& root, const std::string& description, const auto& layOutAgain) {
        SCOPED_TRACE(description);
        ScriptedHost recovery;
        Recover(root, recovery);
        Check(root, names);
        if (!PutOldBytesBack(recovery)) return;
        // A power cut while the recovery puts the old bytes back: the next one finishes it. Once
        // for each call of the run after which a cut needs the recovery; the states of one cut
        // differ in what the recovery does not touch.
        ++putBack;
        if (!recoveredAfter.insert(description.substr(0, description.find(';'))).second) return;
        TempDir again;
        layOutAgain(again.Path());
        std::vector<test::DiskOp> recoveryOps;
        ModelTree cut;
        test::Identities cutIdentities;
        {
          CrashRecorder recorder(again.Path());
          ScriptedHost first;
          Recover(again.Path(), first, recorder.Table());
          recoveryOps = recorder.Ops();
          cut = recorder.Before();
          cutIdentities = recorder.InodeNumbers();
        }
        test::ForEachCrashState(
            cut, recoveryOps,
            [&](const std::string& root2, const std::string& during, const auto&) {
              SCOPED_TRACE("and again " + during);
              ScriptedHost second;
              Recover(root2, second);
              Check(root2, names);
            },
            cutIdentities);
      },
      identities);
  EXPECT_GT(states, 1);
  // The in-place route leaves copies of old bytes that a recovery has to put back.
  if (s.layout == Layout::Hard) {
    EXPECT_GT(putBack, 0);
  }
}

// A kill -9 after any call of a run (the kernel keeps every change made so far), and then the same
// command again: it finishes every file, leaves nothing of ours behind, and exits with status 0.
// Unattended, it declines every question: a file whose backup the user had agreed to replace may
// then be left as it was, with that backup.
TEST_P(PowerCut, TheSameCommandFinishesAfterAKill) {
  if (headers) GTEST_SKIP() << "header creation keeps no backups and starts every log anew";
  TempDir run;
  LayOut(run.Path());
  ScriptedHost host;
  if (s.previousBackup) host.AnswerYesNo(true);
  run::RunState state;
  state.KeepBackups = s.keepBackups;
  const auto select = [&](const std::string& root) { return jobs::Selection{root, {a, b}, false}; };
  std::vector<test::DiskOp> ops;
  ModelTree before;
  test::Identities identities;
  {
    CrashRecorder recorder(run.Path());
    for (const auto& [call, error] : s.refused) recorder.Refuse(call, error);
    fs::PosixFileSystem disk(recorder.Table());
    jobs::FileOpen(*jobs::FindJob(s.job), state, host, disk, select(run.Path()));
    ops = recorder.Ops();
    before = recorder.Before();
    identities = recorder.InodeNumbers();
  }
  TempDir old;
  LayOut(old.Path());
  const auto names = KnownNames(old.Path(), run.Path());
  const long states = test::ForEachKillState(
      before, ops,
      [&](const std::string& root, const std::string& description, const auto&) {
        SCOPED_TRACE(description);
        ScriptedHost again;
        for (int i = 0; i < 2; ++i) again.AnswerYesNo(false);
        run::RunState rerun;
        rerun.KeepBackups = s.keepBackups;
        // On the same medium: what it refused then, it refuses now.
        jobs::RunOutcome outcome;
        {
          CrashRecorder medium(root);
          for (const auto& [call, error] : s.refused) medium.Refuse(call, error);
          fs::PosixFileSystem disk(medium.Table());
          outcome = jobs::FileOpen(*jobs::FindJob(s.job), rerun, again, disk, select(root));
          // Finishing what the kill left renames too, never onto a file held open.
          EXPECT_EQ(medium.HeldOpenRenames(), 0) << "renamed onto a file held open";
        }
        std::string said;
        for (const auto& m : again.messages) said += m.text + "\n";
        EXPECT_EQ(outcome.failures, 0) << said;
        EXPECT_EQ(outcome.refused, 0) << said;
        for (const std::string& file : {a, b}) {
          const auto now = Holds(root + "/" + file);
          const bool declined = !again.questions.empty() &&
                                Holds(root + "/" + file.substr(0, 1) + ".bak") == kPreviousBackup;
          EXPECT_TRUE(now == names.at(file).after || (declined && now == names.at(file).before))
              << file << " is not finished\n"
              << said;
        }
        Check(root, names);
      },
      identities);
  EXPECT_GT(states, 2);
}

INSTANTIATE_TEST_SUITE_P(Runs, PowerCut, ::testing::ValuesIn(kScenarios), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
});

}  // namespace
}  // namespace tarnwick
