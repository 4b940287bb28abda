#include "cli/FileList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "cli/Escape.h"
#include "jobs/FileOpen.h"
#include "text/FailureLog.h"
#include "text/Wildcard.h"

namespace tarnwick::cli {

namespace {

constexpr const char* kNoMatch = "このパターンに合うファイルはありません。";
constexpr const char* kDirectoryWithoutRecursive =
    "これはディレクトリです。中のファイルを処理するには -r を付けてください。";

bool Listed(std::span<const jobs::OpenFilter> filters, const std::string& name) {
  return std::any_of(filters.begin(), filters.end(),
                     [&](const jobs::OpenFilter& filter) { return filter.Lists(name); });
}

std::error_code LastError() { return {errno, std::generic_category()}; }

// A tree walk that reads each directory whole before it goes down, so that it holds one open
// directory at a time, and that opens each one without following a link.
class TreeWalk {
 public:
  TreeWalk(std::span<const jobs::OpenFilter> filters, std::FILE* err,
           std::vector<std::string>& paths)
      : filters_(filters), err_(err), paths_(paths) {}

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
      // Links found in the tree are not followed, to files no more than to directories: a link
      // in an archive from elsewhere may lead anywhere, such as to the user's own files.
      if (S_ISDIR(st.st_mode)) {
        entries.push_back({name, true});
      } else if (S_ISREG(st.st_mode) && Listed(filters_, name)) {
        entries.push_back({name, false});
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
      const std::string path = jobs::JoinPath(directory, entry.name);
      if (entry.directory) {
        Directory(path, false);
      } else {
        paths_.push_back(path);
      }
    }
  }

 private:
  void Failed(std::error_code ec, const std::string& path) {
    PrintMessage(err_, text::FailureText(ec, path));
    ok = false;
  }

  std::span<const jobs::OpenFilter> filters_;
  std::FILE* err_;
  std::vector<std::string>& paths_;
};

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReadAll(const std::string& from, std::string& bytes, std::FILE* err) {
  std::FILE* in = from == "-" ? stdin : std::fopen(from.c_str(), "rb");
  bool ok = in != nullptr;
  if (ok) {
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
    ok = !std::ferror(in);
  }
  if (!ok) {
    PrintMessage(err, "tarnwick-cli: cannot read the list of names '" + from +
                          "' (--files0-from): " + LastError().message());
  }
  if (in != nullptr && in != stdin) std::fclose(in);
  return ok;
}

}  // namespace

std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < list.size()) {
    const auto nul = list.find('\0', start);
    names.push_back(list.substr(start, nul - start));
    if (nul == std::string::npos) break;
    start = nul + 1;
  }
  return names;
}

bool ListFiles(const Arguments& args, std::span<const jobs::OpenFilter> treeFilters,
               text::FileSystem& fs, std::FILE* err, std::vector<std::string>& paths) {
  bool ok = true;
  std::vector<std::string> names = args.files;
  if (args.namesFromFile) {
    std::string list;
    if (!ReadAll(args.files0From, list, err)) return false;
    names = SplitNames(list);
  }
  TreeWalk walk(treeFilters, err, paths);
  for (const std::string& name : names) {
    if (!args.namesFromFile && text::HasWildcard(name)) {
      text::FailureLog failures;
      std::vector<std::string> matches;
      if (!jobs::ListMatches(fs, failures, name, matches)) {
        ok = false;
        if (auto failure = failures.TakeLast()) PrintMessage(err, *failure);
      } else if (matches.empty()) {
        ok = false;
        PrintMessage(err, text::Bracketed(name) + "\n" + kNoMatch);
      }
      // In name order, byte by byte, as the shell's globbing gives them; the directory's own
      // order depends on the file system and on the history of the directory.
      std::sort(matches.begin(), matches.end());
      paths.insert(paths.end(), matches.begin(), matches.end());
    } else if (!name.empty() && IsDirectory(name)) {
      // A name given here is followed when it is a link, as the user chose it.
      if (args.recursive) {
        walk.Directory(name, true);
      } else {
        ok = false;
        PrintMessage(err, text::Bracketed(name) + "\n" + kDirectoryWithoutRecursive);
      }
    } else {
      paths.push_back(name);
    }
  }
  return ok && walk.ok;
}

}  // namespace tarnwick::cli
