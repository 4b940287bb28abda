#include "jobs/TreeWalk.h"

#include <algorithm>

#include "text/Path.h"

namespace tarnwick::jobs {

namespace {

bool Listed(std::span<const OpenFilter> filters, const std::string& name) {
  return std::any_of(filters.begin(), filters.end(),
                     [&](const OpenFilter& filter) { return filter.Lists(name); });
}

// A tree walk that reads each directory whole before it goes down, so that it holds one open
// directory at a time, and that opens each one without following a link.
class TreeWalk {
 public:
  TreeWalk(fs::FileSystem& fs, std::span<const OpenFilter> filters, std::vector<std::string>& paths,
           const std::function<void(std::error_code, const std::string&)>& failed)
      : fs_(fs), filters_(filters), paths_(paths), failed_(failed) {}

  bool ok = true;

  void Directory(const std::string& directory, bool followLink) {
    std::vector<fs::DirectoryEntry> entries;
    if (const auto ec = fs_.ListDirectory(
            directory, followLink ? fs::LinkPolicy::Follow : fs::LinkPolicy::Refuse, entries)) {
      Failed(ec, directory);
      return;
    }
    // Hidden names are skipped, files and directories alike. Links found in the tree are not
    // followed, to files no more than to directories: a link in an archive from elsewhere may
    // lead anywhere, such as to the user's own files.
    std::erase_if(entries, [&](const fs::DirectoryEntry& entry) {
      return fs::IsHiddenName(entry.name) || entry.symbolicLink ||
             !(entry.directory || (entry.ordinaryFile && Listed(filters_, entry.name)));
    });
    std::sort(
        entries.begin(), entries.end(),
        [](const fs::DirectoryEntry& a, const fs::DirectoryEntry& b) { return a.name < b.name; });
    for (const fs::DirectoryEntry& entry : entries) {
      const std::string path = text::JoinPath(directory, entry.name);
      if (entry.directory) {
        Directory(path, false);
      } else {
        paths_.push_back(path);
      }
    }
  }

 private:
  void Failed(std::error_code ec, const std::string& path) {
    failed_(ec, path);
    ok = false;
  }

  fs::FileSystem& fs_;
  std::span<const OpenFilter> filters_;
  std::vector<std::string>& paths_;
  const std::function<void(std::error_code, const std::string&)>& failed_;
};

}  // namespace

bool ListTree(fs::FileSystem& fs, const std::string& directory, std::span<const OpenFilter> filters,
              std::vector<std::string>& paths,
              const std::function<void(std::error_code, const std::string&)>& failed) {
  TreeWalk walk(fs, filters, paths, failed);
  walk.Directory(directory, true);
  return walk.ok;
}

}  // namespace tarnwick::jobs
