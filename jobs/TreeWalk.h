// The files of a directory tree that a job's filters list, as `tarnwick-cli -r` and a directory
// dropped on the desktop program take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "fs/FileSystem.h"
#include "jobs/Job.h"
#include "jobs/ListedTree.h"

namespace tarnwick::jobs {

// Lists into `tree` the ordinary files of `directory` and of its subdirectories that one of
// `filters` lists, by name in each directory, each directory's files and subdirectories in one
// order, read through `fs`. Hidden names are skipped, files and directories alike, and so are
// symbolic links found in the tree, to files as to directories (a link in an archive from
// elsewhere may lead anywhere). `directory` itself is followed when it is a link (it was given by
// name). Every directory below it is opened relative to its parent, held open, without following
// a link, so that no path is too long and no swapped directory leads the walk out of the tree.
// It holds the directories from the root to the one it reads (the depth of the tree), and reads
// each whole before it goes down; nothing stays held afterwards, however many trees a run lists.
// What it keeps of a directory while it reads it is the names it lists, not the entries.
// What cannot be read is passed to `failed` and passed over; false when anything was.
bool ListTree(fs::FileSystem& fs, const std::string& directory, std::span<const OpenFilter> filters,
              ListedTree& tree,
              const std::function<void(std::error_code, const std::string&)>& failed);

// The same, appending only the paths of the files to `paths`, for a caller that lists a tree
// without changing it (a run takes the files of a ListedTree, see TreeWalkCursor).
bool ListTree(fs::FileSystem& fs, const std::string& directory, std::span<const OpenFilter> filters,
              std::vector<std::string>& paths,
              const std::function<void(std::error_code, const std::string&)>& failed);

}  // namespace tarnwick::jobs
