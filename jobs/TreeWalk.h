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

namespace tarnwick::jobs {

// A tree as the walk listed it: every directory and file with the device and inode it had then,
// so that each can be taken relative to its held parent when its turn comes and checked against
// what was listed. Paths are whole (they name the item in messages) but are never handed to the
// kernel whole: every call goes through the held directory of the item.
struct ListedTree {
  static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
  struct Directory {
    std::string path;
    std::size_t parent = kNoParent;  // before it in `directories`; none for the root
    std::uint64_t device = 0, inode = 0;
  };
  struct File {
    std::string path;
    std::size_t directory = 0;
    std::uint64_t device = 0, inode = 0;
  };
  std::vector<Directory> directories;  // the root first, each directory after its parent
  std::vector<File> files;             // in the walk's order
  // The symbolic links the walk met in the tree and left alone (hidden ones aside), in its order,
  // for a front end that names them.
  std::vector<std::string> linksLeftAlone;
};

// Lists into `tree` the ordinary files of `directory` and of its subdirectories that one of
// `filters` lists, by name in each directory, each directory's files and subdirectories in one
// order, read through `fs`. Hidden names are skipped, files and directories alike, and so are
// symbolic links found in the tree, to files as to directories (a link in an archive from
// elsewhere may lead anywhere). `directory` itself is followed when it is a link (it was given by
// name). Every directory below it is opened relative to its parent, held open, without following
// a link, so that no path is too long and no swapped directory leads the walk out of the tree.
// It holds the directories from the root to the one it reads (the depth of the tree), and reads
// each whole before it goes down; nothing stays held afterwards, however many trees a run lists.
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
