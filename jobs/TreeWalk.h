// The files of a directory tree that a job's filters list, as `tarnwick-cli -r` and a directory
// dropped on the desktop program take them.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "fs/FileSystem.h"
#include "jobs/Job.h"

namespace tarnwick::jobs {

// Appends to `paths` the ordinary files of `directory` and of its subdirectories that one of
// `filters` lists, by name in each directory, each directory's files and subdirectories in one
// order, read through `fs`. Hidden names are skipped, files and directories alike, and so are
// symbolic links found in the tree, to files as to directories (a link in an archive from
// elsewhere may lead anywhere). `directory` itself is followed when it is a link (it was given by
// name). Each directory is read
// whole before the walk goes down, so that one is open at a time. What cannot be read is passed
// to `failed` and passed over; false when anything was.
bool ListTree(fs::FileSystem& fs, const std::string& directory, std::span<const OpenFilter> filters,
              std::vector<std::string>& paths,
              const std::function<void(std::error_code, const std::string&)>& failed);

}  // namespace tarnwick::jobs
