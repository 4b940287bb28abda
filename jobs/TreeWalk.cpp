#include "jobs/TreeWalk.h"

#include <algorithm>

#include "text/Path.h"

namespace tarnwick::jobs {

namespace {

bool Listed(std::span<const OpenFilter> filters, const std::string& name) {
  return std::any_of(filters.begin(), filters.end(),
                     [&](const OpenFilter& filter) { return filter.Lists(name); });
}

// A tree walk that reads each directory whole before it goes down, holding the directories from
// the root to the one it reads, each opened relative to its parent without following a link.
class TreeWalk {
 public:
  TreeWalk(fs::FileSystem& fs, std::span<const OpenFilter> filters, ListedTree& tree,
           const std::function<void(std::error_code, const std::string&)>& failed)
      : fs_(fs), filters_(filters), tree_(tree), failed_(failed) {}

  bool ok = true;

  void Root(const std::string& directory) {
    fs::FileStatus status;
    std::error_code ec;
    const auto root = fs_.HoldTreeDirectory("", directory, status, ec);
    if (!root) return Failed(ec, directory);
    tree_.directories.push_back({directory, ListedTree::kNoParent, status.device, status.inode});
    Directory(0);
  }

 private:
  // The directory `index` of the tree, held by the caller.
  void Directory(std::size_t index) {
    const std::string directory = tree_.directories[index].path;
    // The files' names go straight into the tree; only the subdirectories' are held here.
    const std::size_t firstSlot = nextSlot_;
    std::vector<std::string> subdirectories;
    const auto ec = fs_.EachDirectoryEntry(
        directory, fs::LinkPolicy::Refuse, [&](const fs::DirectoryEntry& entry) {
          // Hidden names are skipped, files and directories alike. Links found in the tree are
          // not followed, to files no more than to directories: a link in an archive from
          // elsewhere may lead anywhere, such as to the user's own files.
          if (fs::IsHiddenName(entry.name)) return;
          if (entry.symbolicLink) {
            tree_.linksLeftAlone.push_back(text::JoinPath(directory, entry.name));
          } else if (entry.directory) {
            subdirectories.push_back(entry.name);
          } else if (entry.ordinaryFile && Listed(filters_, entry.name)) {
            nextSlot_ = tree_.AddName(entry.name) + 1;
          }
        });
    if (ec) {
      // What was read of it is not taken: its slots stay unused.
      return Failed(ec, directory);
    }
    const std::size_t endSlot = nextSlot_;
    tree_.SortNames(firstSlot);
    std::sort(subdirectories.begin(), subdirectories.end());
    // Files and subdirectories in one order of names; a name is one or the other.
    std::size_t slot = firstSlot;
    auto subdirectory = subdirectories.begin();
    while (slot < endSlot || subdirectory != subdirectories.end()) {
      if (subdirectory != subdirectories.end() &&
          (slot == endSlot || *subdirectory < tree_.NameIn(slot))) {
        Subdirectory(index, directory, *subdirectory++);
        continue;
      }
      // The identity the file has now, to be found again when it is taken.
      const std::string path = text::JoinPath(directory, tree_.NameIn(slot));
      fs::FileStatus status;
      if (const auto failed = fs_.Status(path, status)) {
        Failed(failed, path);
      } else {
        tree_.Take(index, slot, status.device, status.inode);
      }
      ++slot;
    }
  }

  void Subdirectory(std::size_t parent, const std::string& directory, const std::string& name) {
    std::string path = text::JoinPath(directory, name);
    fs::FileStatus status;
    std::error_code ec;
    // Opened relative to this one, held: a link put in its place since the listing fails.
    const auto hold = fs_.HoldTreeDirectory(directory, path, status, ec);
    if (!hold) return Failed(ec, path);
    tree_.directories.push_back({std::move(path), parent, status.device, status.inode});
    Directory(tree_.directories.size() - 1);
  }

  void Failed(std::error_code ec, const std::string& path) {
    failed_(ec, path);
    ok = false;
  }

  fs::FileSystem& fs_;
  std::span<const OpenFilter> filters_;
  ListedTree& tree_;
  std::size_t nextSlot_ = 0;  // the slot the next name listed gets
  const std::function<void(std::error_code, const std::string&)>& failed_;
};

}  // namespace

bool ListTree(fs::FileSystem& fs, const std::string& directory, std::span<const OpenFilter> filters,
              ListedTree& tree,
              const std::function<void(std::error_code, const std::string&)>& failed) {
  TreeWalk walk(fs, filters, tree, failed);
  walk.Root(directory);
  return walk.ok;
}

bool ListTree(fs::FileSystem& fs, const std::string& directory, std::span<const OpenFilter> filters,
              std::vector<std::string>& paths,
              const std::function<void(std::error_code, const std::string&)>& failed) {
  ListedTree tree;
  const bool ok = ListTree(fs, directory, filters, tree, failed);
  for (std::size_t f = 0; f < tree.FileCount(); ++f) paths.push_back(tree.PathOf(f));
  return ok;
}

}  // namespace tarnwick::jobs
