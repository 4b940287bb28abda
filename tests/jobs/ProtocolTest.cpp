// Each route of replacing a file, run through the system-call seam, against the table of
// convert/Protocol.h: the calls that change names or make things durable are exactly the table's,
// in its order, and its locks and closes come where it puts them. And on every route, on every
// kind of medium, nothing is renamed onto a file this process holds open, which a FUSE mount
// would split in two.
#include "convert/Protocol.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <sstream>

#include "fs/FileSystem.h"
#include "fs/PosixFileSystem.h"
#include "fs/Syscalls.h"
#include "jobs/FileOpen.h"
#include "jobs/JobTable.h"
#include "support/FaultySyscalls.h"
#include "support/HeaderTestSupport.h"
#include "support/ScriptedHost.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

using test::TempDir;
using test::WriteFile;
using Refusals = std::vector<std::pair<const char*, int>>;

enum class Route { Rename, InPlace, Headers };

struct Case {
  const char* name;
  Route route;
  bool keepBackups;
  Refusals refused;
};

// The media, by what they refuse: a local disk; ntfs-3g (no RENAME_NOREPLACE); exfat-fuse (no
// links either); fusefat (nor owners and modes).
const Refusals kMedia[] = {
    {},
    {{"renameat2", EINVAL}},
    {{"link", EPERM}, {"renameat2", EINVAL}},
    {{"link", EPERM}, {"renameat2", EINVAL}, {"fchown", ENOSYS}, {"fchmod", ENOSYS}},
};

// One run of a route over a directory of its own; the seam's events of the run.
std::vector<std::string> RunRoute(Route route, bool keepBackups, const Refusals& refused,
                                  long& heldOpenRenames) {
  TempDir dir;
  test::ScriptedHost host;
  jobs::Selection selection;
  const char* job = "crlf";
  if (route == Route::Headers) {
    job = "headers";
    std::filesystem::create_directories(dir / "out");
    WriteFile(dir / "s.log",
              test::Log({"補足説明：", "【ファイル名】VIEWER.LZH", "－ダウンロード開始－"}));
    selection.names = {dir / "s.log"};
    host.AnswerDirectory(dir / "out");
  } else {
    // Two files by rename, so that they wait in one batch; one of several names in place.
    std::vector<std::string> names = {"a.txt"};
    if (route == Route::Rename) names.push_back("b.txt");
    for (const auto& name : names) WriteFile(dir / name, "line\r");
    if (route == Route::InPlace)
      std::filesystem::create_hard_link(dir / "a.txt", dir / "a-too.txt");
    selection = {dir.Path(), names, false};
  }
  run::RunState state;
  state.KeepBackups = keepBackups;
  test::FaultySyscalls calls;
  calls.FailAt(0, false);
  for (const auto& [call, error] : refused) calls.Refuse(call, error);
  fs::PosixFileSystem disk(calls.Table());
  const auto outcome = jobs::FileOpen(*jobs::FindJob(job), state, host, disk, selection);
  EXPECT_EQ(outcome.failures, 0) << (host.messages.empty() ? "" : host.messages.back().text);
  heldOpenRenames = calls.HeldOpenRenames();
  return calls.Events();
}

// The role of a name in the table, or empty for a name the table does not speak of (the second
// file of a batch, the other name of a file, the log read).
std::string Role(const std::string& name) {
  const auto hidden = [&](std::string_view owner, std::string_view kind) {
    return name.starts_with("." + std::string(owner) + ".tarnwick-" + std::string(kind) + "-");
  };
  if (name == "DIR") return "DIR";
  if (name == "a.txt") return "FILE";
  if (name == "a.bak") return "BACKUP";
  if (hidden("a.txt", "new")) return "NEW";
  if (hidden("a.txt", "old")) return "OLD";
  if (hidden("a.txt", "tmp") || hidden("a.bak", "tmp")) return "TMP";
  if (hidden("wp_hed.tmp", "new")) return "WORK";
  if (hidden("wp_hed.tmp", "log")) return "JOURNAL";
  if (name == "VIEWER.doc") return "HEADER";
  return {};
}

// The events in the table's words: names by role; events that name something else, writes, and
// closes of anything but FILE, NEW and OLD left out.
std::vector<std::string> InRoles(const std::vector<std::string>& events) {
  std::vector<std::string> out;
  for (const std::string& event : events) {
    std::istringstream words(event);
    std::string call, name, said;
    words >> call;
    if (call == "write") continue;
    said = call;
    bool known = true;
    while (words >> name) {
      const std::string role = Role(name);
      known = known && !role.empty();
      said += " " + role;
    }
    if (known) out.push_back(said);
  }
  return out;
}

