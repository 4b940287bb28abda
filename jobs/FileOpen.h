// The run engine: from the chosen files to one worker call per file, framed by xyz and the summary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "jobs/Job.h"
#include "jobs/TreeWalk.h"
#include "run/RunContext.h"

namespace tarnwick::jobs {

// The chosen files. With an empty `directory` every name is a path of its own, used as given
// (relative or absolute); otherwise each name that is not a full path (starting with "/") is
// joined to `directory` with one "/".
struct Selection {
  std::string directory;
  std::vector<std::string> names;
  // Names holding "*" or "?" are patterns, enumerated before the first file is processed.
  bool patterns = false;
  // The names are streams (standard input by its system name): read as they are, without the
  // test for an ordinary file that a pipe would fail.
  bool streams = false;

  // Directory trees listed for the run (-r, a dropped directory). The files of trees[k] come
  // before names[treeAt[k]] (at the end for names.size()). Each is taken relative to its
  // directory, held from the tree's root down, and only while it and the directories above it are
  // what the listing saw; what changed meanwhile is left alone and named at the end of the run.
  std::vector<std::shared_ptr<const ListedTree>> trees{};
  std::vector<std::size_t> treeAt{};

  // Appends a listed tree at this point of the names.
  void AddTree(std::shared_ptr<const ListedTree> tree) {
    trees.push_back(std::move(tree));
    treeAt.push_back(names.size());
  }
};

// The names and trees of `selection` in the order the user gave them.
void VisitSelection(const Selection& selection,
                    const std::function<void(const std::string& name)>& name,
                    const std::function<void(const ListedTree& tree)>& tree);

// The directory of the files chosen last, as the next Open dialog should start in it: without a
// trailing "/" except for "/" itself. `currentDirectory` stands in for a path without any "/".
std::string LastDirOf(const Selection& selection, const std::string& currentDirectory);

struct RunOutcome {
  std::int64_t fileCount = 0;
  int missing = 0;           // files reported as not found
  int failures = 0;          // failures recorded during the run (the last one was reported)
  int refused = 0;           // files passed over with a message of their own
  bool cancelled = false;    // the output directory dialog was cancelled
  int interruptedBy = 0;     // the signal that stopped the run, 0 when none
  std::string interruption;  // what the front end tells the user then: the file and its bytes
};

// Run preparation: asks for the output directory where the job needs one, shows the busy pointer
// and opens the progress window. False when the user cancelled.
bool xyz(const Job& job, run::RunContext& ctx);

// One run of `job` over the selection; state.OperationMode becomes the job's number.
RunOutcome FileOpen(const Job& job, run::RunState& state, run::RunHost& host, fs::FileSystem& fs,
                    const Selection& selection);

// One file: the existence test, then the run's worker. False when the file was reported as
// missing. For a job that rewrites files, a name that is missing first gets back the new contents
// an interrupted run made for it (convert::RecoverMissingName): the file is then done.
bool DispatchFile(const Job& job, run::FileWorker& worker, run::RunContext& ctx,
                  std::string_view directory, std::string_view name);

// The ordinary files of the pattern's directory whose names match the pattern ("dir/*.txt"; "*.*"
// is every name), in the directory's order, appended to `paths`. A failure is that of listing
// the directory, which messages name by PatternDirectory.
std::error_code ListMatches(fs::FileSystem& fs, const std::string& pattern,
                            std::vector<std::string>& paths);

// The directory whose names a pattern matches: its directory part, "." for a bare name.
std::string PatternDirectory(std::string_view pattern);

// The message shown for a file that does not exist (or is no ordinary file).
std::string MissingFileText(std::string_view path);

// The message shown at the end of a run for the items of trees (files or directories) that were
// left alone because they changed during the run: a link put in the place of one, a directory
// moved aside or swapped for another.
std::string ChangedItemsText(const std::vector<std::string>& paths);

}  // namespace tarnwick::jobs
