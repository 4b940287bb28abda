// The run engine: from the chosen files to one worker call per file, framed by xyz and the summary.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/RunState.h"

namespace tarnwick::run {

// The chosen files. With an empty `directory` every name is a path of its own, used as given
// (relative or absolute); otherwise each name that is not a full path (starting with "/") is
// joined to `directory` with one "/".
struct Selection {
  std::string directory;
  std::vector<std::string> names;
  // Names holding "*" or "?" are patterns, enumerated before the first file is processed.
  bool patterns = false;
};

// The Open dialog's result text: one path (a pattern when it holds "*"), or a directory followed by
// file names, all separated by single spaces.
Selection SplitDialogResult(std::string_view fname);

// The directory of the files chosen last, as the next Open dialog should start in it: without a
// trailing "/" except for "/" itself. `currentDirectory` stands in for a path without any "/".
std::string LastDirOf(const Selection& selection, const std::string& currentDirectory);

// `directory` and `name` joined by exactly one "/"; an empty directory leaves the name as it is.
std::string JoinPath(std::string_view directory, std::string_view name);

struct RunOutcome {
  std::int64_t fileCount = 0;
  int missing = 0;    // files reported as not found
  int failures = 0;   // failures recorded during the run (the last one was reported)
  int refused = 0;    // files passed over with a message of their own
  bool cancelled = false;  // the output directory dialog was cancelled
  int interruptedBy = 0;   // the signal that stopped the run, 0 when none
  std::string interruption;  // what the front end tells the user then: the file and its bytes
};

// Run preparation: asks for the output directory where the operation needs one, shows the busy
// pointer and opens the progress window. False when the user cancelled.
bool xyz(RunContext& ctx);

// One run of state.OperationMode over the selection.
RunOutcome FileOpen(RunState& state, RunHost& host, text::FileSystem& fs,
                    const Selection& selection);

// One file: the existence test, then the worker of the operation. False when the file was
// reported as missing.
bool DispatchFile(RunContext& ctx, std::string_view directory, std::string_view name);

// The worker of an operation for one existing file.
void RunWorker(RunContext& ctx, const std::string& path);

// The message shown for a file that does not exist (or is no ordinary file).
std::string MissingFileText(std::string_view path);

}  // namespace tarnwick::run
