// A directory tree as the walk listed it: what the run needs to take each file again, and no more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::jobs {

// Every directory and file with the device and inode it had when it was listed, so that each can
// be taken relative to its held parent when its turn comes and checked against what was listed.
// A tree of an archive may hold millions of files: a file is its name, kept once in an arena of
// names, and its inode, about 16 bytes besides the name, never a path or an object of its own.
// Directories keep their whole path (it names them in messages), and a file's path is made from
// its directory's when it is asked for; neither is handed to the kernel whole: every call goes
// through the held directory of the item.
class ListedTree {
 public:
  static constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);
  struct Directory {
    std::string path;
    std::size_t parent = kNoParent;  // before it in `directories`; none for the root
    std::uint64_t device = 0, inode = 0;
  };
  struct File {
    std::size_t directory = 0;
    std::string_view name;  // valid as long as the tree
    std::uint64_t device = 0, inode = 0;
  };

  std::vector<Directory> directories;  // the root first, each directory after its parent
  // The symbolic links the walk met in the tree and left alone (hidden ones aside), in its order,
  // for a front end that names them.
  std::vector<std::string> linksLeftAlone;

  // The files in the walk's order, numbered from 0.
  std::size_t FileCount() const { return fileCount_; }
  File FileAt(std::size_t file) const;
  std::string PathOf(std::size_t file) const;

  // The walk's side. The names of one directory's files are added one after another, each
  // getting a slot; SortNames puts the slots from `first` on in byte-wise order of their names;
  // Take then appends the file in `slot`, which lies in `directory`, to the walk's order.
  std::size_t AddName(std::string_view name);
  void SortNames(std::size_t first);
  std::string_view NameIn(std::size_t slot) const;
  void Take(std::size_t directory, std::size_t slot, std::uint64_t device, std::uint64_t inode);

 private:
  struct Slot {
    std::uint64_t name = 0;  // where its name starts in `names_`
    std::uint64_t inode = 0;
  };
  // A run of files of one directory, in consecutive slots, that the walk took one after another.
  struct Run {
    std::size_t firstFile = 0;
    std::size_t directory = 0;
    std::size_t firstSlot = 0;
    std::size_t count = 0;
  };
  // Names in blocks that never move, each name followed by a NUL: an arena that grew by copying
  // itself would need twice its size at the moment it grows.
  static constexpr std::size_t kBlock = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t used_ = kBlock;  // of the last block
  std::deque<Slot> slots_;     // a deque grows without moving what it holds
  std::vector<Run> runs_;
  std::size_t fileCount_ = 0;
  // The files whose device is not their directory's (a file mounted over one), by slot.
  std::map<std::size_t, std::uint64_t> devices_;
};

}  // namespace tarnwick::jobs
