// The files of one tarnwick-cli run: operands, patterns, directory trees and lists of names, all
// listed before the first file is processed.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "fs/FileSystem.h"
#include "jobs/Job.h"

namespace tarnwick::cli {

// The paths in the order the names were given. A name holding "*" or "?" is a pattern for the
// ordinary files of its directory. With --recursive, a name that is a directory (a symbolic link
// given by name is followed) stands for the ordinary files of its tree that one of `treeFilters`
// lists, by name in each directory; hidden directories are skipped and symbolic links to
// directories inside the tree are not followed. Names read with --files0-from are taken as they
// are, never as patterns. Every other name is passed on as it is, to be tested with the others.
// What could not be listed is reported on `err`; false when anything could not be.
bool ListFiles(const Arguments& args, std::span<const jobs::OpenFilter> treeFilters,
               fs::FileSystem& fs, std::FILE* err, std::vector<std::string>& paths);

// The names of a --files0-from list: separated by NULs, the last one with or without a NUL after
// it. An empty name stays in the list, where it is reported as missing.
std::vector<std::string> SplitNames(const std::string& list);

}  // namespace tarnwick::cli
