#include "cli/FileList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "jobs/FileOpen.h"
#include "text/FailureLog.h"
#include "text/Wildcard.h"

namespace tarnwick::cli {

namespace {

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
    std::fprintf(err_, "%s\n", text::FailureText(ec, path).c_str());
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

std::string TooLongNote(std::uint64_t index, std::uint64_t start) {
  return std::to_string(index) + "番目の名前（" + std::to_string(start) +
         "バイト目から）は長すぎるので（上限 " + std::to_string(PATH_MAX - 1) +
         " バイト）、使いませんでした。";
}

}  // namespace

bool ReadNames(const std::string& from, std::vector<std::string>& names, std::FILE* err) {
  std::FILE* in = from == "-" ? stdin : std::fopen(from.c_str(), "rb");
  if (in == nullptr) {
    std::fprintf(err, "%s\n", text::FailureText(LastError(), from).c_str());
    return false;
  }
  bool ok = true;
  std::string name;
  bool tooLong = false;  // the name at hand can name no file; its bytes are passed over
  bool pending = false;  // bytes were read since the last NUL
  std::uint64_t index = 1, start = 0,
                position = 0;  // the name's number, where it and the buffer start
  auto endName = [&] {
    if (tooLong) {
      std::fprintf(err, "%s\n",
                   text::FailureText(std::make_error_code(std::errc::filename_too_long), from,
                                     TooLongNote(index, start + 1))
                       .c_str());
      ok = false;
    } else {
      names.push_back(name);
    }
    name.clear();
    tooLong = pending = false;
    ++index;
  };
  static char buffer[64 * 1024];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    for (std::size_t i = 0; i < n;) {
      const auto* nul = static_cast<const char*>(std::memchr(buffer + i, '\0', n - i));
      const std::size_t end = nul == nullptr ? n : static_cast<std::size_t>(nul - buffer);
      if (!pending) start = position + i;
      pending = true;
      if (!tooLong) {
        name.append(buffer + i, end - i);
        if (name.size() >= PATH_MAX) {
          tooLong = true;
          std::string().swap(name);
        }
      }
      if (nul == nullptr) break;
      endName();
      i = end + 1;
    }
    position += n;
  }
  if (pending) endName();
  if (std::ferror(in)) {
    std::fprintf(err, "%s\n", text::FailureText(LastError(), from).c_str());
    ok = false;
  }
  if (in != stdin) std::fclose(in);
  return ok;
}

bool ListFiles(const Arguments& args, std::span<const jobs::OpenFilter> treeFilters,
               text::FileSystem& fs, std::FILE* err, std::vector<std::string>& paths) {
  bool ok = true;
  std::vector<std::string> names = args.files;
  if (args.namesFromFile) {
    names.clear();
    ok = ReadNames(args.files0From, names, err);
  }
  TreeWalk walk(treeFilters, err, paths);
  for (const std::string& name : names) {
    if (args.recursive && !name.empty() && IsDirectory(name)) {
      walk.Directory(name, true);
    } else if (!args.namesFromFile && text::HasWildcard(name)) {
      text::FailureLog failures;
      if (!jobs::ListMatches(fs, failures, name, paths)) {
        ok = false;
        if (auto failure = failures.TakeLast()) std::fprintf(err, "%s\n", failure->c_str());
      }
    } else {
      paths.push_back(name);
    }
  }
  return ok && walk.ok;
}

}  // namespace tarnwick::cli
