// What runs stopped by kill -9 or a power cut leave beside the files they were changing, and how
// the next run that comes by deals with it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "run/RunContext.h"

namespace tarnwick::convert {

// Before the file at `path` is changed, while this run holds its lock. The first time a run
// comes to a directory it removes the hidden files there that stopped runs left and no live run
// holds (new contents never put in place, second names on their way to a backup), each with a
// note. Then, when an interrupted in-place rewrite of this very file left a copy of its old
// bytes, those bytes are put back, the copy goes, and a note says so. False when the file must
// be left alone: the old bytes could not be put back (the copy stays, and the message names
// it), or the copies are more than one or held by another run.
bool RecoverLeftovers(run::RunContext& ctx, const std::string& path);

// The copies of old bytes that interrupted in-place rewrites left, found without touching
// anything, for a report; each directory is listed once.
class OldCopyFinder {
 public:
  explicit OldCopyFinder(fs::FileSystem& fs) : fs_(fs) {}
  // Those that belong to the file at `path` (a link's target, for a link).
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
