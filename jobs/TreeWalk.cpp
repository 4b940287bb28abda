#include "jobs/TreeWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "jobs/FileOpen.h"
#include "text/Wildcard.h"

namespace tarnwick::jobs {

namespace {

bool Listed(std::span<const OpenFilter> filters, const std::string& name) {
  return std::any_of(filters.begin(), filters.end(),
                     [&](const jobs::OpenFilter& filter) { return filter.Lists(name); });
}

std::error_code LastError() { return {errno, std::generic_category()}; }

// A tree walk that reads each directory whole before it goes down, so that it holds one open
// directory at a time, and that opens each one without following a link.
class TreeWalk {
 public:
  TreeWalk(std::span<const OpenFilter> filters, std::vector<std::string>& paths,
           const std::function<void(std::error_code, const std::string&)>& failed)
      : filters_(filters), paths_(paths), failed_(failed) {}

  bool ok = true;

  void Directory(const std::string& directory, bool followLink) {
    const int fd = ::open(directory.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (dir == nullptr) {
      Failed(LastError(), directory);
      if (fd >= 0) ::close(fd);
      return;
    }
    struct Entry {
      std::string name;
      bool directory;
    };
    std::vector<Entry> entries;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      // Hidden names are skipped, files and directories alike ("." and ".." among them).
      if (text::IsHiddenName(name)) continue;
      struct stat st {};
      if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(st.st_mode)) {
        entries.push_back({name, true});
      } else if (S_ISREG(st.st_mode) ||
                 (S_ISLNK(st.st_mode) && ::fstatat(::dirfd(dir), name.c_str(), &st, 0) == 0 &&
                  S_ISREG(st.st_mode))) {
        // A link counts as the file it names, as everywhere; a link to a directory is no file.
        if (Listed(filters_, name)) entries.push_back({name, false});
      }
      errno = 0;
    }
    const std::error_code readError = errno != 0 ? LastError() : std::error_code();
    ::closedir(dir);
    if (readError) {
      Failed(readError, directory);
      return;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    for (const Entry& entry : entries) {
      const std::string path = JoinPath(directory, entry.name);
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

  std::span<const OpenFilter> filters_;
  std::vector<std::string>& paths_;
  const std::function<void(std::error_code, const std::string&)>& failed_;
};

}  // namespace

bool ListTree(const std::string& directory, std::span<const OpenFilter> filters,
              std::vector<std::string>& paths,
              const std::function<void(std::error_code, const std::string&)>& failed) {
  TreeWalk walk(filters, paths, failed);
  walk.Directory(directory, true);
  return walk.ok;
}

}  // namespace tarnwick::jobs
