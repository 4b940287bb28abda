// Takes the files of a listed tree one after another, each relative to its directory held open,
// and only while it and every directory above it are still what the walk listed.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "fs/FileSystem.h"
#include "jobs/TreeWalk.h"

namespace tarnwick::jobs {

class TreeWalkCursor {
 public:
  explicit TreeWalkCursor(fs::FileSystem& fs) : fs_(fs) {}

  enum class Taken {
    Yes,      // the file is held as listed: every call on its path goes through its directory
    Missing,  // it is gone: the existence test reports it
    Changed,  // the file, or a directory above it, is not what was listed: `item` names it
    Failed,   // `item` could not be looked at: `ec` says why
  };

  // Holds the root of `tree` (when it comes to a tree other than the last) and the directories
  // from there down to that of its file `file` (opening each
  // one not held yet relative to its parent, without following a link, and letting go of those
  // the walk has left) and checks the device and inode of each directory, found again by its name
  // in its parent, and of the file. What a waiting file holds stays held until it is in place.
  Taken Take(const ListedTree& tree, std::size_t file, std::string& item, std::error_code& ec);

  // Lets go of every directory held for the files.
  void Release() {
    held_.clear();
    root_.reset();
  }

 private:
  struct Level {
    std::size_t directory;
    std::unique_ptr<fs::DirectoryHold> hold;
  };
  // Whether the directory `index` is still what was listed (`status` is what it now is).
  Taken Check(const ListedTree& tree, std::size_t index, std::string& item, std::error_code& ec);

  fs::FileSystem& fs_;
  const ListedTree* tree_ = nullptr;
  // The root of the tree at hand, opened by its name once the run comes to the tree and checked
  // against the listing: a run may list more trees than it may hold open at once.
  std::unique_ptr<fs::DirectoryHold> root_;
  std::vector<Level> held_;  // the way down below the root
  std::vector<std::size_t> way_;
};

}  // namespace tarnwick::jobs
