// What runs stopped by kill -9 or a power cut leave beside the files they were changing, and how
// the next run that comes by deals with it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "run/RunContext.h"

namespace tarnwick::convert {

// Before the file is changed, while this run holds its lock: `path` is the name the user gave,
// `data` the file it leads to (itself, or a link's target).
//
// A hidden file is acted on only with proof that this program made it for this very file: it is
// a regular file (examined without following a link), on the file's device, owned by the running
// user (for root: by root or by the file's owner, whom root's copies are given), its name records
// the file's inode, and it has no name besides those this program gives it on the way (a backup
// name, a second hidden name). Anything named for the file that fails the proof is left exactly
// as it is and named; when that is a copy of old bytes, the file is left alone too.
//
// What is proven is finished or undone, so that the same command goes through again:
//  - A copy of old bytes (an interrupted in-place rewrite) is put back while the file holds what
//    the interrupted run can have left in it: its old bytes, its new bytes (the synced new file
//    beside it), or new bytes up to a point and old ones after it. Anything else is a later edit:
//    the file stays as it is, the copy is kept, and both are named.
//  - New contents that a batch never put in place, while the backup it made for them holds the
//    file's old bytes (the file's second name, or a whole copy): they are synced, so they take the
//    file's name, and the file is done. An empty name held for a backup copy goes.
//  - New contents never put in place, and second names on their way to a backup, are removed.
// Every removal is durable before the new file that proved it goes. Nothing of the file's is
// touched while a live run holds one of its proven hidden files (its new contents, between the
// moment it closes the original and its rename; its copy of old bytes, while it writes the file
// over): the file is busy. The first time a run comes to a directory it does the same, but for
// copies of old bytes and finishing, for the other files there that no live run holds, and a name
// that is gone gets back the new contents made for it (RecoverMissingName).
enum class Recovered {
  Go,         // the file is to be changed as usual
  LeftAlone,  // the file must be left as it is (recorded or named)
  Finished,   // the interrupted run's new contents took the file's name: it is done
};
// `held` is the file at `data`, open and locked by this run; it is closed when the interrupted
// run's new contents take its name (never renamed onto while held). `ownBackup` is set to the
// backup name when it holds a copy of the file's bytes that the interrupted run made there: the
// rewrite replaces it without asking.
Recovered RecoverLeftovers(run::RunContext& ctx, const std::string& path, const std::string& data,
                           std::unique_ptr<text::InputFile>& held, std::string& ownBackup);

// For a `path` that is not there: a recovery never removes new contents while the name they are
// for is missing. When the only hidden file for that name is `new` contents proven this program's
// (a regular file of one name on the directory's device, owned by the running user, or for root
// by root or the directory's owner, held by no live run, nothing else for that name beside it),
// they take the name back: a batch renames only after its flush made them durable, so a name
// lost in the middle of a rename that the medium made in two steps gets its complete new bytes.
// The rename refuses a name taken meanwhile, and is synced. True when the name holds them again.
bool RecoverMissingName(run::RunContext& ctx, const std::string& path);

// The copies of old bytes that interrupted in-place rewrites left, found without touching
// anything, for a report; each directory is listed once.
class OldCopyFinder {
 public:
  explicit OldCopyFinder(fs::FileSystem& fs) : fs_(fs) {}
  // Those that belong to the file at `path` (a link's target, for a link): named for it, or
  // recording its identity (another name of the same file in that directory).
  std::vector<std::string> Of(const std::string& path);

 private:
  fs::FileSystem& fs_;
  std::map<std::string, std::vector<std::string>> directories_;
};

// What the report says of such a copy.
std::string OldCopyReport(std::string_view path, std::string_view copy);

// Writes the bytes of `source` over the file at `path`, in place, and syncs them. With
// `interruptible` a pending signal stops the writing (operation_canceled). With `keepTimes` the
// file takes those times once written.
std::error_code WriteOverFrom(run::RunContext& ctx, const std::string& path,
                              const std::string& source, bool interruptible,
                              const fs::FileTimes* keepTimes = nullptr);

// The note of a failure that leaves a whole copy of the old bytes under the name `copy`.
std::string KeptCopyNote(std::string_view copy);

// The message for a file that another run is changing: it is left alone.
std::string BusyText(std::string_view path);

}  // namespace tarnwick::convert
