// The files of one tarnwick-cli run: operands, patterns, directory trees and lists of names, all
// listed before the first file is processed.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "cli/Arguments.h"
#include "fs/FileSystem.h"
#include "jobs/FileOpen.h"
#include "jobs/Job.h"

namespace tarnwick::cli {

// The paths in the order the names were given. A name holding "*" or "?" is a pattern for the
// ordinary files of its directory, taken in byte-wise name order; one that matches nothing is
// reported. With --recursive, a name that is a directory (a symbolic link given by name is
// followed) stands for the regular files of its tree that one of `treeFilters` lists, by name in
// each directory; hidden directories are skipped and symbolic links found in the tree are not
// followed, to files or directories. Without it, a directory is reported as one. Names read with
// --files0-from are taken as they are, never as patterns. Every other name is passed on as it is,
// to be tested with the others. What could not be listed is reported on `err`; false when
// anything could not be.
bool ListFiles(const Arguments& args, std::span<const jobs::OpenFilter> treeFilters,
               fs::FileSystem& fs, std::FILE* err, std::vector<std::string>& paths);
// The same for a run: the names in `selection.names`, each tree as a listed tree in its place
// (jobs::Selection::AddTree), whose files the run takes through the directories it holds.
bool ListFiles(const Arguments& args, std::span<const jobs::OpenFilter> treeFilters,
               fs::FileSystem& fs, std::FILE* err, jobs::Selection& selection);

// Appends the names of the --files0-from list `from` ("-": standard input), read in pieces:
// separated by NULs, the last one with or without a NUL after it. An empty name stays in the list,
// where it is reported as missing. A name of PATH_MAX bytes or more can name no file: it is
// reported on `err` with its number and the place where it starts, and left out, never held
// whole. False when anything could not be read or was left out.
bool ReadNames(fs::FileSystem& fs, const std::string& from, std::vector<std::string>& names,
               std::FILE* err);

}  // namespace tarnwick::cli