std::vector<std::string> TableCalls(const convert::ProtocolRoute& route) {
  std::vector<std::string> calls;
  for (const auto& step : route.steps) {
    std::string_view rest = step.calls;
    while (!rest.empty()) {
      const auto end = rest.find("; ");
      calls.emplace_back(rest.substr(0, end));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    }
  }
  return calls;
}

bool Changes(const std::string& call) {
  static const std::set<std::string> kChanging = {"create", "link",  "rename", "renameat2",
                                                  "unlink", "fsync", "syncfs"};
  return kChanging.count(call.substr(0, call.find(' '))) != 0;
}

std::string Lines(const std::vector<std::string>& calls) {
  std::string text;
  for (const auto& call : calls) text += "  " + call + "\n";
  return text;
}

struct TableCase {
  std::size_t route;  // in convert::kReplacementProtocol
  Route runs;
  bool keepBackups;
  Refusals refused;
};

const TableCase kTableCases[] = {
    {0, Route::Rename, true, {}},   {1, Route::Rename, true, {{"link", EPERM}}},
    {2, Route::Rename, false, {}},  {3, Route::InPlace, true, {}},
    {4, Route::InPlace, false, {}}, {5, Route::Headers, true, {}},
};

TEST(Protocol, EachRouteMakesTheCallsOfItsTableInItsOrder) {
  for (const TableCase& c : kTableCases) {
    const convert::ProtocolRoute& route = convert::kReplacementProtocol.at(c.route);
    SCOPED_TRACE(std::string(route.name));
    long held = 0;
    const std::vector<std::string> made = InRoles(RunRoute(c.runs, c.keepBackups, c.refused, held));
    const std::vector<std::string> table = TableCalls(route);
    // What changes the disk: exactly the table's calls, each as often, in its order.
    std::vector<std::string> madeChanges, tableChanges;
    std::copy_if(made.begin(), made.end(), std::back_inserter(madeChanges), Changes);
    std::copy_if(table.begin(), table.end(), std::back_inserter(tableChanges), Changes);
    EXPECT_EQ(madeChanges, tableChanges) << "made:\n" << Lines(made);
    // Every call of the table, locks and closes too, in its order among them.
    auto at = made.begin();
    for (const std::string& call : table) {
      at = std::find(at, made.end(), call);
      ASSERT_NE(at, made.end()) << "not made in the table's order: " << call << "\nmade:\n"
                                << Lines(made);
      ++at;
    }
  }
}

TEST(Protocol, NoRouteRenamesOntoAFileHeldOpenOnAnyMedium) {
  const Case cases[] = {
      {"by rename with a backup", Route::Rename, true, {}},
      {"by rename without a backup", Route::Rename, false, {}},
      {"in place with a backup", Route::InPlace, true, {}},
      {"in place without a backup", Route::InPlace, false, {}},
      {"header files", Route::Headers, true, {}},
  };
  for (const Case& c : cases) {
    for (const Refusals& medium : kMedia) {
      SCOPED_TRACE(std::string(c.name) + " refusing " + std::to_string(medium.size()) + " calls");
      long held = 0;
      RunRoute(c.route, c.keepBackups, medium, held);
      EXPECT_EQ(held, 0);
    }
  }
}

// The seam itself tells such a rename, and only while the target is open.
TEST(Protocol, TheSeamCountsARenameOntoAFileHeldOpen) {
  TempDir dir;
  WriteFile(dir / "target", "old");
  WriteFile(dir / "one", "new");
  WriteFile(dir / "two", "newer");
  test::FaultySyscalls calls;
  const fs::Syscalls& sys = calls.Table();
  const int fd = sys.openat(AT_FDCWD, (dir / "target").c_str(), O_RDONLY | O_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(sys.renameat(AT_FDCWD, (dir / "one").c_str(), AT_FDCWD, (dir / "target").c_str()), 0);
  EXPECT_EQ(calls.HeldOpenRenames(), 1);
  ASSERT_EQ(sys.close(fd), 0);
  // The open file now has no name; the new target is open to no one.
  ASSERT_EQ(sys.renameat(AT_FDCWD, (dir / "two").c_str(), AT_FDCWD, (dir / "target").c_str()), 0);
  EXPECT_EQ(calls.HeldOpenRenames(), 1);
}

}  // namespace
}  // namespace tarnwick
