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
    std::vector<fs::DirectoryEntry> entries;
    if (const auto ec = fs_.ListDirectory(directory, fs::LinkPolicy::Refuse, entries)) {
      return Failed(ec, directory);
    }
    // Hidden names are skipped, files and directories alike. Links found in the tree are not
    // followed, to files no more than to directories: a link in an archive from elsewhere may
    // lead anywhere, such as to the user's own files.
    std::erase_if(entries, [&](const fs::DirectoryEntry& entry) {
      if (fs::IsHiddenName(entry.name)) return true;
      if (entry.symbolicLink) {
        tree_.linksLeftAlone.push_back(text::JoinPath(directory, entry.name));
        return true;
      }
      return !(entry.directory || (entry.ordinaryFile && Listed(filters_, entry.name)));
    });
    std::sort(
        entries.begin(), entries.end(),
        [](const fs::DirectoryEntry& a, const fs::DirectoryEntry& b) { return a.name < b.name; });
    for (const fs::DirectoryEntry& entry : entries) {
      std::string path = text::JoinPath(directory, entry.name);
      if (entry.directory) {
        fs::FileStatus status;
        std::error_code ec;
        // Opened relative to this one, held: a link put in its place since the listing fails.
        const auto hold = fs_.HoldTreeDirectory(directory, path, status, ec);
        if (!hold) {
          Failed(ec, path);
          continue;
        }
        tree_.directories.push_back({std::move(path), index, status.device, status.inode});
        Directory(tree_.directories.size() - 1);
      } else {
        // The identity the file has now, to be found again when it is taken.
        fs::FileStatus status;
        if (const auto ec = fs_.Status(path, status)) {
          Failed(ec, path);
          continue;
        }
        tree_.files.push_back({std::move(path), index, status.device, status.inode});
      }
    }
  }

  void Failed(std::error_code ec, const std::string& path) {
    failed_(ec, path);
    ok = false;
  }

  fs::FileSystem& fs_;
  std::span<const OpenFilter> filters_;
  ListedTree& tree_;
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
  for (ListedTree::File& file : tree.files) paths.push_back(std::move(file.path));
  return ok;
}

}  // namespace tarnwick::jobs
