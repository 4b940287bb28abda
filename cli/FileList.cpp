#include "cli/FileList.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "jobs/FileOpen.h"
#include "run/FailureLog.h"
#include "text/Path.h"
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
  TreeWalk(fs::FileSystem& fs, std::span<const jobs::OpenFilter> filters, std::FILE* err,
           std::vector<std::string>& paths)
      : fs_(fs), filters_(filters), err_(err), paths_(paths) {}

  bool ok = true;

  void Directory(const std::string& directory, bool followLink) {
    std::vector<fs::DirectoryEntry> entries;
    if (const auto ec = fs_.ListDirectory(
            directory, followLink ? fs::LinkPolicy::Follow : fs::LinkPolicy::Refuse, entries)) {
      Failed(ec, directory);
      return;
    }
    // Hidden names are skipped, files and directories alike. A link counts as the file it
    // names, as everywhere; a link to a directory is neither a file nor gone down into.
    std::erase_if(entries, [&](const fs::DirectoryEntry& entry) {
      return fs::IsHiddenName(entry.name) ||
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
    std::fprintf(err_, "%s\n", run::FailureText(ec, path).c_str());
    ok = false;
  }

  fs::FileSystem& fs_;
  std::span<const jobs::OpenFilter> filters_;
  std::FILE* err_;
  std::vector<std::string>& paths_;
};

bool IsDirectory(fs::FileSystem& fs, const std::string& path) {
  fs::FileStatus status;
  return !fs.Status(path, status) && status.directory;
}

std::string TooLongNote(std::uint64_t index, std::uint64_t start) {
  return std::to_string(index) + "番目の名前（" + std::to_string(start) +
         "バイト目から）は長すぎるので（上限 " + std::to_string(PATH_MAX - 1) +
         " バイト）、使いませんでした。";
}

}  // namespace

bool ReadNames(fs::FileSystem& fs, const std::string& from, std::vector<std::string>& names,
               std::FILE* err) {
  // Standard input for "-", otherwise a file read through the seam.
  std::error_code ec;
  std::unique_ptr<text::InputFile> file;
  if (from != "-" && !(file = fs.OpenRead(from, ec))) {
    std::fprintf(err, "%s\n", run::FailureText(ec, from).c_str());
    return false;
  }
  const auto read = [&](char* buffer, std::size_t size) -> std::size_t {
    if (file) return file->Read(buffer, size, ec);
    const std::size_t n = std::fread(buffer, 1, size, stdin);
    if (n == 0 && std::ferror(stdin)) ec = LastError();
    return n;
  };
  bool ok = true;
  std::string name;
  bool tooLong = false;        // the name at hand can name no file; its bytes are passed over
  bool pending = false;        // bytes were read since the last NUL
  std::uint64_t index = 1;     // the number of the name at hand
  std::uint64_t start = 0;     // where it starts in the list
  std::uint64_t position = 0;  // where the buffer starts
  auto endName = [&] {
    if (tooLong) {
      std::fprintf(err, "%s\n",
                   run::FailureText(std::make_error_code(std::errc::filename_too_long), from,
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
  while (const std::size_t n = read(buffer, sizeof buffer)) {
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
  if (file) file->Close();
  if (ec) {
    std::fprintf(err, "%s\n", run::FailureText(ec, from).c_str());
    ok = false;
  }
  return ok;
}

bool ListFiles(const Arguments& args, std::span<const jobs::OpenFilter> treeFilters,
               fs::FileSystem& fs, std::FILE* err, std::vector<std::string>& paths) {
  bool ok = true;
  std::vector<std::string> names = args.files;
  if (args.namesFromFile) {
    names.clear();
    ok = ReadNames(fs, args.files0From, names, err);
  }
  TreeWalk walk(fs, treeFilters, err, paths);
  for (const std::string& name : names) {
    if (args.recursive && !name.empty() && IsDirectory(fs, name)) {
      walk.Directory(name, true);
    } else if (!args.namesFromFile && text::HasWildcard(name)) {
      run::FailureLog failures;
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
